// Fetches files through the transfer service and the program's event loop, outside any window,
// for scripts/bench, which times it against curl on the same server. Each body is hashed as it
// is written, as a run with its archive hashes it; with `unhashed` first, it is not, as in a run
// with the archive off.
//
//   bench_transfer_bench [unhashed] many <address pattern> <folder> <count>
//       fetches the pattern with %03d replaced by 1 .. count into <folder>/<number>.jpg
//   bench_transfer_bench [unhashed] one <address> <file>
//       fetches one address into the file
//
// Prints transfer_ms (the loop alone), baseline_rss_mib (resident memory before the first
// transfer) and peak_rss_mib (the highest resident memory of the whole run). Any failed
// transfer ends the program with its message and exit code 1.

#include "engine/curl_transfers.hpp"
#include "platform/core/qt_event_loop.hpp"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {

// The highest resident memory so far, from the kernel's own account.
double PeakResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

bool hashBodies = true;

// Runs one transfer to its end and puts its file in place; a hashed body must come with its
// digest, so that the figure never measures less than it says.
bool Fetch(kestrawl::TransferService &client, const std::string &address, const std::string &file) {
  kestrawl::TransferRequest request;
  request.address = address;
  request.fileName = file;
  request.hashBody = hashBodies;
  const kestrawl::TransferId id = client.Start(request);
  while (client.Outcome(id) == nullptr) client.Wait(kestrawl::TransferService::kNoDeadline);
  const bool digested = !hashBodies || !client.Outcome(id)->sha256.empty();
  std::string error;
  if (client.Commit(id, error) && digested) return true;
  std::fprintf(stderr, "%s: %s\n", address.c_str(), digested ? error.c_str() : "no digest");
  return false;
}

int Usage() {
  std::fprintf(stderr, "usage: bench_transfer_bench [unhashed] many <pattern> <folder> <count>\n"
                       "       bench_transfer_bench [unhashed] one <address> <file>\n");
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  if (argc > 1 && std::string(argv[1]) == "unhashed") {
    hashBodies = false;
    --argc;
    ++argv;
  }
  if (argc < 4) return Usage();
  const std::string mode = argv[1];
  QCoreApplication app(argc, argv);
  kestrawl::QtEventLoop loop;
  kestrawl::CurlTransferService client(loop);
  const double baseline = PeakResidentMiB();
  const auto start = std::chrono::steady_clock::now();

  if (mode == "many" && argc == 5) {
    const std::string pattern = argv[2];
    const std::string folder = argv[3];
    const int count = std::atoi(argv[4]);
    for (int i = 1; i <= count; ++i) {
      char number[16];
      std::snprintf(number, sizeof number, "%03d", i);
      std::string address = pattern;
      address.replace(address.find("%03d"), 4, number);
      if (!Fetch(client, address, folder + "/" + number + ".jpg")) return 1;
    }
  } else if (mode == "one" && argc == 4) {
    if (!Fetch(client, argv[2], argv[3])) return 1;
  } else {
    return Usage();
  }

  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  std::printf("transfer_ms = %.1f\n", elapsed.count());
  std::printf("baseline_rss_mib = %.1f\n", baseline);
  std::printf("peak_rss_mib = %.1f\n", PeakResidentMiB());
  return 0;
}
