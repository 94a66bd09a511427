#include "cli/cli_program.hpp"

#include "archive/series_archive.hpp"
#include "cli/checksums.hpp"
#include "cli/cli_options.hpp"
#include "cli/config_file.hpp"
#include "cli/console_output.hpp"
#include "cli/console_run_window.hpp"
#include "cli/list_file.hpp"
#include "cli/metered_transfers.hpp"
#include "cli/password_prompt.hpp"
#include "cli/run_settings.hpp"
#include "cli/status_line.hpp"
#include "cli/stored_settings.hpp"
#include "engine/curl_transfers.hpp"
#include "engine/run_archive.hpp"
#include "engine/run_control.hpp"
#include "engine/series_report.hpp"
#include "platform/core/interrupt_watch.hpp"
#include "platform/core/qt_event_loop.hpp"
#include "support/shown_text.hpp"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <variant>
#include <vector>

#ifndef KESTRAWL_WINDOW_PROGRAM
#error "KESTRAWL_WINDOW_PROGRAM, the window's program file, is set by the build"
#endif

namespace kestrawl::cli {
namespace {

// How often the status line is drawn afresh when nothing else happens, so that the speed
// falls when a server stops sending.
constexpr int kStatusTickMilliseconds = 250;

void WriteText(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote <= 0) return;
    done += static_cast<size_t>(wrote);
  }
}

int UsageFailure(const UsageError &error) {
  // The problem may quote an argument: a template or a header with control characters in it.
  WriteText(STDERR_FILENO, UsageErrorText({ShownText(error.option), ShownText(error.problem)}));
  return kExitUsage;
}

std::string Message(const std::string &text) {
  return std::string(kProgramName) + ": " + ShownText(text) + "\n";
}

// The run itself, once its settings are known.
int Run(const RunSettings &settings, std::vector<std::string> listLines) {
  QtEventLoop loop;
  CurlTransferService service(loop);
  MeteredTransfers transfers(service);
  ConsoleOutput output(STDOUT_FILENO, STDERR_FILENO, !settings.quiet);
  // The log lines held so far are written before the run waits: a reader sees every item
  // that has ended while the run waits for the next.
  loop.SetWaitWrapper([&output](const std::function<void()> &handleEvents) {
    output.FlushLog();
    handleEvents();
  });
  const int64_t startMs = transfers.NowMs();
  ConsoleRunWindow window(settings, std::move(listLines), output, transfers);
  transfers.SetOnBytes([&window] { window.RefreshStatus(); });
  // The transfers in flight are cancelled by the run as soon as its wait wakes up.
  InterruptWatch interrupts([&window, &transfers](int) {
    window.RequestAbort();
    transfers.Wake();
  });
  QTimer statusTick;
  if (output.StatusShown()) {
    QObject::connect(&statusTick, &QTimer::timeout, [&window] { window.RefreshStatus(true); });
    statusTick.start(kStatusTickMilliseconds);
  }

  try {
    if (settings.listMode) {
      RunURLListDownload(window, transfers, settings.testMode);
    } else {
      RunNumericDownload(window, transfers, settings.testMode);
    }
  } catch (const std::exception &error) {
    if (interrupts.FirstSignal() == 0) {
      // The run did not start: its start checks, or a sequence its bar refuses.
      if (window.FolderRefused() && !window.FolderUnwritableReason().empty()) {
        output.WriteMessage(
            Message("the destination folder takes no files: " + window.RefusedFolder() + ": " +
                    window.FolderUnwritableReason()));
        return kExitFolder;
      }
      if (window.FolderRefused()) {
        output.WriteMessage(Message(std::string(error.what()) + ": " + window.RefusedFolder()));
        return kExitFolder;
      }
      output.WriteMessage(Message(error.what()));
      return kExitUsage;
    }
  }
  // The files saved before an interruption are listed too.
  bool listWritten = true;
  if (!settings.checksumsFile.empty()) {
    std::string error;
    listWritten = WriteChecksums(settings.checksumsFile, window.SavedFiles(), error);
    if (!listWritten) output.WriteMessage(Message(error));
  }
  if (const int signal = interrupts.FirstSignal(); signal != 0) {
    output.WriteMessage(Message("interrupted"));
    return kExitInterrupted;
  }
  if (!settings.quiet) {
    RunTotals totals;
    totals.saved = totals.walked = window.FilesDownloaded();
    totals.failed = window.Failures();
    totals.skipped = window.Skipped();
    totals.bytes = transfers.BytesReceived();
    totals.milliseconds = transfers.NowMs() - startMs;
    totals.testMode = settings.testMode;
    output.WriteMessage(SummaryText(totals) + "\n");
  }
  if (window.StoppedAfterErrors()) return kExitStopped;
  return window.Failures() > 0 || !listWritten ? kExitFailures : kExitDone;
}

