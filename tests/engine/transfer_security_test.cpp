// What an address, a server or the file system cannot make the program do: write outside the
// destination folder, trust a certificate nobody vouches for, keep cookies on disk, or damage
// other files with a name the file system refuses.

#include "engine/back_ends.hpp"
#include "engine/curl_transfers.hpp"
#include "engine/file_naming.hpp"
#include "engine/url_template.hpp"

#include "fixtures/temp_dir.hpp"
#include "fixtures/test_server.hpp"
#include "platform/core/qt_event_loop.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;
using test::TempDir;
using test::TestServer;

// Every regular file below the folder, by its path relative to the folder, with its content.
std::map<std::string, std::string> FilesBelow(const fs::path &folder) {
  std::map<std::string, std::string> files;
  for (const auto &entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), folder).string()] = ReadWholeFile(entry.path());
    }
  }
  return files;
}

// True when the name, as the system reads it (up to a NUL byte) and normalised, is an entry
// directly inside the folder, or the folder itself (a name without a file part).
bool StaysInFolder(const std::string &name, const fs::path &folder) {
  const fs::path normal = fs::path(name.substr(0, name.find('\0'))).lexically_normal();
  const fs::path home = folder.lexically_normal();
  if (normal == home || normal == home / "") return true;
  const std::string file = normal.filename().string();
  return normal.parent_path() == home && !file.empty() && file != "." && file != "..";
}

std::string Printable(const std::string &text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\0') {
      shown += "\\0";
    } else {
      shown += c;
    }
  }
  return shown;
}

// An address of a URL-list item and the name it must get in the folder.
struct AddressCase {
  const char *what;
  std::string address;
  std::string prefix;
  std::string name; // relative to the folder
};

void PrintTo(const AddressCase &c, std::ostream *os) {
  *os << c.what << ": '" << Printable(c.address) << "'";
}

class NameFromAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(NameFromAddress, StaysDirectlyInsideTheFolder) {
  const AddressCase &c = GetParam();
  const TempDir dir;
  const std::string name = BuildListFileName(dir.path().string(), c.prefix, c.address);
  EXPECT_EQ(Printable(name), Printable(dir.folder() + c.name));
  EXPECT_EQ(name.find('\0'), std::string::npos);
  EXPECT_TRUE(StaysInFolder(name, dir.path())) << Printable(name);

  // A numeric item takes its extension from the same address; it must stay inside too.
  SequenceNameSettings settings;
  settings.destFolder = dir.path().string();
  settings.filePrefix = c.prefix;
  settings.chk1 = true;
  const std::string extension = ExtractURLExtension(c.address);
  EXPECT_EQ(extension.find_first_of(std::string("/\\:\0", 4)), std::string::npos)
      << Printable(extension);
  const std::string sequenceName = BuildSequenceFileName(settings, 1, 0, extension);
  EXPECT_TRUE(StaysInFolder(sequenceName, dir.path())) << Printable(sequenceName);
  EXPECT_EQ(sequenceName.find('\0'), std::string::npos) << Printable(sequenceName);
}

const std::string kLongPart(300, 'n');

INSTANTIATE_TEST_SUITE_P(
    Addresses, NameFromAddress,
    ::testing::Values(
        AddressCase{"dot-dot segments", "http://h/a/../../x.png", "P_", "P_x.png"},
        AddressCase{"a last part of ..", "http://h/a/..", "P_", "P_"},
        AddressCase{"a last part of .. without prefix", "http://h/a/..", "", ""},
        AddressCase{"percent-encoded slashes stay text", "http://h/a%2F..%2F..%2Fetc%2Fpasswd",
                    "P_", "P_a%2F..%2F..%2Fetc%2Fpasswd"},
        AddressCase{"percent-encoded dots stay text", "http://h/%2e%2e", "", "%2e%2e"},
        AddressCase{"backslashes", "http://h/a\\..\\..\\x.png", "P_", "P_x.png"},
        AddressCase{"a backslash before ..", "http://h/x\\..", "", ""},
        AddressCase{"a colon before ..", "http://h/file:..", "", ""},
        AddressCase{"a drive and backslashes", "C:\\Windows\\..\\x.ini", "P_", "P_x.ini"},
        AddressCase{"slashes in the query", "http://h/get?u=../../x", "P_", "P_x"},
        AddressCase{"a NUL byte after ..", std::string("http://h/..\0", 12), "", ""},
        AddressCase{"dot, NUL byte, dot", std::string("http://h/.\0.", 12), "", ""},
        AddressCase{"a NUL byte before the extension", std::string("http://h/a\0.jpg", 15), "P_",
                    "P_a.jpg"},
        AddressCase{"a NUL byte and a slash", std::string("http://h/a.jpg\0/../../x", 23), "P_",
                    "P_x"},
        AddressCase{"a very long last part", "http://h/" + kLongPart + ".jpg", "P_",
                    "P_" + kLongPart + ".jpg"},
        AddressCase{"an address ending in a slash", "http://h/dir/", "P_", "P_"}));

