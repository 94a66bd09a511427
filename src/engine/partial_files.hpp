// Partial files: the bytes a broken transfer leaves beside its destination, under the name
// NAME.part, for a later transfer to continue. The archive records each one (PartialRecord);
// a partial file is never taken for a finished file, and the hidden temporary files of
// transfers that keep no partial file are removed once they are stale.
#pragma once

#include "archive/series_archive.hpp"
#include "engine/transfer_service.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrawl {

// "NAME.part"
std::string PartialFileName(const std::string &fileName);

// The bytes the partial file of that name holds, -1 when there is no plain file of the name.
int64_t PartialFileSize(const std::string &partialFile);

// How a transfer continues the partial file the record describes, which holds heldBytes now:
// sets resumeFrom, resumeTotal and ifRange on the request. False, with the request left as it
// was, when the record cannot be continued: no total, no usable validator (a strong ETag or
// a Last-Modified date), or a file that is empty or longer than the total.
bool SetResume(TransferRequest &request, const PartialRecord &record, int64_t heldBytes);

// A hidden temporary file of a transfer (".kestrawl-<16 hex digits>.part") left by a program
// that did not end it is stale once no writer holds it and it has not changed for this long.
inline constexpr int64_t kStaleTemporarySeconds = 3600;

// Removes the stale hidden temporary files in the folder; returns how many.
int RemoveStaleTemporaryFiles(const std::string &folder, int64_t nowUnixSeconds);

} // namespace kestrawl
