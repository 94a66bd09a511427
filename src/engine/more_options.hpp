// The options of the "More Options..." dialog: those a run uses less often than the ones of
// the main window's Options group, shared by the window and kestrawl-cli, kept in the same
// settings store. Each design value keeps a run exactly as it is without the option.
#pragma once

#include <cstdint>
#include <string>

namespace kestrawl {

struct MoreOptions {
  // Limits: the largest file a run keeps, in bytes; 0 sets no limit.
  int64_t maxFileSize = 0;

  // Archive: every item a run ends (not in Run Test) is recorded in the series archive.
  bool archive = true;
  // The archive's database; empty names the user's own (DefaultArchiveFile). Given on the
  // command line only.
  std::string archiveFile;
  // Only new: an item the archive records as saved, whose file is still there with the
  // recorded size, is skipped without a request.
  bool onlyNew = false;
  // Check for changes: an item recorded with an ETag or Last-Modified is asked for only if
  // it changed since; an answer 304 leaves the file as it is.
  bool checkChanges = false;

  // Open end: "Keep going past Finish until N in a row are missing" (engine/open_end.hpp).
  bool openEnd = false;
  int32_t untilMissing = 5;

  // Placeholders: a body smaller than this many bytes (0: no limit) is missing, not saved, as
  // is one with the bytes of a placeholder of its series.
  int64_t minFileSize = 0;
  // A sample placeholder, whose digest is added to the series' placeholders at the start of a
  // run. Given on the command line only.
  std::string placeholderFile;
  // Retry failed: the run visits only the items the archive records as failed (not missing),
  // in plan order. A command for one run, never stored.
  bool retryFailed = false;
  // Redirections: the program's HTTP client follows up to kMostClientRedirections of them,
  // keeping its cookies; off, a redirection fails the item with its status line.
  bool followRedirects = false;

  // Resuming: a transfer that breaks after some bytes leaves them in a partial file NAME.part,
  // recorded in the archive, which a later transfer continues (engine/partial_files.hpp).
  bool keepPartial = true;
  // "Retry broken transfers N times": a transfer that breaks, or a busy or failing server, is
  // asked again after 1, 2, 4 ... seconds (at most 60), continuing from the bytes it has.
  int32_t retryBroken = 0;
  // "Keep the server's file dates": a saved file's modification time is its Last-Modified.
  bool serverDates = false;

  // Politeness: at most this many transfers at once to one host; 0 lets the number of
  // simultaneous downloads alone decide.
  int32_t maxPerHost = 0;
  // The bandwidth cap of the whole run, in bytes a second, shared by every transfer under
  // way; 0 sets none.
  int64_t limitRate = 0;

  // Certificates: a PEM file of certificate authorities that servers' certificates are
  // checked against in place of the library's bundle (as curl's --cacert); empty keeps the
  // library's. A file that cannot be read stops the run before it starts
  // (engine/certificate_file.hpp).
  std::string caFile;
  // HTTP/2 on plain http addresses too, spoken from the first byte without asking the server
  // (over https the server offers it or not). Given on the command line only.
  bool http2PriorKnowledge = false;
};

} // namespace kestrawl
