#include "support/file_writer.hpp"

#include "fixtures/temp_dir.hpp"
#include "support/sha256.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <utility>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using test::FolderEntries;
using test::ReadWholeFile;
using test::TempDir;

// The outcome of a write attempt: its answer and its error text.
struct Outcome {
  bool ok = false;
  std::string error;
};

// Runs the attempt without the right to override file permissions. As root (where every
// folder is writable) it runs in a child process that has become "nobody".
Outcome WithoutPrivileges(const std::function<Outcome()> &attempt) {
  if (geteuid() != 0) return attempt();
  int channel[2];
  if (pipe(channel) != 0) return {false, "no pipe"};
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    const Outcome outcome = attempt();
    const ssize_t ignored = write(channel[1], outcome.error.data(), outcome.error.size());
    (void)ignored;
    _exit(outcome.ok ? 0 : 1);
  }
  close(channel[1]);
  std::string error;
  char buffer[512];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) error.append(buffer, got);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return {false, "the child failed"};
  return {WEXITSTATUS(status) == 0, error};
}

Outcome WriteContent(const std::string &fileName, const std::string &content) {
  Outcome outcome;
  outcome.ok = WriteFileAtomically(fileName, content, outcome.error);
  return outcome;
}

TEST(AtomicFileWriter, WritesANewFileAndLeavesNothingElse) {
  TempDir dir;
  const std::string name = dir.folder() + "image.jpg";
  std::string error = "untouched";
  ASSERT_TRUE(WriteFileAtomically(name, "abc\0def", error));
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(ReadWholeFile(name), std::string("abc\0def"));
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"image.jpg"});
}

// A partial file keeps exactly its first keepBytes bytes, whatever it held before (or none
// at all), and the new bytes follow them.
struct PartialCase {
  const char *name;
  const char *before; // nullptr: no partial file yet
  int64_t keepBytes;
  const char *after;
};

class AtomicFileWriterPartial : public ::testing::TestWithParam<PartialCase> {};

TEST_P(AtomicFileWriterPartial, KeepsItsFirstBytesAndWritesAfterThem) {
  const PartialCase &c = GetParam();
  TempDir dir;
  const std::string name = dir.folder() + "image.jpg";
  const std::string partial = name + ".part";
  if (c.before != nullptr) {
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(partial, c.before, error)) << error;
  }
  AtomicFileWriter writer(name);
  writer.UsePartialFile(partial, c.keepBytes);
  std::string error;
  ASSERT_TRUE(writer.Open(error)) << error;
  ASSERT_TRUE(writer.Write("XY", 2, error)) << error;
  ASSERT_TRUE(writer.Commit(error)) << error;
  EXPECT_EQ(ReadWholeFile(name), c.after);
  EXPECT_EQ(writer.ContentSha256(), Sha256Hex(c.after));
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"image.jpg"});
}

INSTANTIATE_TEST_SUITE_P(Cases, AtomicFileWriterPartial,
                         ::testing::Values(PartialCase{"New", nullptr, 0, "XY"},
                                           PartialCase{"EmptyKept", "", 0, "XY"},
                                           PartialCase{"LongerCutToNothing", "abcdef", 0, "XY"},
                                           PartialCase{"LongerCutToKept", "abcdef", 3, "abcXY"},
                                           PartialCase{"AllKept", "abc", 3, "abcXY"}),
                         [](const auto &param) { return std::string(param.param.name); });

// Without hashing, the file comes out the same, a continued partial file too, and the digest
// is empty rather than that of some of the bytes.
TEST(AtomicFileWriter, WithoutHashingTheFileIsWholeAndTheDigestEmpty) {
  for (const int64_t keepBytes : {int64_t{0}, int64_t{3}}) {
    TempDir dir;
    const std::string name = dir.folder() + "image.jpg";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(name + ".part", "abcdef", error)) << error;
    AtomicFileWriter writer(name);
    if (keepBytes > 0) writer.UsePartialFile(name + ".part", keepBytes);
    writer.SkipHashing();
    ASSERT_TRUE(writer.Open(error)) << error;
    ASSERT_TRUE(writer.Write("XY", 2, error)) << error;
    ASSERT_TRUE(writer.Commit(error)) << error;
    EXPECT_EQ(ReadWholeFile(name), keepBytes > 0 ? "abcXY" : "XY") << keepBytes;
    EXPECT_EQ(writer.ContentSha256(), "") << keepBytes;
  }
}

// What was read by a process or thread, by its io file in /proc (rchar: from files, pipes and
// sockets alike).
int64_t BytesRead(const char *ioFile) {
  std::ifstream io(ioFile);
  std::string key;
  int64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  ADD_FAILURE() << "no rchar in " << ioFile;
  return 0;
}

// What the threads of this process other than the calling one have read so far, those that
// have ended included; give or take the few bytes of the calling thread's own looking.
int64_t BytesReadByOtherThreads() {
  const int64_t own = BytesRead("/proc/thread-self/io");
  return BytesRead("/proc/self/io") - own;
}

