// A local web server that answers each request only after a delay, as a server some way off
// would: for the benchmarks of simultaneous downloads. Serves the files of one folder.
//
//   bench_delay_server <folder> <delay ms>
//
// Prints "port = <n>" once it listens on 127.0.0.1, then serves until it is killed.

#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

// The library listens with a queue of 5 connections, and a client that opens more at once
// than that sees the rest wait a second for a new attempt, which no server some way off
// would make it do. The listening socket is not handed out: it is found by its port, and
// told to queue as many as the system allows.
void ListenWithAFullQueue(int port) {
  for (int fd = 3; fd < 1024; ++fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    int listening = 0;
    socklen_t flagLength = sizeof listening;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0 &&
        address.sin_family == AF_INET && ntohs(address.sin_port) == port &&
        getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flagLength) == 0 && listening) {
      listen(fd, SOMAXCONN);
    }
  }
}

} // namespace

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
  // Answers go out at once, not after the client's acknowledgement of the headers.
  server.set_tcp_nodelay(true);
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
  ListenWithAFullQueue(port);
  std::printf("port = %d\n", port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
