// The first half of Mark as Placeholder, off the window's thread: recording the file's digest
// and reading every file of the series of its length can take a while on a long series of
// large files, so it runs on a thread of its own and hands the marking back to the window's
// thread. One marking at a time.
#pragma once

#include "engine/placeholder_marking.hpp"

#include <QObject>

#include <functional>
#include <string>
#include <thread>

namespace kestrawl {

class PlaceholderMarker : public QObject {
public:
  // Called on the window's thread with the marking, or with the archive's or the file's error
  // (the marking then empty).
  using Done = std::function<void(const PlaceholderMarking &marking, const std::string &error)>;

  explicit PlaceholderMarker(QObject *parent = nullptr);
  // Waits for a marking under way; its result is dropped.
  ~PlaceholderMarker() override;

  // True from Start until its Done has been called.
  bool Busy() const { return busy_; }
  // Marks the file as a placeholder of the series in the archive file. Ignored while Busy.
  void Start(const std::string &archiveFile, const std::string &series,
             const std::string &fileName, Done done);

private:
  std::thread worker_;
  bool busy_ = false;
};

} // namespace kestrawl
