// --from-settings: kestrawl-cli starts from the values the Kestrawl window keeps in its
// settings store, written here as the window writes them, and the options given on the
// command line win over them.

#include "cli/cli_process.hpp"
#include "cli/stored_settings.hpp"
#include "fixtures/temp_dir.hpp"
#include "fixtures/test_server.hpp"
#include "platform/core/registry.hpp"
#include "platform/core/settings_values.hpp"

#include <QSettings>
#include <QSize>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace kestrawl::test {
namespace {

namespace fs = std::filesystem;

// The window's program file, whose key the command line reads.
const std::string kWindowProgram = "kestrawl";

// Collects the bare names of the entries directly inside the folder, without descending into
// subfolders, so a test can compare the whole set at once; fs::directory_iterator throws if the
// folder does not exist.
std::set<std::string> FilesIn(const fs::path &folder) {
  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class CliSettingsTest : public ::testing::Test {
protected:
  // Removing the store before and after each test means every test starts with no kept settings
  // and leaves none behind; NoStoreIsAnError depends on that.
  void SetUp() override { RemoveStore(); }
  void TearDown() override { RemoveStore(); }

  // The path of the file behind the window's settings key, used both to delete it and in the
  // expected error text.
  static std::string StoreFile() { return TRegistry::KeyFileName(SettingsKeyFor(kWindowProgram)); }
  static void RemoveStore() {
    // The error_code overload keeps a missing file from throwing, so removing a store that was
    // never written is not a failure.
    std::error_code ignored;
    fs::remove(StoreFile(), ignored);
  }

  // Writes the values with the window's own routines: every value a string.
  static void Store(const std::map<std::string, std::string> &texts,
                    const std::map<std::string, int32_t> &integers,
                    const std::map<std::string, bool> &booleans) {
    // A failed ASSERT_TRUE here returns only from Store, because gtest's fatal assertions leave
    // just the current function.
    TRegistry registry(TRegAccess::KEY_ALL_ACCESS);
    ASSERT_TRUE(registry.OpenKey(SettingsKeyFor(kWindowProgram), true));
    for (const auto &[name, value] : texts) registry.WriteString(name, value);
    // Integers and booleans pass through the window's writers, which store them as text;
    // AValueThatIsNotTextIsNamed shows that a typed value is refused.
    for (const auto &[name, value] : integers) WriteRegInt(registry, name, value);
    for (const auto &[name, value] : booleans) WriteRegBool(registry, name, value);
    registry.CloseKey();
  }

  void StoreASeries() {
    // Start1 20 to Finish1 22 with Digits1 3 turns %s into 020, 021 and 022, saved as Pic_020 and
    // so on in "stored"; the checks expect this folder to equal dir_.path() / "stored".
    Store({{"WebSite", server_.url("/files/%s")},
           {"DestFolder", dir_.folder() + "stored"},
           {"FilePrefix", "Pic_"}},
          {{"Start1", 20}, {"Finish1", 22}, {"Digits1", 3}, {"AlphaType", 0}},
          {{"ConciseLog", true}, {"HasPriority2", true}, {"UseIE", false}, {"AutoAbort", false}});
  }

  // Runs the program from the temporary folder, so a relative --dir such as "mine" lands inside
  // it.
  CliResult Run(std::vector<std::string> arguments) const {
    return RunCli(CliLaunch(std::move(arguments)).In(dir_.folder()));
  }

  TestServer server_;
  TempDir dir_;
};

TEST_F(CliSettingsTest, TakesTheSeriesTheWindowKept) {
  StoreASeries();
  const CliResult result = Run({"--from-settings"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // One "ok:" line per number of the stored series, in order, padded to the stored three digits.
  EXPECT_EQ(result.OutLines(), (std::vector<std::string>{"ok: " + server_.url("/files/020"),
                                                         "ok: " + server_.url("/files/021"),
                                                         "ok: " + server_.url("/files/022")}));
  EXPECT_EQ(FilesIn(dir_.path() / "stored"),
            (std::set<std::string>{"Pic_020", "Pic_021", "Pic_022"}));
  // Checking one file's bytes shows that the body itself reached the stored folder, not just a
  // file name.
  EXPECT_EQ(ReadWholeFile(dir_.path() / "stored" / "Pic_021"), TestServer::FileContent(21));
}

TEST_F(CliSettingsTest, OptionsOnTheCommandLineWin) {
  StoreASeries();
  // --to 20 with the stored start of 20 leaves one number; --digits 1 does not cut 20 short, so
  // the file is Mine_20.
  const CliResult result =
      Run({"--from-settings", "--to", "20", "--prefix", "Mine_", "--dir", "mine", "--digits", "1"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.OutLines(), (std::vector<std::string>{"ok: " + server_.url("/files/20")}));
  EXPECT_EQ(FilesIn(dir_.path() / "mine"), (std::set<std::string>{"Mine_20"}));
  // Because --dir wins, the stored folder is never created.
  EXPECT_FALSE(fs::exists(dir_.path() / "stored"));
  // A template on the command line stands in place of the stored one; the stored digits stay.
  const CliResult other = Run({"--from-settings", "--to", "20", server_.url("/files/1%s")});
  // The stored three digits still pad 20 to 020, which the command-line template "1%s" makes 1020.
  EXPECT_EQ(other.OutLines(), (std::vector<std::string>{"ok: " + server_.url("/files/1020")}));
}

TEST_F(CliSettingsTest, TakesTheRequestHeadersTheWindowKeptUnlessTheLineGivesOthers) {
  StoreASeries();
  // This Store adds to what StoreASeries wrote; Finish1 20 narrows the series to the single number
  // 20, so LastRequest is the only request made.
  Store({{"UserAgent", ""},
         {"Referer", "https://kept.example/"},
         {"ExtraHeaders", "X-Kept: 1\r\nX-Also: 2"}},
        {{"Finish1", 20}}, {});
  EXPECT_EQ(Run({"--from-settings"}).exitCode, 0);
  RecordedRequest request = server_.LastRequest();
  EXPECT_FALSE(request.HasHeader("User-Agent")) << "kept empty: none is sent";
  EXPECT_EQ(request.Header("Referer"), "https://kept.example/");
  EXPECT_EQ(request.Header("X-Kept"), "1");
  EXPECT_EQ(request.Header("X-Also"), "2");

  // --header replaces every kept extra header, while the kept Referer, which the line does not
  // give, stays.
  EXPECT_EQ(Run({"--from-settings", "--user-agent", "Mine", "--header", "X-Mine: 3"}).exitCode, 0);
  request = server_.LastRequest();
  EXPECT_EQ(request.Header("User-Agent"), "Mine");
  EXPECT_EQ(request.Header("Referer"), "https://kept.example/");
  EXPECT_EQ(request.Header("X-Mine"), "3");
  EXPECT_FALSE(request.HasHeader("X-Kept")) << "the line's headers take the place of the kept ones";
}

TEST_F(CliSettingsTest, WithoutTheOptionTheStoreIsNotRead) {
  StoreASeries();
  // --test without --from-settings prints the planned download instead of making it, showing that
  // none of the stored values (Pic_, "stored", the concise log) were used.
  const CliResult result = Run({"--test", "--from", "0", "--to", "0", server_.url("/files/%s")});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The design values: prefix "File_", one digit, the long log, the current folder.
  EXPECT_EQ(result.OutLines(),
            (std::vector<std::string>{"", "Downloading: " + server_.url("/files/0"),
                                      "To: " + dir_.folder() + "File_0"}));
}

TEST_F(CliSettingsTest, TheAbortQuestionIsLoggedAndAnsweredYes) {
  // The window's load takes "AutoAbort" as ticked and 30 as the count when they are missing;
  // the count is stored here at the lowest the window allows.
  Store({{"WebSite", server_.url("/status/404?n=%s")}},
        {{"Start1", 1}, {"Finish1", 9}, {"AbortCount", 5}}, {});
  // Nine numbers are stored and each gets a 404; after the fifth error in a row the question is
  // answered Yes, so the run ends with exit code 4 and only five requests.
  const CliResult result = Run({"--from-settings"});
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_TRUE(
      result.err.starts_with("kestrawl-cli: 5 consecutive errors encountered - Abort? Yes\n"))
      << result.err;
  EXPECT_EQ(server_.RequestCount(), 5u);
}

TEST_F(CliSettingsTest, NoStoreIsAnError) {
  // SetUp removed the store, so the option finds nothing, and this usage error exits with 2.
  const CliResult result = Run({"--from-settings"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err,
            "kestrawl-cli: --from-settings: the Kestrawl window has kept no settings in " +
                StoreFile() + "\nTry 'kestrawl-cli --help'.\n");
}

TEST_F(CliSettingsTest, AValueThatIsNotTextIsNamed) {
  StoreASeries();
  {
    // What another tool might leave: a typed value, which the window refuses too.
    QSettings settings(QString::fromStdString(StoreFile()), QSettings::IniFormat);
    // QSettings writes a typed value into the same INI file; the enclosing block ends before Run,
    // and QSettings writes its changes out when it is destroyed.
    settings.setValue(QStringLiteral("Finish1"), QSize(1, 2));
  }
  const CliResult result = Run({"--from-settings"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "kestrawl-cli: --from-settings: Invalid data type for 'Finish1'\n"
                        "Try 'kestrawl-cli --help'.\n");
  // The bad value stops the run before anything is logged.
  EXPECT_EQ(result.out, "");
}

TEST_F(CliSettingsTest, TheCommandLineWritesNothingToTheStore) {
  StoreASeries();
  // A byte-for-byte copy taken before the run; the comparison below proves the run left the store
  // untouched.
  const std::string before = ReadWholeFile(StoreFile());
  const CliResult result = Run({"--from-settings", "--from", "7", "--to", "7"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // --from 7 --to 7 with the stored three digits gives the single file Pic_007.
  EXPECT_EQ(FilesIn(dir_.path() / "stored"), (std::set<std::string>{"Pic_007"}));
  EXPECT_EQ(ReadWholeFile(StoreFile()), before);
}

} // namespace
} // namespace kestrawl::test
