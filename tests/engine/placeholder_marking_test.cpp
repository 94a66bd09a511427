/*
 * Marking a saved file as a placeholder records the SHA-256 of its bytes as a placeholder of its
 * series and gathers every file recorded in that series whose bytes are the same. Deleting then
 * removes those files and turns their records into Placeholder records with the hash, no file name
 * and the given time. MarkPlaceholder only reads and records. DeletePlaceholderFiles takes the
 * PlaceholderMarking it returned and checks each file again, so a file changed between the two
 * calls is kept with its record.
 */
#include "engine/placeholder_marking.hpp"

#include "fixtures/temp_dir.hpp"
#include "support/sha256.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace kestrawl {
namespace {

using test::ReadWholeFile;
using test::TempDir;

// Files 1, 3 and 6 hold the placeholder's bytes. File 4 has the same length but other bytes, and
// file 5 is another picture. The file under o/ has the same bytes but belongs to series "o%s", so
// only the first three may go.
TEST(PlaceholderMarkingTest, MarksTheBytesThenDeletesEveryFileOfTheSeriesWithThem) {
  TempDir dir;
  const std::string placeholder = "no such picture";
  const std::string marked = dir.write("d/File_1.jpg", placeholder);
  const std::string twin = dir.write("d/File_3.jpg", placeholder);
  const std::string sameLength = dir.write("d/File_4.jpg", std::string(placeholder.size(), 'x'));
  const std::string real = dir.write("d/File_5.jpg", "a real picture of some length");
  const std::string skipped = dir.write("d/File_6.jpg", placeholder);
  const std::string otherSeries = dir.write("o/File_1.jpg", placeholder);
  SeriesArchive archive(dir.folder() + "archive.sqlite");
  const auto record = [&](const std::string &series, int64_t value, ArchiveOutcome outcome,
                          const std::string &file) {
    ArchiveRecord r;
    r.series = series;
    r.value1 = value;
    r.address = "http://127.0.0.1/" + series + std::to_string(value);
    r.outcome = outcome;
    r.fileName = file;
    // Every record claims 15 bytes, the placeholder's length, even for File_5, whose content is
    // longer; the files kept below are told apart by their bytes.
    r.size = 15;
    archive.Record(r);
  };
  record("s%s", 1, ArchiveOutcome::Saved, marked);
  // A Missing record has no file, so it adds nothing to the marking.
  record("s%s", 2, ArchiveOutcome::Missing, "");
  // Unchanged and Skipped records are gathered as well as Saved ones, as long as their file holds
  // the bytes.
  record("s%s", 3, ArchiveOutcome::Unchanged, twin);
  record("s%s", 4, ArchiveOutcome::Saved, sameLength);
  record("s%s", 5, ArchiveOutcome::Saved, real);
  record("s%s", 6, ArchiveOutcome::Skipped, skipped);
  record("o%s", 1, ArchiveOutcome::Saved, otherSeries);

  const PlaceholderMarking marking = MarkPlaceholder(archive, "s%s", marked);
  EXPECT_EQ(marking.sha256, Sha256Hex(placeholder));
  // The files come in the order of their values: 1, 3 and 6.
  EXPECT_EQ(marking.files, (std::vector<std::string>{marked, twin, skipped}));
  ASSERT_EQ(marking.records.size(), 3U);
  // The bytes are a placeholder of the series before anything is deleted.
  EXPECT_TRUE(archive.IsPlaceholder("s%s", marking.sha256));
  EXPECT_FALSE(archive.IsPlaceholder("o%s", marking.sha256));
  // Marking alone deletes nothing.
  EXPECT_TRUE(std::filesystem::exists(twin));

  // The returned list holds the files actually deleted, here all of the marking's files; the last
  // argument becomes each record's time.
  const auto deleted = DeletePlaceholderFiles(archive, marking, 1800000000);
  EXPECT_EQ(deleted, marking.files);
  for (const std::string &file : {marked, twin, skipped}) {
    EXPECT_FALSE(std::filesystem::exists(file)) << file;
  }
  for (const std::string &file : {sameLength, real, otherSeries}) {
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
  }
  for (int64_t value : {1, 3, 6}) {
    const auto found = archive.Find("s%s", "http://127.0.0.1/s%s" + std::to_string(value));
    ASSERT_TRUE(found) << value;
    EXPECT_EQ(found->outcome, ArchiveOutcome::Placeholder) << value;
    EXPECT_EQ(found->sha256, marking.sha256);
    EXPECT_EQ(found->fileName, "");
    EXPECT_EQ(found->time, 1800000000);
  }
  EXPECT_EQ(archive.Find("s%s", "http://127.0.0.1/s%s4")->outcome, ArchiveOutcome::Saved);
  EXPECT_EQ(archive.Find("o%s", "http://127.0.0.1/o%s1")->outcome, ArchiveOutcome::Saved);

  // Once its file is deleted and its record is a Placeholder, the same file cannot be marked
  // again.
  EXPECT_THROW(MarkPlaceholder(archive, "s%s", marked), std::runtime_error);
}

// The files are read before the user agrees to their deletion, on a thread of their own: a
// file changed meanwhile (a run that saved the item again, the user) may no longer hold the
// placeholder's bytes, and is left with its record.
TEST(PlaceholderMarkingTest, AFileChangedAfterItWasReadIsNotDeleted) {
  // Each change is made to the twin after the marking and before the deletion.
  struct Change {
    const char *what;
    std::function<void(const std::string &file)> make;
  };
  const std::string placeholder = "no such picture";
  const std::vector<Change> changes = {
      // As a run saves a file: another file put in place under the name, of the same length.
      {"replaced",
       [](const std::string &file) {
         // Written beside the file and renamed over it. "a real picture!" has the placeholder's 15
         // bytes, so only the bytes tell it apart.
         const std::string other = file + ".new";
         std::ofstream(other, std::ios::binary) << "a real picture!";
         std::filesystem::rename(other, file);
       }},
      // The same file written again, longer.
      {"rewritten",
       [](const std::string &file) {
         std::ofstream(file, std::ios::binary | std::ios::trunc) << "the real picture, longer";
       }},
      {"grown",
       [](const std::string &file) {
         std::ofstream(file, std::ios::binary | std::ios::app) << " and more";
       }},
  };
  // A fresh folder and archive for each change, so no case sees another's files or records.
  for (const Change &change : changes) {
    TempDir dir;
    const std::string marked = dir.write("d/File_1.jpg", placeholder);
    const std::string twin = dir.write("d/File_2.jpg", placeholder);
    SeriesArchive archive(dir.folder() + "archive.sqlite");
    for (int64_t value : {1, 2}) {
      ArchiveRecord r;
      r.series = "s%s";
      r.value1 = value;
      r.address = "http://127.0.0.1/s" + std::to_string(value);
      r.outcome = ArchiveOutcome::Saved;
      r.fileName = value == 1 ? marked : twin;
      r.size = static_cast<int64_t>(placeholder.size());
      archive.Record(r);
    }
    const PlaceholderMarking marking = MarkPlaceholder(archive, "s%s", marked);
    ASSERT_EQ(marking.files, (std::vector<std::string>{marked, twin})) << change.what;

    // Stands for whatever changes the file while the user is being asked.
    change.make(twin);
    const std::string changed = ReadWholeFile(twin);
    // Guards the case: a change that left the placeholder's bytes in place would prove nothing.
    ASSERT_NE(changed, placeholder) << change.what;
    // Only the untouched marked file is deleted.
    EXPECT_EQ(DeletePlaceholderFiles(archive, marking, 1800000000),
              std::vector<std::string>{marked})
        << change.what;
    EXPECT_FALSE(std::filesystem::exists(marked)) << change.what;
    EXPECT_EQ(ReadWholeFile(twin), changed) << change.what;
    EXPECT_EQ(archive.Find("s%s", "http://127.0.0.1/s1")->outcome, ArchiveOutcome::Placeholder)
        << change.what;
    // The changed file keeps its Saved record.
    EXPECT_EQ(archive.Find("s%s", "http://127.0.0.1/s2")->outcome, ArchiveOutcome::Saved)
        << change.what;
  }
}

} // namespace
} // namespace kestrawl
