// The two transfer back-ends as single calls: `DownloadViaHTTP` and `DownloadViaIE` fetch one
// address into one file on the transfer service and return once it has ended, handling events
// meanwhile. A run does not use them (it keeps several transfers under way); they state the
// back-ends' contract on their own.
#pragma once

#include "engine/transfer_service.hpp"

#include <cstdint>
#include <string>

namespace kestrawl {

// True when the whole body of a 2xx answer was received and put in place as fileName. The
// error text is set to "Unknown Error" first and keeps it on success; on failure it becomes
// the failure's message (the status line, the client's message, or the file writer's). A
// failure never creates, empties or changes the destination file and leaves no partial file
// behind. Never throws.
bool DownloadViaHTTP(TransferService &service, const std::string &address,
                     const std::string &fileName, std::string &errorText) noexcept;

// The system download's answer for the address and the file (see CurlTransferService).
int32_t URLDownloadToFile(TransferService &service, const std::string &address,
                          const std::string &fileName) noexcept;

// True exactly when the system download answers S_OK; the error text is "Unknown Error"
// whatever the answer. Never throws.
bool DownloadViaIE(TransferService &service, const std::string &address,
                   const std::string &fileName, std::string &errorText) noexcept;

} // namespace kestrawl
