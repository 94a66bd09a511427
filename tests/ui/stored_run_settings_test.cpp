// The command line reads the window's settings store as the window itself keeps and loads it:
// the values a save writes come back as the controls held them, and a store with values
// missing or out of bounds reads as the window's load takes it.

#include "cli/stored_settings.hpp"
#include "ui/main_window_fixture.hpp"

#include <QCheckBox>
#include <QComboBox>

#include <map>
#include <ostream>
#include <string>

namespace kestrawl::test {
namespace {

using cli::ReadStoredRunSettings;
using cli::StoredRunSettings;

// Inherits MainWindowTest's helpers (ShowWindow, Type, SetValue, Control, WriteSettings,
// ProgramBaseName), so the window under test and the reader below are both reached through the
// same fixture.
class StoredRunSettingsTest : public MainWindowTest {};

// Sets each stored control through the shown window, saves, then reads the store through the
// command-line reader. A negative start, a three-digit count and the concise log check that signs,
// widths and state without its own control come back unchanged.
TEST_F(StoredRunSettingsTest, ReadsWhatTheWindowSaves) {
  ShowWindow();
  Type("edtWebSite", "http://h/%s/x%s.jpg");
  SetValue("spn1Start", -4);
  SetValue("spn1Finish", 17);
  SetValue("spn1DigitCount", 3);
  SetValue("spn2Start", 2);
  SetValue("spn2Finish", 9);
  SetValue("spn2DigitCount", 2);
  Control<QCheckBox>("chk2HasPriority")->setChecked(false);
  Control<QComboBox>("cmbAlphas")->setCurrentIndex(atAllAlphabet);
  Type("edtDestFolder", "/some/folder/");
  Type("edtFilePrefix", "Pre_");
  Control<QCheckBox>("chkUseIE")->setChecked(true);
  Control<QCheckBox>("chkAutoAbort")->setChecked(true);
  SetValue("spnAutoAbort", 77);
  // The concise log has no checkbox of its own, so this double-click is the only way to set it
  // here; the reader must report it as true.
  window_->memInfoDblClick(); // the concise log
  // The read below sees only what this save wrote, so the save has to come after every control is
  // set.
  window_->SaveSettings();

  // An empty optional means nothing could be read; ASSERT_TRUE stops the test there, before any
  // field is dereferenced.
  const std::optional<StoredRunSettings> stored = ReadStoredRunSettings(ProgramBaseName());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->webSite, "http://h/%s/x%s.jpg");
  EXPECT_EQ(stored->start1, -4);
  EXPECT_EQ(stored->finish1, 17);
  EXPECT_EQ(stored->digits1, 3);
  EXPECT_EQ(stored->start2, 2);
  EXPECT_EQ(stored->finish2, 9);
  EXPECT_EQ(stored->digits2, 2);
  EXPECT_FALSE(stored->hasPriority2);
  EXPECT_EQ(stored->alphaType, atAllAlphabet);
  EXPECT_EQ(stored->destFolder, "/some/folder/");
  EXPECT_EQ(stored->filePrefix, "Pre_");
  EXPECT_TRUE(stored->useIE);
  EXPECT_TRUE(stored->autoAbort);
  EXPECT_EQ(stored->abortCount, 77);
  EXPECT_TRUE(stored->conciseLog);
}

// Raw name-to-text pairs written to the store before the window starts. A name left out tests the
// missing-value path, and an empty text tests an empty value.
struct StoreCase {
  std::map<std::string, std::string> values;
};

// Names each parameter in gtest output by its store contents, such as Digits1='45' Digits2='0',
// rather than by raw bytes.
void PrintTo(const StoreCase &c, std::ostream *os) {
  for (const auto &[name, value] : c.values) *os << name << "='" << value << "' ";
}

class StoredAsLoaded : public StoredRunSettingsTest,
                       public ::testing::WithParamInterface<StoreCase> {};

// Writes the raw store first and only then shows the window, so the window's load applies its own
// defaults and bounds. The reader is then compared with what the controls and window getters ended
// up holding, not with fixed numbers.
TEST_P(StoredAsLoaded, GivesTheValuesTheWindowLoads) {
  WriteSettings(GetParam().values);
  ShowWindow();
  const std::optional<StoredRunSettings> stored = ReadStoredRunSettings(ProgramBaseName());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->start1, Value("spn1Start"));
  EXPECT_EQ(stored->finish1, Value("spn1Finish"));
  EXPECT_EQ(stored->digits1, Value("spn1DigitCount"));
  EXPECT_EQ(stored->start2, Value("spn2Start"));
  EXPECT_EQ(stored->finish2, Value("spn2Finish"));
  EXPECT_EQ(stored->digits2, Value("spn2DigitCount"));
  EXPECT_EQ(stored->hasPriority2, Checked("chk2HasPriority"));
  EXPECT_EQ(stored->alphaType, Control<QComboBox>("cmbAlphas")->currentIndex());
  EXPECT_EQ(stored->useIE, Checked("chkUseIE"));
  EXPECT_EQ(stored->autoAbort, Checked("chkAutoAbort"));
  EXPECT_EQ(stored->abortCount, Value("spnAutoAbort"));
  EXPECT_EQ(stored->conciseLog, window_->ConciseLog());
  EXPECT_EQ(stored->connections, window_->Connections());
  EXPECT_EQ(stored->skipExisting, window_->SkipExisting());
  EXPECT_EQ(stored->delay, window_->DelayRange());
  EXPECT_EQ(stored->retryBusy, window_->RetryBusy());
  EXPECT_EQ(stored->rejectPages, window_->RejectPages());
  EXPECT_EQ(stored->autoAbortQuiet, window_->AutoAbortQuiet());
  const RequestHeaderSettings headers = window_->RequestHeaderValues();
  EXPECT_EQ(stored->requestHeaders.userAgent, headers.userAgent);
  EXPECT_EQ(stored->requestHeaders.referer, headers.referer);
  EXPECT_EQ(stored->requestHeaders.extraHeaders, headers.extraHeaders);
  EXPECT_EQ(stored->requestHeaders.cookiesFile, headers.cookiesFile);
  EXPECT_EQ(stored->moreOptions.maxFileSize, window_->MoreOptionValues().maxFileSize);
  // A text the store holds is the one the window shows.
  for (const auto &[name, edit] :
       {std::pair{"WebSite", "edtWebSite"}, std::pair{"DestFolder", "edtDestFolder"},
        std::pair{"FilePrefix", "edtFilePrefix"}}) {
    // A text field is compared only when the case gives a non-empty value for it; a missing or
    // empty one is skipped.
    const auto given = GetParam().values.find(name);
    if (given == GetParam().values.end() || given->second.empty()) continue;
    // Picks the reader's field for the store name. Any name other than WebSite and DestFolder
    // falls to filePrefix, which is right because the loop lists only these three names.
    const std::string read = name == std::string("WebSite")      ? stored->webSite
                             : name == std::string("DestFolder") ? stored->destFolder
                                                                 : stored->filePrefix;
    EXPECT_EQ(read, Text(edit)) << name;
  }
}

