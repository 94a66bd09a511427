// One whole run from the real main window, offscreen, for scripts/bench: the window is shown
// (its settings load from an empty, temporary config folder), the run is set up in its
// controls and started by a click on Start, or on Run Test, and timed from the click to the
// click's return, when the run has ended. Message boxes are answered by script with no
// button pressed, which lets a run go on after an error question; none is expected.
//
//   bench_run_bench dest=<folder> template=<address template> seq1=<start>:<finish>[:<digits>]
//                   [seq2=<start>:<finish>[:<digits>]] [connections=<n>] [test] [sample=<item>]
//                   [profile] [probe] [abort_after_ms=<ms>]
//
// seq2 adds a second sequence that changes fastest. connections sets "Simultaneous downloads".
// test clicks Run Test (the real 250 ms wait an item) instead of Start. sample=<item> reads
// resident memory when that item (counted from 1) has ended, from the window's caption change
// after it. profile adds, for each kind of event the run handled, the time its handling took:
// event_ms.<QEvent::Type> = <ms>. probe asks the window something every 10 ms from another
// thread, as the accessibility bus and the window manager do, and reports the longest it took
// to answer (answer_worst_ms). abort_after_ms clicks Abort that long after Start and answers
// its question Yes, and reports the time from the answer to the end of the run (abort_ms).
//
// Prints run_ms, cpu_ms (the program's processor time in that span), items, files (the window's
// count of files downloaded), dialogs (message boxes shown), paint_ms and paints (the time the run
// spent painting the window, and how often it painted), end_rss_mib and end_hwm_mib, and with
// sample also sample_rss_mib and sample_hwm_mib. A run that cannot be set up ends the program with
// exit code 1.

#include "platform/application.hpp"
#include "platform/message_dlg.hpp"
#include "platform/spin_edit.hpp"
#include "ui/a_main.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPushButton>
#include <QTabWidget>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Sequence {
  int32_t start = 0;
  int32_t finish = 0;
  int32_t digits = 1;
};

struct Options {
  std::string dest;
  std::string webSite;
  Sequence seq1;
  std::optional<Sequence> seq2;
  int32_t connections = 1;
  bool test = false;
  int64_t sample = 0;
  bool profile = false;
  bool probe = false;
  int64_t abortAfterMs = -1;
};

struct Memory {
  double rss = 0;
  double hwm = 0;
};

// Resident memory now and at its highest so far, in MiB, from the kernel's own account.
Memory ResidentMemory() {
  Memory memory;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) memory.rss = std::atof(line.c_str() + 6) / 1024.0;
    if (line.rfind("VmHWM:", 0) == 0) memory.hwm = std::atof(line.c_str() + 6) / 1024.0;
  }
  return memory;
}

// The processor time of this program so far, user and system, in milliseconds.
double ProcessorMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval &time) {
    return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::optional<Sequence> ParseSequence(const std::string &text) {
  Sequence sequence;
  char tail = 0;
  const int read = std::sscanf(text.c_str(), "%d:%d:%d%c", &sequence.start, &sequence.finish,
                               &sequence.digits, &tail);
  if (read == 2) sequence.digits = 1;
  if ((read != 2 && read != 3) || sequence.finish < sequence.start) return std::nullopt;
  return sequence;
}

std::optional<Options> ParseOptions(int argc, char **argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : argument.substr(equals + 1);
    if (name == "dest") {
      options.dest = value;
    } else if (name == "template") {
      options.webSite = value;
    } else if (name == "seq1" || name == "seq2") {
      const std::optional<Sequence> sequence = ParseSequence(value);
      if (!sequence) return std::nullopt;
      (name == "seq1" ? options.seq1 : options.seq2.emplace()) = *sequence;
    } else if (name == "test" && equals == std::string::npos) {
      options.test = true;
    } else if (name == "profile" && equals == std::string::npos) {
      options.profile = true;
    } else if (name == "probe" && equals == std::string::npos) {
      options.probe = true;
    } else if (name == "connections") {
      options.connections = std::atoi(value.c_str());
    } else if (name == "abort_after_ms") {
      options.abortAfterMs = std::atoll(value.c_str());
    } else if (name == "sample") {
      options.sample = std::atoll(value.c_str());
    } else {
      return std::nullopt;
    }
  }
  if (options.dest.empty() || options.webSite.empty()) return std::nullopt;
  return options;
}

// The settings store goes to a folder of its own, so that no run reads or changes the
// user's settings and each program starts from the design values.
class TemporaryConfigFolder {
public:
  TemporaryConfigFolder() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kestrawl-run-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
  }
  ~TemporaryConfigFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  TemporaryConfigFolder(const TemporaryConfigFolder &) = delete;
  TemporaryConfigFolder &operator=(const TemporaryConfigFolder &) = delete;
  bool Made() const { return !path_.empty(); }

