// A web server on 127.0.0.1 for the run scene: a small gallery of made-up photographs, one per
// day and number, with a few numbers missing so the run meets real "404 Not Found" answers.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace httplib {
class Server;
}

namespace kestrawl::screenshots {

class GalleryServer {
public:
  // photos maps "/harbour/dayDD/photoPPP.jpg" style paths to JPEG bytes; every other path
  // answers 404. Listens on preferredPort when it is free, else on any free port.
  GalleryServer(std::map<std::string, std::string> photos, int preferredPort);
  ~GalleryServer();
  GalleryServer(const GalleryServer &) = delete;
  GalleryServer &operator=(const GalleryServer &) = delete;

  // "http://127.0.0.1:<port>"
  std::string BaseUrl() const;

private:
  std::map<std::string, std::string> photos_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
};

} // namespace kestrawl::screenshots
