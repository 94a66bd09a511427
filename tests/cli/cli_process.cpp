#include "cli/cli_process.hpp"

#include <QProcessEnvironment>
#include <QStringList>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef KESTRAWL_CLI_PROGRAM
#error "KESTRAWL_CLI_PROGRAM, the path of the built kestrawl-cli, is set by the build"
#endif

namespace kestrawl::test {
namespace {

QProcessEnvironment ChildEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // No display of any kind: the command line must not need one.
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    environment.remove(QString::fromLatin1(name));
  }
  // Every address of the tests is on 127.0.0.1; a proxy of the machine must not step in.
  for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    environment.remove(QString::fromLatin1(name));
  }
  // The test program's own temporary config folder (its main made it), so that settings
  // written by a test are the ones the program finds.
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                     QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")));
  environment.insert(QStringLiteral("XDG_DATA_HOME"),
                     QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")));
  return environment;
}

// The rights that let root write, read and change files whatever their permissions say.
constexpr int kOverrideRights[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

// In the child, before it runs the program: rights taken out of the bounding set are not
// given back when root starts a program.
void DropPermissionOverride() {
  for (const int right : kOverrideRights) prctl(PR_CAPBSET_DROP, right, 0, 0, 0);
}

} // namespace

bool PermissionsHoldForChildren() {
  if (geteuid() != 0) return true;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[0].effective & (1u << CAP_SETPCAP)) != 0;
}

std::vector<std::string> CliResult::OutLines() const {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

CliProcess::CliProcess(const CliLaunch &launch) : process_(std::make_unique<QProcess>()) {
  QStringList arguments;
  for (const std::string &argument : launch.arguments) {
    arguments << QString::fromStdString(argument);
  }
  process_->setProgram(QStringLiteral(KESTRAWL_CLI_PROGRAM));
  process_->setArguments(arguments);
  QProcessEnvironment environment = ChildEnvironment();
  for (const auto &[name, value] : launch.environment) {
    environment.insert(QString::fromStdString(name), QString::fromStdString(value));
  }
  process_->setProcessEnvironment(environment);
  if (!launch.workingFolder.empty()) {
    process_->setWorkingDirectory(QString::fromStdString(launch.workingFolder));
  }
  if (!launch.errorFile.empty()) {
    process_->setStandardErrorFile(QString::fromStdString(launch.errorFile));
  }
  if (!launch.outputFile.empty()) {
    process_->setStandardOutputFile(QString::fromStdString(launch.outputFile));
  }
  if (!launch.inputFile.empty()) {
    process_->setStandardInputFile(QString::fromStdString(launch.inputFile));
  } else if (launch.input.empty()) {
    process_->setStandardInputFile(QProcess::nullDevice());
  }
  if (launch.dropPermissionOverride) process_->setChildProcessModifier(&DropPermissionOverride);
  process_->start();
  if (!process_->waitForStarted()) return;
  if (!launch.input.empty()) {
    process_->write(launch.input.data(), static_cast<qint64>(launch.input.size()));
    // Handed over now, not when a later wait of the test lets QProcess do it.
    while (process_->bytesToWrite() > 0 && process_->waitForBytesWritten(30000)) {
    }
    process_->closeWriteChannel();
  }
}

CliProcess::~CliProcess() {
  if (process_->state() != QProcess::NotRunning) {
    process_->kill();
    process_->waitForFinished();
  }
}

bool CliProcess::Started() const {
  return process_->state() != QProcess::NotRunning || process_->error() != QProcess::FailedToStart;
}

long long CliProcess::Pid() const {
  return process_->processId();
}

bool CliProcess::WaitForOutput(std::chrono::milliseconds limit) {
  if (out_.empty() && process_->waitForReadyRead(static_cast<int>(limit.count()))) {
    out_ += process_->readAllStandardOutput().toStdString();
  }
  return !out_.empty();
}

CliResult CliProcess::Finish(std::chrono::milliseconds limit) {
  CliResult result;
  const bool ended = process_->waitForFinished(static_cast<int>(limit.count()));
  result.out = out_ + process_->readAllStandardOutput().toStdString();
  result.err = process_->readAllStandardError().toStdString();
  if (ended && process_->exitStatus() == QProcess::NormalExit) {
    result.exitCode = process_->exitCode();
  }
  return result;
}

CliResult RunCli(const CliLaunch &launch) {
  CliProcess process(launch);
  return process.Finish();
}

CliResult RunCli(const std::vector<std::string> &arguments) {
  return RunCli(CliLaunch(arguments));
}

} // namespace kestrawl::test