private:
  std::string path_;
};

// The application, with the time that the handling of each kind of event takes counted;
// an event handled inside the handling of another counts as part of that one. Every paint
// starts from an update request of the window or from a paint event sent at once (a
// repaint).
class TimedApplication : public QApplication {
public:
  TimedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

  bool notify(QObject *receiver, QEvent *event) override {
    if (handling_) return QApplication::notify(receiver, event);
    const QEvent::Type type = event->type();
    handling_ = true;
    QElapsedTimer timer;
    timer.start();
    const bool handled = QApplication::notify(receiver, event);
    EventTime &time = times_[type];
    time.ns += timer.nsecsElapsed();
    ++time.count;
    handling_ = false;
    return handled;
  }

  void ResetEventTimes() { times_.clear(); }

  double PaintMs() const {
    return double(Time(QEvent::UpdateRequest).ns + Time(QEvent::Paint).ns) / 1e6;
  }
  int64_t Paints() const { return Time(QEvent::UpdateRequest).count + Time(QEvent::Paint).count; }

  // One line for each kind of event handled, the longest first.
  void PrintEventTimes() const {
    std::vector<std::pair<QEvent::Type, EventTime>> kinds(times_.begin(), times_.end());
    std::sort(kinds.begin(), kinds.end(),
              [](const auto &a, const auto &b) { return a.second.ns > b.second.ns; });
    for (const auto &[type, time] : kinds) {
      const char *name = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
      std::printf("event_ms.%s = %.1f (%lld times)\n", name != nullptr ? name : "other",
                  double(time.ns) / 1e6, static_cast<long long>(time.count));
    }
  }

private:
  struct EventTime {
    int64_t ns = 0;
    int64_t count = 0;
  };
  EventTime Time(QEvent::Type type) const {
    const auto found = times_.find(type);
    return found == times_.end() ? EventTime{} : found->second;
  }

  bool handling_ = false;
  std::map<QEvent::Type, EventTime> times_;
};

template <class T> T *Control(const QWidget &window, const char *name) {
  T *control = window.findChild<T *>(QString::fromUtf8(name));
  if (control == nullptr) {
    std::fprintf(stderr, "run_bench: the window has no control %s\n", name);
    std::exit(1);
  }
  return control;
}

void SetSequence(const QWidget &window, const Sequence &sequence, const char *start,
                 const char *finish, const char *digits) {
  Control<kestrawl::SpinEdit>(window, finish)->SetValue(sequence.finish);
  Control<kestrawl::SpinEdit>(window, start)->SetValue(sequence.start);
  Control<kestrawl::SpinEdit>(window, digits)->SetValue(sequence.digits);
}

// Sets the window up for the run the options describe.
void SetUpRun(const QWidget &window, const Options &options) {
  auto *pages = Control<QTabWidget>(window, "PageControl1");
  pages->setCurrentWidget(Control<QWidget>(window, "tabNumeric"));
  Control<QLineEdit>(window, "edtDestFolder")->setText(QString::fromStdString(options.dest));
  Control<QLineEdit>(window, "edtWebSite")->setText(QString::fromStdString(options.webSite));
  Control<QCheckBox>(window, "chk1")->setChecked(true);
  Control<QCheckBox>(window, "chk2")->setChecked(options.seq2.has_value());
  Control<QCheckBox>(window, "chk2HasPriority")->setChecked(true);
  // No question may stop the run: a long run with failures would otherwise be asked
  // whether to abort after a few identical errors.
  Control<QCheckBox>(window, "chkAutoAbort")->setChecked(false);
  Control<QCheckBox>(window, "chkShowPreview")->setChecked(false);
  SetSequence(window, options.seq1, "spn1Start", "spn1Finish", "spn1DigitCount");
  if (options.seq2) SetSequence(window, *options.seq2, "spn2Start", "spn2Finish", "spn2DigitCount");
  Control<kestrawl::SpinEdit>(window, "spnConnections")->SetValue(options.connections);
}

