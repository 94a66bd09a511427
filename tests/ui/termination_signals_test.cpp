// The window's program asked to end by a signal (logout, shutdown, Ctrl-C in its terminal)
// during a run: it ends as when its window is closed without the question, the run as on
// Abort. Its transfers are cancelled, no temporary file is left, the values that resume the
// series are saved, and the program ends normally.

#include "fixtures/test_server.hpp"
#include "ui/run_child.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <thread>

namespace kestrawl::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::set<std::string> Names(const fs::path &folder) {
  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

size_t PartFiles(const std::set<std::string> &names) {
  size_t parts = 0;
  for (const std::string &name : names) parts += name.ends_with(".part") ? 1 : 0;
  return parts;
}

struct SignalCase {
  const char *name;
  int signal;
};

void PrintTo(const SignalCase &c, std::ostream *os) {
  *os << c.name;
}

class TerminationSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TerminationSignalTest, EndsTheRunAsOnAbortSavesAndExitsNormally) {
  std::atomic<bool> release{false};
  // Items 1 and 2 come at once; every later one sends 512 bytes and then nothing more until
  // the test ends.
  TestServer server([&release](httplib::Server &s) {
    s.Get(R"(/item/(\d+))", [&release](const httplib::Request &req, httplib::Response &res) {
      const int item = std::stoi(req.matches[1].str());
      if (item <= 2) {
        res.set_content("item " + std::to_string(item), "application/octet-stream");
        return;
      }
      res.set_content_provider(65536, "application/octet-stream",
                               [&release](size_t offset, size_t, httplib::DataSink &sink) {
                                 if (offset == 0)
                                   return sink.write(std::string(512, 'x').data(), 512);
                                 while (!release) std::this_thread::sleep_for(10ms);
                                 return false;
                               });
    });
  });
  TempDir config;
  TempDir dest;
  QProcess child;
  StartRunChild(child, config,
                "WebSite=" + server.url("/item/%s") +
                    "\nStart1=1\nFinish1=9\nDigits1=1\nAutoAbort=False\nConnections=4\n"
                    "DestFolder=" +
                    dest.folder() + "\n");
  ASSERT_TRUE(child.waitForStarted(10000));

  // Items 1 and 2 in place, and four transfers under way, each with part of its file.
  const auto deadline = Clock::now() + 20s;
  std::set<std::string> names;
  while (Clock::now() < deadline) {
    names = Names(dest.path());
    if (names.count("File_2") == 1 && PartFiles(names) == 4) break;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(PartFiles(names), 4u) << child.readAllStandardError().toStdString();

  const auto signalled = Clock::now();
  ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), GetParam().signal), 0);
  const bool ended = child.waitForFinished(20000);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled);
  release = true;
  ASSERT_TRUE(ended);
  std::cout << "ended " << took.count() << " ms after " << GetParam().name << "\n";

  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
  // The four transfers under way keep what they received in their partial files.
  EXPECT_EQ(Names(dest.path()),
            (std::set<std::string>{"File_1", "File_2", "File_3.part", "File_4.part", "File_5.part",
                                   "File_6.part"}));
  const std::string stored = ReadWholeFile(config.path() / kRunChildSettings);
  EXPECT_NE(stored.find("Seq1LastGoodValue=Last: 2"), std::string::npos) << stored;
  EXPECT_NE(stored.find("Seq1Value=3"), std::string::npos) << stored;
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalTest,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGHUP", SIGHUP}));

} // namespace
} // namespace kestrawl::test