// The cases feed texts the window's load must bound or reject: digit counts too large and zero, an
// abort count too small and too large, non-numbers and empty numbers, yes/no words in other
// spellings, two alphabet indices, delays as single values and as ranges in either order, and
// sizes with a suffix or negative. The expected results come from the window, so no case states
// its own answer.
INSTANTIATE_TEST_SUITE_P(
    Stores, StoredAsLoaded,
    ::testing::Values(
        // Everything missing: the load's own defaults (digits 4, abort ticked at 30).
        StoreCase{{{"Unrelated", "x"}}},
        // Out of the boxes' bounds, or not numbers at all.
        StoreCase{{{"Digits1", "45"}, {"Digits2", "0"}, {"AbortCount", "2"}, {"Start1", "abc"}}},
        StoreCase{{{"AbortCount", "999999"}, {"Finish1", ""}, {"Start2", "-25"}}},
        StoreCase{
            {{"HasPriority2", "no"}, {"UseIE", "-1"}, {"AutoAbort", "1"}, {"ConciseLog", "YES"}}},
        StoreCase{{{"AlphaType", "4"},
                   {"WebSite", "http://h/%s"},
                   {"FilePrefix", "P"},
                   {"DestFolder", "/d/"}}},
        StoreCase{{{"AlphaType", "7"}}},
        StoreCase{{{"Connections", "40"},
                   {"DelayMs", "-3"},
                   {"SkipExisting", "True"},
                   {"RetryBusy", "yes"},
                   {"RejectPages", "maybe"},
                   {"AutoAbortQuiet", "-1"}}},
        StoreCase{{{"Connections", "0"}, {"DelayMs", "99999"}}},
        StoreCase{{{"DelayMs", "500-1500"}}}, StoreCase{{{"DelayMs", "250-99999"}}},
        StoreCase{{{"DelayMs", "1500-500"}}},
        StoreCase{{{"UserAgent", ""},
                   {"Referer", "https://r.example/"},
                   {"ExtraHeaders", "A: 1\r\nB: 2"},
                   {"CookiesFile", "/c.txt"}}},
        StoreCase{{{"MaxFileSize", "20M"}}}, StoreCase{{{"MaxFileSize", "-1"}}}));

} // namespace
} // namespace kestrawl::test
