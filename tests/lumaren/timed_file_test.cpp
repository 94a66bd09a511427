// TimedFile: the file's bytes as they are, in portions when asked, and none once the
// processor time allowed is used up.

#include "lumaren/timed_file.hpp"

#include "fixtures/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>

namespace kestrawl {
namespace {

using namespace std::chrono_literals;

std::string Content() {
  std::string content;
  for (int i = 0; i < 200000; ++i) content += static_cast<char>((i * 7 + i / 251) & 0xFF);
  return content;
}

std::string Read(TimedFile &file, qint64 count) {
  return file.read(count).toStdString();
}

TEST(TimedFile, GivesTheFileAsItIsInPortionsWhenAsked) {
  const test::TempDir dir;
  const std::string content = Content();
  const std::string name = dir.write("data.bin", content);
  TimedFile file(QString::fromStdString(name), 10s);
  ASSERT_TRUE(file.OpenToRead());
  EXPECT_EQ(file.size(), static_cast<qint64>(content.size()));
  file.ReadInPortionsOf(256);
  EXPECT_EQ(Read(file, 4096), content.substr(0, 256));
  ASSERT_TRUE(file.seek(70000));
  EXPECT_EQ(Read(file, 4096), content.substr(70000, 256));
  EXPECT_EQ(file.peek(100).toStdString(), content.substr(70256, 100));
  std::string rest;
  while (!file.atEnd()) rest += Read(file, 4096);
  EXPECT_EQ(rest, content.substr(70256));

  // Without portions, large reads as asked.
  file.ReadInPortionsOf(0);
  ASSERT_TRUE(file.seek(10));
  EXPECT_EQ(Read(file, 100000), content.substr(10, 100000));
  EXPECT_FALSE(file.TimeRanOut());
}

TEST(TimedFile, GivesNothingOnceTheTimeAllowedIsUsedUp) {
  const test::TempDir dir;
  TimedFile file(QString::fromStdString(dir.write("data.bin", Content())), 0ms);
  ASSERT_TRUE(file.OpenToRead());
  EXPECT_EQ(file.read(100).size(), 0);
  EXPECT_TRUE(file.TimeRanOut());
}

std::chrono::nanoseconds ProcessorTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Time spent waiting (a busy machine) is not counted; time spent working is.
TEST(TimedFile, CountsProcessorTimeNotTimeOnTheClock) {
  const test::TempDir dir;
  const std::string content = Content();
  TimedFile file(QString::fromStdString(dir.write("data.bin", content)), 20ms);
  ASSERT_TRUE(file.OpenToRead());
  std::this_thread::sleep_for(40ms);
  EXPECT_EQ(Read(file, 100), content.substr(0, 100));
  EXPECT_FALSE(file.TimeRanOut());

  const auto start = ProcessorTime();
  volatile unsigned spin = 0;
  while (ProcessorTime() - start < 40ms) spin = spin + 1;
  // Past what the first read brought in, so that the file itself is asked.
  ASSERT_TRUE(file.seek(150000));
  EXPECT_EQ(file.read(100).size(), 0);
  EXPECT_TRUE(file.TimeRanOut());
}

} // namespace
} // namespace kestrawl
