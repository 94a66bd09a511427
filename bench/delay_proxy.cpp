// A TCP relay on 127.0.0.1 that holds every piece of data back for a while in each direction,
// as a server some way off would: for the benchmarks over a connection with added latency,
// whatever the protocol on it (TLS, HTTP/2), and without touching the machine's own network.
//
//   bench_delay_proxy <target port> <delay ms each way>
//
// Prints "port = <n>" once it listens on 127.0.0.1, then relays every connection it accepts
// to 127.0.0.1:<target port> until it is killed. Each piece read on one side is written to
// the other once the delay has passed since it was read, in order; bandwidth is not limited.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// One direction of a relayed connection: what was read, each piece with the moment it is due.
class Pipe {
public:
  Pipe(int from, int to, std::chrono::milliseconds delay) : from_(from), to_(to), delay_(delay) {}

  void Run() {
    std::thread writer([this] { Write(); });
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = ::read(from_, buffer, sizeof buffer);
      std::lock_guard<std::mutex> lock(mutex_);
      if (got <= 0) {
        ended_ = true;
        ready_.notify_one();
        break;
      }
      pieces_.emplace_back(Clock::now() + delay_, std::string(buffer, static_cast<size_t>(got)));
      ready_.notify_one();
    }
    writer.join();
    // The other side hears of the end only after the data before it.
    ::shutdown(to_, SHUT_WR);
  }

private:
  void Write() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return ended_ || !pieces_.empty(); });
      if (pieces_.empty()) return;
      auto [due, data] = std::move(pieces_.front());
      pieces_.pop_front();
      lock.unlock();
      std::this_thread::sleep_until(due);
      for (size_t sent = 0; sent < data.size();) {
        const ssize_t put = ::send(to_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (put <= 0) {
          ::shutdown(from_, SHUT_RD);
          return;
        }
        sent += static_cast<size_t>(put);
      }
    }
  }

  int from_;
  int to_;
  std::chrono::milliseconds delay_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::pair<Clock::time_point, std::string>> pieces_;
  bool ended_ = false;
};

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

void NoDelay(int socket) {
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void Relay(int client, int targetPort, std::chrono::milliseconds delay) {
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in target = Loopback(targetPort);
  if (server < 0 ||
      ::connect(server, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0) {
    ::close(client);
    if (server >= 0) ::close(server);
    return;
  }
  NoDelay(client);
  NoDelay(server);
  Pipe up(client, server, delay);
  Pipe down(server, client, delay);
  std::thread upward([&up] { up.Run(); });
  down.Run();
  upward.join();
  ::close(client);
  ::close(server);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_delay_proxy <target port> <delay ms each way>\n");
    return 2;
  }
  const int targetPort = std::atoi(argv[1]);
  const std::chrono::milliseconds delay(std::atoi(argv[2]));
  const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (listening < 0 ||
      ::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(listening, SOMAXCONN) != 0 ||
      ::getsockname(listening, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    std::perror("bench_delay_proxy");
    return 1;
  }
  std::printf("port = %d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  for (;;) {
    const int client = ::accept(listening, nullptr, nullptr);
    if (client < 0) continue;
    std::thread(Relay, client, targetPort, delay).detach();
  }
}