// An address with a NUL byte after its last dot gives no extension: the name would end at the
// NUL for the system, but not for the program.
TEST(NameFromAddress, ANulByteEndsNoExtension) {
  EXPECT_EQ(ExtractURLExtension(std::string("http://h/a.sh\0", 14)), "");
  EXPECT_EQ(ExtractURLExtension(std::string("http://h/a.j\0pg", 15)), "");
  EXPECT_EQ(ExtractURLExtension(std::string("http://h/a\0.jpg", 15)), ".jpg");
}

// An empty value text between the prefix "." and the extension ".", or the prefix ".." with an
// address ending in "/", would make ".." of the file part: the folder above.
TEST(NameFromAddress, NoNameIsTheFolderAbove) {
  const TempDir dir;
  SequenceNameSettings settings;
  settings.destFolder = dir.path().string();
  settings.filePrefix = ".";
  settings.alphabet = atLowerAlpha;
  settings.digitCount1 = 0; // a digit count typed as 0
  settings.chk1 = true;
  EXPECT_EQ(BuildSequenceFileName(settings, 0, 0, ExtractURLExtension("http://h/x.")), "");
  settings.destFolder.clear();
  EXPECT_EQ(BuildSequenceFileName(settings, 0, 0, "."), "");
  EXPECT_EQ(BuildListFileName(dir.path().string(), "..", "http://h/dir/"), "");
  EXPECT_EQ(BuildListFileName(dir.path().string(), ".", "http://h/a/."), dir.folder() + ".");
}

// Downloads through the real client, with names made from hostile addresses, land in the
// destination folder and nowhere else.
TEST(NameFromAddress, DownloadsLandOnlyInTheDestinationFolder) {
  TestServer server([](httplib::Server &s) {
    s.Get(R"(/any/[\s\S]*)", [](const httplib::Request &, httplib::Response &res) {
      res.set_content("payload", "application/octet-stream");
    });
  });
  const TempDir dir;
  const fs::path dest = dir.path() / "dest";
  fs::create_directory(dest);
  QtEventLoop loop;
  CurlTransferService client{loop};
  int written = 0;
  for (const std::string &part :
       {std::string("x%2F..%2F..%2Fescaped.bin"), std::string("..\\..\\escaped.bin"),
        std::string("a:..:escaped.bin"), std::string("..%00"), std::string("a b\\..")}) {
    SCOPED_TRACE(part);
    const std::string address = server.url("/any/" + part);
    const std::string name = BuildListFileName(dest.string(), "", address);
    std::string error;
    if (DownloadViaHTTP(client, address, name, error)) ++written;
  }
  EXPECT_EQ(written, 4); // "a b\.." names the folder itself and cannot be written
  const std::map<std::string, std::string> files = FilesBelow(dir.path());
  EXPECT_EQ(files.size(), 4u);
  for (const auto &[relative, content] : files) {
    EXPECT_EQ(fs::path(relative).parent_path(), fs::path("dest")) << relative;
    EXPECT_EQ(content, "payload");
  }
}

// A name the file system refuses: the item fails with the file system's message, and every
// other file, the one the name would have replaced included, is as it was.
TEST(NameTooLong, FailsCleanlyWithoutTouchingOtherFiles) {
  TestServer server([](httplib::Server &s) {
    s.Get(R"(/any/[\s\S]*)", [](const httplib::Request &, httplib::Response &res) {
      res.set_content("payload", "application/octet-stream");
    });
  });
  const TempDir dir;
  dir.write("keep.bin", "old content");
  dir.write(std::string(255, 'n'), "longest allowed");
  QtEventLoop loop;
  CurlTransferService client{loop};

  SequenceNameSettings settings;
  settings.destFolder = dir.path().string();
  settings.filePrefix = "P_";
  settings.chk1 = true;
  const std::string longExtension = "." + std::string(300, 'e');
  const std::vector<std::pair<std::string, std::string>> items = {
      // a URL-list item whose last part is over 255 bytes
      {server.url("/any/" + std::string(256, 'n')),
       BuildListFileName(dir.path().string(), "", server.url("/any/" + std::string(256, 'n')))},
      {server.url("/any/" + std::string(1000, 'n')),
       BuildListFileName(dir.path().string(), "", server.url("/any/" + std::string(1000, 'n')))},
      // a numeric item whose extension makes the name too long
      {server.url("/any/f" + longExtension),
       BuildSequenceFileName(settings, 1, 0, ExtractURLExtension("/any/f" + longExtension))}};
  for (const auto &[address, name] : items) {
    SCOPED_TRACE(name.size());
    ASSERT_TRUE(name.starts_with(dir.folder())) << name;
    std::string error;
    EXPECT_FALSE(DownloadViaHTTP(client, address, name, error));
    EXPECT_EQ(error, "Cannot create file \"" + name + "\". File name too long");
  }
  EXPECT_EQ(server.RequestCount(), items.size());
  EXPECT_EQ(FilesBelow(dir.path()),
            (std::map<std::string, std::string>{{"keep.bin", "old content"},
                                                {std::string(255, 'n'), "longest allowed"}}));
}

