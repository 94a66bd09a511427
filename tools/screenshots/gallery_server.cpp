/*
 * Serves an in-memory map of paths to JPEG bytes over HTTP on the loopback address, and answers
 * 404 for any path not in the map. The constructor registers one catch-all handler, binds a port,
 * listens on its own thread and waits up to five seconds for the server to run. The destructor
 * stops the server and joins that thread, so the handler stops using photos_ before the map is
 * destroyed.
 */
#include "gallery_server.hpp"

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <stdexcept>

namespace kestrawl::screenshots {

GalleryServer::GalleryServer(std::map<std::string, std::string> photos, int preferredPort)
    : photos_(std::move(photos)), server_(std::make_unique<httplib::Server>()) {
  // A client that goes away mid-answer must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  server_->Get(R"(/.*)", [this](const httplib::Request &request, httplib::Response &response) {
    const auto found = photos_.find(request.path);
    if (found == photos_.end()) {
      response.status = 404;
      return;
    }
    response.set_content(found->second, "image/jpeg");
  });
  // If the preferred port is taken, bind_to_any_port supplies the port, and its failure value is
  // caught by the check that follows.
  port_ = server_->bind_to_port("127.0.0.1", preferredPort)
              ? preferredPort
              : server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the gallery server cannot bind a port on 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!server_->is_running()) throw std::runtime_error("the gallery server did not start");
}

GalleryServer::~GalleryServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string GalleryServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

} // namespace kestrawl::screenshots
