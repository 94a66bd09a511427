// A file as the image decoders read it, that gives no more data once the decoding has taken
// the processor time allowed for one image: a file whose cost lies in its data rather than in
// its size (many scans, long text, padding) cannot hold the window for long. Processor time,
// not time on the clock, so that a busy machine does not turn ordinary images away. It can
// also give its data in small portions, so that a decoder that works long on few bytes comes
// back for more often.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <chrono>

namespace kestrawl {

class TimedFile : public QIODevice {
public:
  TimedFile(const QString &fileName, std::chrono::milliseconds allowed);

  // Opens the file for reading and starts counting; false when it cannot be opened.
  bool OpenToRead();
  // At most bytes for each read from here on; 0 for no limit.
  void ReadInPortionsOf(qint64 bytes) { portion_ = bytes; }
  // True once a read was refused because the time allowed was used up.
  bool TimeRanOut() const { return timeRanOut_; }

  bool isSequential() const override { return false; }
  qint64 size() const override { return file_.size(); }
  bool seek(qint64 pos) override;

protected:
  qint64 readData(char *data, qint64 maxSize) override;
  qint64 writeData(const char *data, qint64 maxSize) override;

private:
  QFile file_;
  bool TimeIsUp() const;

  std::chrono::milliseconds allowed_;
  // The processor time never exceeds the time on the clock, so the costlier processor clock
  // is read only once the clock has passed the time allowed.
  QElapsedTimer clock_;
  std::chrono::nanoseconds processorAtOpen_{};
  bool timeRanOut_ = false;
  qint64 portion_ = 0;
  // Read from the file ahead of what was given out, when the portions are small.
  QByteArray ahead_;
  qsizetype aheadAt_ = 0;
};

} // namespace kestrawl