TEST(HttpsByDefault, AnUntrustedCertificateFailsAndKeepsTheFile) {
  TestServer server({}, true);
  const TempDir dir;
  const std::string existing = dir.write("f.bin", "keep me");
  const std::string fresh = dir.folder() + "g.bin";
  QtEventLoop loop;
  CurlTransferService client{loop};
  // Each attempt is refused again: nothing is learnt from the first one.
  for (const std::string &name : {existing, fresh, existing}) {
    std::string error;
    EXPECT_FALSE(DownloadViaHTTP(client, server.url("/files/10"), name, error));
    EXPECT_EQ(error, "SSL certificate problem: self-signed certificate");
  }
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_EQ(FilesBelow(dir.path()), (std::map<std::string, std::string>{{"f.bin", "keep me"}}));
}

// Points HOME, XDG_CONFIG_HOME and TMPDIR at folders of the test, and the current folder at
// another, for its lifetime; puts everything back afterwards.
class RedirectedHome {
public:
  explicit RedirectedHome(const TempDir &dir)
      : home_(dir.path() / "home"), config_(dir.path() / "config"), temp_(dir.path() / "tmp"),
        current_(dir.path() / "cwd"), oldCurrent_(fs::current_path()) {
    for (const fs::path &p : {home_, config_, temp_, current_}) fs::create_directory(p);
    Set("HOME", home_);
    Set("XDG_CONFIG_HOME", config_);
    Set("TMPDIR", temp_);
    fs::current_path(current_);
  }
  ~RedirectedHome() {
    fs::current_path(oldCurrent_);
    for (const auto &[name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  RedirectedHome(const RedirectedHome &) = delete;
  RedirectedHome &operator=(const RedirectedHome &) = delete;

private:
  void Set(const std::string &name, const fs::path &value) {
    const char *old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }

  fs::path home_, config_, temp_, current_, oldCurrent_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The files in the folder (recursively) changed since the moment, that hold the text.
std::vector<std::string> RecentFilesHolding(const fs::path &folder, fs::file_time_type since,
                                            const std::string &text) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(
           folder, fs::directory_options::skip_permission_denied, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    std::error_code ignored;
    if (!it->is_regular_file(ignored) || it->file_size(ignored) > (1u << 20)) continue;
    if (it->last_write_time(ignored) < since) continue;
    if (ReadWholeFile(it->path()).find(text) != std::string::npos) {
      found.push_back(it->path().string());
    }
  }
  return found;
}

TEST(CookiesInMemoryOnly, AreSentBackAndNeverWritten) {
  // A value of this run alone, so that no other file can hold it by chance.
  std::random_device random;
  const std::string value =
      "kestrawl-cookie-" + std::to_string(random()) + std::to_string(random());
  TestServer server([&value](httplib::Server &s) {
    s.Get("/probe/set", [&value](const httplib::Request &, httplib::Response &res) {
      res.set_header("Set-Cookie", "probe=" + value + "; Path=/; Max-Age=86400; HttpOnly");
      res.set_content("set", "text/plain");
    });
    s.Get("/probe/echo", [](const httplib::Request &req, httplib::Response &res) {
      res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
  });
  const TempDir dir;
  const fs::path realTemp = fs::temp_directory_path();
  const auto start = fs::file_time_type::clock::now() - std::chrono::seconds(2);
  {
    RedirectedHome redirected(dir);
    {
      QtEventLoop loop;
      CurlTransferService client{loop};
      std::string error;
      ASSERT_TRUE(DownloadViaHTTP(client, server.url("/probe/set"), dir.folder() + "set", error))
          << error;
      ASSERT_TRUE(DownloadViaHTTP(client, server.url("/probe/echo"), dir.folder() + "echo", error))
          << error;
    } // a cookie jar would be written when the client goes
    EXPECT_EQ(ReadWholeFile(dir.folder() + "echo"), "probe=" + value);
    fs::remove(dir.folder() + "echo");
  }
  EXPECT_EQ(RecentFilesHolding(dir.path(), start, value), std::vector<std::string>{});
  EXPECT_EQ(RecentFilesHolding(realTemp, start, value), std::vector<std::string>{});
  EXPECT_EQ(RecentFilesHolding(fs::current_path(), start, value), std::vector<std::string>{});
}

} // namespace
} // namespace kestrawl
