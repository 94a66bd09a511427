#include "ui/placeholder_marker.hpp"

#include <exception>
#include <memory>
#include <utility>

namespace kestrawl {

PlaceholderMarker::PlaceholderMarker(QObject *parent) : QObject(parent) {}

PlaceholderMarker::~PlaceholderMarker() {
  if (worker_.joinable()) worker_.join();
}

void PlaceholderMarker::Start(const std::string &archiveFile, const std::string &series,
                              const std::string &fileName, Done done) {
  if (busy_) return;
  busy_ = true;
  // The last worker has handed its result over already; only its thread is left to join.
  if (worker_.joinable()) worker_.join();
  worker_ = std::thread([this, archiveFile, series, fileName, done = std::move(done)] {
    auto marking = std::make_shared<PlaceholderMarking>();
    std::string error;
    try {
      SeriesArchive archive(archiveFile);
      *marking = MarkPlaceholder(archive, series, fileName);
    } catch (const std::exception &failure) {
      error = failure.what();
    }
    // Dropped by Qt when this object has gone meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, marking, error, done] {
          busy_ = false;
          done(*marking, error);
        },
        Qt::QueuedConnection);
  });
}

} // namespace kestrawl