// The kept bytes of a large partial file are hashed on the writer's own thread. A stop asked
// for just after Open (a 200 answer to a resumed request, an abort) ends that thread within
// a batch, so that the window's thread, which asks for it, does not wait for the whole kept
// part to be read back; what the stop leaves is as before.
TEST(AtomicFileWriter, AStopJustAfterOpenDoesNotReadTheWholeKeptPart) {
  constexpr int64_t kKept = int64_t{1} << 30;
  enum class Stop { Discard, Keep, StartAgain, Destroy };
  for (const auto &[what, stop] :
       {std::pair{"Discard", Stop::Discard}, std::pair{"Keep", Stop::Keep},
        std::pair{"StartAgain", Stop::StartAgain}, std::pair{"destroyed", Stop::Destroy}}) {
    SCOPED_TRACE(what);
    TempDir dir;
    const std::string name = dir.folder() + "video.mp4";
    const std::string partial = name + ".part";
    // Sparse: it costs the disk nothing, but reads back as long as any other file.
    dir.write("video.mp4.part");
    fs::resize_file(partial, static_cast<uintmax_t>(kKept));
    auto writer = std::make_unique<AtomicFileWriter>(name);
    writer->UsePartialFile(partial, kKept);
    std::string error;
    const int64_t readBefore = BytesReadByOtherThreads();
    ASSERT_TRUE(writer->Open(error)) << error;
    // The stop comes once the writer's thread has begun to read: a stop before that cannot
    // come too late.
    while (BytesReadByOtherThreads() - readBefore < 65536) std::this_thread::yield();
    switch (stop) {
    case Stop::Discard:
      writer->Discard();
      break;
    case Stop::Keep:
      writer->Keep();
      break;
    case Stop::StartAgain:
      ASSERT_TRUE(writer->StartAgain(error)) << error;
      break;
    case Stop::Destroy:
      writer.reset();
      break;
    }
    EXPECT_LT(BytesReadByOtherThreads() - readBefore, kKept / 4);
    if (stop == Stop::StartAgain) {
      ASSERT_TRUE(writer->Write("XY", 2, error)) << error;
      ASSERT_TRUE(writer->Commit(error)) << error;
      EXPECT_EQ(ReadWholeFile(name), "XY");
      EXPECT_EQ(writer->ContentSha256(), Sha256Hex("XY"));
      EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"video.mp4"});
    } else if (stop == Stop::Keep) {
      EXPECT_EQ(fs::file_size(partial), static_cast<uintmax_t>(kKept));
    } else {
      EXPECT_TRUE(FolderEntries(dir.path()).empty());
    }
  }
}

TEST(AtomicFileWriter, ReplacesAnExistingFileKeepingItsPermissions) {
  TempDir dir;
  const std::string name = dir.write("image.jpg", "an older and longer content");
  fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(name, "new", error)) << error;
  EXPECT_EQ(ReadWholeFile(name), "new");
  EXPECT_EQ(fs::status(name).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"image.jpg"});
}

TEST(AtomicFileWriter, ANewFileGetsTheUsualPermissions) {
  TempDir dir;
  const std::string name = dir.folder() + "image.jpg";
  const mode_t mask = umask(022);
  std::string error;
  const bool ok = WriteFileAtomically(name, "x", error);
  umask(mask);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(fs::status(name).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

// A link planted under the file's name (in a shared or synced folder) must not carry the
// download to its target: the link itself is replaced, whatever it points to.
TEST(AtomicFileWriter, ReplacesASymbolicLinkAndNeverWritesThroughIt) {
  TempDir dir;
  TempDir elsewhere;
  const std::string outside = elsewhere.write("victim.txt", "must stay");
  fs::create_directory(elsewhere.path() / "folder");
  const struct {
    const char *what;
    std::string target;
  } cases[] = {{"a file", outside},
               {"a missing file", elsewhere.folder() + "missing.txt"},
               {"a folder", elsewhere.folder() + "folder"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string link = dir.folder() + "link.jpg";
    fs::remove(link);
    fs::create_symlink(c.target, link);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(link, "new", error)) << error;
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(ReadWholeFile(link), "new");
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"link.jpg"});
  }
  EXPECT_EQ(ReadWholeFile(outside), "must stay");
  EXPECT_FALSE(fs::exists(elsewhere.folder() + "missing.txt"));
  EXPECT_TRUE(fs::is_empty(elsewhere.path() / "folder"));
}

TEST(AtomicFileWriter, AReplacedFileKeepsItsModeButNeverSetIdOrStickyBits) {
  TempDir dir;
  const mode_t mask = umask(022);
  for (const mode_t mode : {04755, 02750, 01644, 06777, 0600}) {
    SCOPED_TRACE(mode);
    const std::string name = dir.write("tool", "old");
    ASSERT_EQ(chmod(name.c_str(), mode), 0);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(name, "new", error)) << error;
    struct stat info {};
    ASSERT_EQ(stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode & 0777);
  }
  umask(mask);
}