// --report: the series' record in the archive, printed; nothing is downloaded. An archive
// that is not there yet is an empty one, and is not made.
int Report(const RunSettings &settings, CommandLine::Report kind) {
  const std::string series = settings.listMode
                                 ? ListSeries(settings.destFolder, settings.filePrefix)
                                 : NumericSeries(settings.webSite);
  const std::string file = settings.moreOptions.archiveFile.empty()
                               ? DefaultArchiveFile()
                               : settings.moreOptions.archiveFile;
  std::vector<ArchiveRecord> records;
  std::error_code error;
  if (std::filesystem::exists(file, error)) {
    try {
      SeriesArchive archive(file);
      records = archive.Items(series);
    } catch (const std::exception &failure) {
      WriteText(STDERR_FILENO,
                Message("the archive " + file + " cannot be read: " + failure.what()));
      return kExitFailures;
    }
  }
  WriteText(STDOUT_FILENO, kind == CommandLine::Report::Json ? SeriesReportJson(series, records)
                                                             : SeriesReportText(series, records));
  return kExitDone;
}

} // namespace

int RunCommandLine(int argc, char **argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The settings file first: the command line overrides it.
  if (!NoConfigAsked(arguments)) {
    const ConfigArguments config = ReadConfigFile(ConfigFilePath());
    if (config.error) return UsageFailure(*config.error);
    arguments.insert(arguments.begin(), config.arguments.begin(), config.arguments.end());
  }
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  if (parsed.error) return UsageFailure(*parsed.error);
  const CommandLine &line = parsed.line;
  if (line.action == CommandLine::Action::Help) {
    WriteText(STDOUT_FILENO, HelpText());
    return kExitDone;
  }
  if (line.action == CommandLine::Action::Version) {
    WriteText(STDOUT_FILENO, VersionText());
    return kExitDone;
  }
  if (line.verifyFile) return VerifyChecksums(*line.verifyFile, STDOUT_FILENO, STDERR_FILENO);

  // A reader of the log that goes away is a write error that ends the run properly, taking
  // its temporary files away, not a signal that ends the program on the spot.
  std::signal(SIGPIPE, SIG_IGN);

  try {
    // Read before Ctrl-C is watched: until then it simply ends the program, which has
    // nothing to clean up yet, also while it waits for standard input.
    std::vector<std::string> listLines;
    if (line.listFile) {
      std::string error;
      std::optional<std::vector<std::string>> lines = ReadListFile(*line.listFile, error);
      if (!lines) return UsageFailure({"--list", "cannot read '" + *line.listFile + "': " + error});
      listLines = std::move(*lines);
    }

    QCoreApplication app(argc, argv);

    std::optional<StoredRunSettings> stored;
    if (line.fromSettings) {
      try {
        stored = ReadStoredRunSettings(KESTRAWL_WINDOW_PROGRAM);
      } catch (const std::exception &error) {
        return UsageFailure({"--from-settings", error.what()});
      }
      if (!stored) {
        return UsageFailure({"--from-settings", "the Kestrawl window has kept no settings in " +
                                                    StoredSettingsFile(KESTRAWL_WINDOW_PROGRAM)});
      }
    }

    std::error_code noFolder;
    const std::filesystem::path currentFolder = std::filesystem::current_path(noFolder);
    if (noFolder) {
      WriteText(STDERR_FILENO,
                Message("the current folder cannot be found: " + noFolder.message()));
      return kExitFolder;
    }
    std::variant<RunSettings, UsageError> settings =
        ResolveRunSettings(line, stored, currentFolder.string());
    if (const UsageError *error = std::get_if<UsageError>(&settings)) return UsageFailure(*error);
    RunSettings &run = std::get<RunSettings>(settings);
    std::string &user = run.requestHeaders.user;
    if (!user.empty() && user.find(':') == std::string::npos) {
      const std::optional<std::string> password =
          AskPassword(STDIN_FILENO, STDERR_FILENO, "Enter host password for user '" + user + "':");
      if (!password) {
        return UsageFailure({"-u/--user", "no password given, and no terminal to ask for it"});
      }
      user += ":" + *password;
    }
    if (line.report != CommandLine::Report::None) return Report(run, line.report);
    if (!run.addresses.empty()) listLines = run.addresses;
    for (std::string &listLine : listLines) listLine = CommandLineListLine(listLine);
    return Run(run, std::move(listLines));
  } catch (const std::exception &error) {
    WriteText(STDERR_FILENO, Message(error.what()));
    return kExitFailures;
  }
}

} // namespace kestrawl::cli
