// `DownloadViaHTTP`: one item fetched with the program's HTTP client into memory and written
// to its destination file once the whole body has arrived.
#pragma once

#include "engine/http_client.hpp"

#include <string>

namespace kestrawl {

// True when the whole body of a 2xx answer was received and written to fileName. The error
// text is set to "Unknown Error" first and keeps it on success; on failure it becomes the
// failure's message (the status line, the client's message, or the file writer's). A
// failure never creates, empties or changes the destination file and leaves no partial
// file behind. Never throws.
bool DownloadViaHTTP(HttpClient &IdHTTP1, const std::string &address, const std::string &fileName,
                     std::string &errorText) noexcept;

} // namespace kestrawl