TEST(AtomicFileWriter, NothingShowsUnderTheNameBeforeTheCommit) {
  TempDir dir;
  const std::string name = dir.write("image.jpg", "old");
  {
    AtomicFileWriter writer(name);
    std::string error;
    ASSERT_TRUE(writer.Open(error)) << error;
    ASSERT_TRUE(writer.Write("partial", 7, error)) << error;
    EXPECT_EQ(ReadWholeFile(name), "old");
    EXPECT_EQ(FolderEntries(dir.path()).size(), 2u) << "the temporary file is in the folder";
  }
  // Dropped without a commit: the old file stands and the temporary file is gone.
  EXPECT_EQ(ReadWholeFile(name), "old");
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"image.jpg"});
}

TEST(AtomicFileWriter, StepsAfterAFailureFail) {
  TempDir dir;
  AtomicFileWriter writer(dir.folder() + "missing/image.jpg");
  std::string error;
  EXPECT_FALSE(writer.Open(error));
  EXPECT_FALSE(writer.Write("x", 1, error));
  EXPECT_FALSE(writer.Commit(error));
  EXPECT_FALSE(fs::exists(dir.folder() + "missing"));
}

// A failure that the destination meets, with the message it must give.
struct FailureCase {
  const char *what;
  // Prepares the folder and gives the destination name.
  std::function<std::string(const TempDir &)> prepare;
  const char *message; // %s stands for the destination name
  bool unprivileged;
};

void PrintTo(const FailureCase &c, std::ostream *os) {
  *os << c.what;
}

class AtomicFileWriterFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AtomicFileWriterFailure, LeavesTheFolderAsItWasWithTheMessage) {
  const FailureCase &c = GetParam();
  TempDir dir;
  const std::string name = c.prepare(dir);
  std::vector<std::string> before = FolderEntries(dir.path());
  const std::string oldContent = fs::is_regular_file(name) ? ReadWholeFile(name) : "";

  const Outcome outcome = c.unprivileged
                              ? WithoutPrivileges([&] { return WriteContent(name, "new"); })
                              : WriteContent(name, "new");
  EXPECT_FALSE(outcome.ok);
  std::string expected = c.message;
  expected.replace(expected.find("%s"), 2, name);
  EXPECT_EQ(outcome.error, expected);
  EXPECT_EQ(FolderEntries(dir.path()), before);
  if (fs::is_regular_file(name)) {
    EXPECT_EQ(ReadWholeFile(name), oldContent);
  }
}

// Lets "nobody" into the test folder (made by root with owner-only access).
void OpenToOthers(const TempDir &dir) {
  fs::permissions(dir.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicFileWriterFailure,
    ::testing::Values(
        FailureCase{"missing folder",
                    [](const TempDir &dir) { return dir.folder() + "missing/image.jpg"; },
                    "Cannot create file \"%s\". No such file or directory", false},
        FailureCase{"destination is a folder",
                    [](const TempDir &dir) {
                      fs::create_directory(dir.path() / "image.jpg");
                      return dir.folder() + "image.jpg";
                    },
                    "Cannot create file \"%s\". Is a directory", false},
        FailureCase{"name ends with a slash", [](const TempDir &dir) { return dir.folder(); },
                    "Cannot create file \"%s\". Is a directory", false},
        FailureCase{"empty name", [](const TempDir &) { return std::string(); },
                    "Cannot create file \"%s\". No such file or directory", false},
        FailureCase{"read-only folder",
                    [](const TempDir &dir) {
                      OpenToOthers(dir);
                      fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::remove);
                      return dir.folder() + "image.jpg";
                    },
                    "Cannot create file \"%s\". Permission denied", true},
        FailureCase{"read-only file in a writable folder",
                    [](const TempDir &dir) {
                      OpenToOthers(dir);
                      const std::string name = dir.write("image.jpg", "keep me");
                      fs::permissions(dir.path(), fs::perms::all);
                      fs::permissions(name, fs::perms::owner_read | fs::perms::others_read);
                      return name;
                    },
                    "Cannot create file \"%s\". Permission denied", true}));

// The file-size limit makes a write fail part-way, as a full disk does.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limited = old_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST(AtomicFileWriter, AWriteFailingPartWayKeepsTheOldFile) {
  TempDir dir;
  const std::string name = dir.write("image.jpg", "the old content");
  std::string error;
  bool ok = false;
  {
    FileSizeLimit limit(1000);
    ok = WriteFileAtomically(name, std::string(5000, 'x'), error);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "Cannot write file \"" + name + "\". File too large");
  EXPECT_EQ(ReadWholeFile(name), "the old content");
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"image.jpg"});
}

} // namespace
} // namespace kestrawl
