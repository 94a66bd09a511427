// A local web server that answers each request only after a delay, as a server some way off
// would: for the benchmarks of simultaneous downloads. Serves the files of one folder.
//
//   bench_delay_server <folder> <delay ms>
//
// Prints "port = <n>" once it listens on 127.0.0.1, then serves until it is killed.

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_delay_server <folder> <delay ms>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const auto delay = std::chrono::milliseconds(std::atoi(argv[2]));
  httplib::Server server;
  // One thread a connection for as many connections as any benchmark opens.
  server.new_task_queue = [] { return new httplib::ThreadPool(48); };
  server.set_keep_alive_max_count(1000000);
  server.Get(R"(/(.+))", [&](const httplib::Request &req, httplib::Response &res) {
    std::this_thread::sleep_for(delay);
    const std::filesystem::path file = folder / req.matches[1].str();
    std::ifstream in(file, std::ios::binary);
    if (req.matches[1].str().find("..") != std::string::npos || !in) {
      res.status = 404;
      return;
    }
    res.set_content(std::string(std::istreambuf_iterator<char>(in), {}),
                    "application/octet-stream");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port < 0) return 1;
  std::printf("port = %d\n", port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