// Asks the window's thread to answer every 10 ms, from a thread of its own, and keeps the
// longest time an answer took.
class Prober {
public:
  explicit Prober(QObject &window) : window_(window) {
    thread_ = std::thread([this] {
      while (!stop_) {
        const auto asked = std::chrono::steady_clock::now();
        std::atomic<bool> answered{false};
        QMetaObject::invokeMethod(&window_, [&answered] { answered = true; }, Qt::QueuedConnection);
        while (!answered && !stop_) std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (answered) {
          const double ms = std::chrono::duration<double, std::milli>(
                                std::chrono::steady_clock::now() - asked)
                                .count();
          worstMs_ = std::max(worstMs_.load(), ms);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~Prober() { Stop(); }
  Prober(const Prober &) = delete;
  Prober &operator=(const Prober &) = delete;

  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  double WorstMs() const { return worstMs_; }

private:
  QObject &window_;
  std::atomic<bool> stop_{false};
  std::atomic<double> worstMs_{0};
  std::thread thread_;
};

// The number of the item whose values the window's labels show, counted from 1 along the
// walk (sequence 2 changing fastest). The labels are found once, before the run, so that the
// count costs the run no search of the window's controls.
int64_t ItemNumber(const QLabel &seq1Value, const QLabel &seq2Value, const Options &options) {
  const int64_t value1 = seq1Value.text().toLongLong();
  const int64_t index1 = value1 - options.seq1.start;
  if (!options.seq2) return index1 + 1;
  const int64_t value2 = seq2Value.text().toLongLong();
  const int64_t inner = int64_t{options.seq2->finish} - options.seq2->start + 1;
  return index1 * inner + (value2 - options.seq2->start) + 1;
}

int Usage() {
  std::fputs("usage: bench_run_bench dest=<folder> template=<address template>\n"
             "         seq1=<start>:<finish>[:<digits>] [seq2=<start>:<finish>[:<digits>]]\n"
             "         [connections=<n>] [test] [sample=<item>] [profile] [probe]\n"
             "         [abort_after_ms=<ms>]\n",
             stderr);
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) return Usage();

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const TemporaryConfigFolder config;
  if (!config.Made()) {
    std::fputs("run_bench: cannot make a temporary config folder\n", stderr);
    return 1;
  }
  TimedApplication app(argc, argv);
  QApplication::setApplicationName(kestrawl::ApplicationTitle);

  kestrawl::ScriptedDialogs dialogs;
  kestrawl::TfrmMain window;
  window.show();
  kestrawl::ProcessMessages();
  SetUpRun(window, *options);
  kestrawl::ProcessMessages();

  // The caption changes once after every item that does not end the run.
  int64_t items = 0;
  std::optional<Memory> sampled;
  const QLabel *seq1Value = Control<QLabel>(window, "lblSeq1Value");
  const QLabel *seq2Value = Control<QLabel>(window, "lblSeq2Value");
  QObject::connect(&window, &QWidget::windowTitleChanged, &window, [&] {
    items = ItemNumber(*seq1Value, *seq2Value, *options);
    if (options->sample > 0 && !sampled && items >= options->sample) sampled = ResidentMemory();
  });

  // The question of Abort is answered Yes; its time is the moment the run begins to stop.
  QElapsedTimer sinceAnswer;
  if (options->abortAfterMs >= 0) {
    dialogs.Queue(kestrawl::mrYes);
    QTimer::singleShot(static_cast<int>(options->abortAfterMs), &window, [&] {
      sinceAnswer.start();
      Control<QPushButton>(window, "btnAbort")->click();
    });
  }
  std::optional<Prober> prober;
  if (options->probe) prober.emplace(window);

  auto *button = Control<QPushButton>(window, options->test ? "btnTest" : "btnStart");
  app.ResetEventTimes();
  const double cpuStart = ProcessorMs();
  QElapsedTimer timer;
  timer.start();
  button->click();
  const double runMs = double(timer.nsecsElapsed()) / 1e6;
  const double cpuMs = ProcessorMs() - cpuStart;
  const Memory end = ResidentMemory();
  const double abortMs = sinceAnswer.isValid() ? double(sinceAnswer.nsecsElapsed()) / 1e6 : -1;
  if (prober) prober->Stop();

  const QString fileCount = Control<QLabel>(window, "lblFileCount")->text();
  for (const kestrawl::ShownDialog &shown : dialogs.Shown()) {
    std::fprintf(stderr, "run_bench: message box: %s\n", shown.text.c_str());
  }
  std::printf("run_ms = %.1f\n", runMs);
  std::printf("cpu_ms = %.1f\n", cpuMs);
  std::printf("items = %lld\n", static_cast<long long>(items));
  std::printf("files = %s\n", fileCount.section(u' ', -1).toUtf8().constData());
  std::printf("dialogs = %zu\n", dialogs.Shown().size());
  std::printf("paint_ms = %.1f\n", app.PaintMs());
  std::printf("paints = %lld\n", static_cast<long long>(app.Paints()));
  if (sampled) {
    std::printf("sample_rss_mib = %.2f\n", sampled->rss);
    std::printf("sample_hwm_mib = %.2f\n", sampled->hwm);
  }
  if (prober) std::printf("answer_worst_ms = %.1f\n", prober->WorstMs());
  if (abortMs >= 0) std::printf("abort_ms = %.1f\n", abortMs);
  std::printf("end_rss_mib = %.2f\n", end.rss);
  std::printf("end_hwm_mib = %.2f\n", end.hwm);
  if (options->profile) app.PrintEventTimes();
  return 0;
}
