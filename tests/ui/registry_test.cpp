// TRegistry: the settings key on QSettings, with string values only.

#include "platform/core/registry.hpp"
#include "ui/fault_fixture.hpp"
#include "ui/main_window_fixture.hpp"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sys/stat.h>

namespace kestrawl::test {
namespace {

const std::string kKey = "SOFTWARE\\Drovak\\registry_probe\\";
const std::string kBase = "registry_probe";

class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::error_code ignored;
    std::filesystem::remove(SettingsFile(kBase), ignored);
  }
  void TearDown() override { SetUp(); }
};

TEST_F(RegistryTest, AMissingKeyOpensForReadingOnlyAfterItWasCreated) {
  TRegistry reader(TRegAccess::KEY_READ);
  EXPECT_FALSE(reader.OpenKey(kKey, false));
  EXPECT_FALSE(reader.OpenKey(kKey, true)); // read access creates nothing
  EXPECT_FALSE(std::filesystem::exists(SettingsFile(kBase)));

  TRegistry writer(TRegAccess::KEY_ALL_ACCESS);
  EXPECT_FALSE(writer.OpenKey(kKey, false));
  ASSERT_TRUE(writer.OpenKey(kKey, true));
  EXPECT_TRUE(std::filesystem::exists(SettingsFile(kBase)));
  EXPECT_TRUE(reader.OpenKey(kKey, false));
}

TEST_F(RegistryTest, KeysOutsideTheProgramsFormDoNotOpen) {
  TRegistry registry(TRegAccess::KEY_ALL_ACCESS);
  for (const char *key : {"", "SOFTWARE\\Drovak\\", "Drovak\\x\\y", "SOFTWARE\\a\\b\\c"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(registry.OpenKey(key, true));
  }
  // Letter case of the root part and the final "\" do not matter.
  EXPECT_TRUE(registry.OpenKey("Software\\Drovak\\" + kBase, true));
}

TEST_F(RegistryTest, TextsComeBackExactlyAsWritten) {
  TRegistry writer(TRegAccess::KEY_ALL_ACCESS);
  ASSERT_TRUE(writer.OpenKey(kKey, true));
  const std::vector<std::string> texts = {"",
                                          "plain",
                                          "a, b",
                                          "a,",
                                          "@Variant(\\0)",
                                          "@ByteArray(x)",
                                          " leading and trailing ",
                                          "quote \" and \\ backslash",
                                          "line\nbreak",
                                          "Grüße ünïcödé",
                                          "100%s %%"};
  for (size_t i = 0; i < texts.size(); ++i) writer.WriteString("V" + std::to_string(i), texts[i]);
  writer.CloseKey();

  TRegistry reader(TRegAccess::KEY_READ);
  ASSERT_TRUE(reader.OpenKey(kKey, false));
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(reader.ReadString("V" + std::to_string(i)), texts[i]) << texts[i];
  }
  EXPECT_EQ(reader.ReadString("Missing"), "");
}

TEST_F(RegistryTest, WritingReplacesOneValueAndKeepsTheOthers) {
  WriteSettingsFileText(kBase, "[General]\nA=1\nB=2\n[G]\nC=3\n");
  TRegistry registry(TRegAccess::KEY_ALL_ACCESS);
  ASSERT_TRUE(registry.OpenKey(kKey, true));
  registry.WriteString("B", "two");
  EXPECT_EQ(StoredString("A", kBase), "1");
  EXPECT_EQ(StoredString("B", kBase), "two");
  EXPECT_EQ(StoredString("G/C", kBase), "3");
}

// The organisation's own file (and the system's) are no part of the key: the key neither
// exists by them nor reads their values.
TEST_F(RegistryTest, OtherFilesOfTheOrganisationAreNoPartOfTheKey) {
  const std::filesystem::path foreign =
      SettingsFile(kBase).parent_path().parent_path() / "Drovak.conf";
  struct Remove {
    std::filesystem::path file;
    ~Remove() {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    }
  } remove{foreign};
  {
    std::ofstream out(foreign, std::ios::binary | std::ios::trunc);
    out << "[General]\nShared=from elsewhere\n";
  }
  TRegistry reader(TRegAccess::KEY_READ);
  EXPECT_FALSE(reader.OpenKey(kKey, false));

  WriteSettingsFileText(kBase, "[General]\nOwn=1\n");
  ASSERT_TRUE(reader.OpenKey(kKey, false));
  EXPECT_EQ(reader.ReadString("Own"), "1");
  EXPECT_EQ(reader.ReadString("Shared"), "");
}

struct TypedCase {
  const char *stored;
};

void PrintTo(const TypedCase &c, std::ostream *os) {
  *os << c.stored;
}

class TypedValueTest : public RegistryTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedValueTest, IsAnInvalidDataType) {
  WriteSettingsFileText(kBase, std::string("[General]\nValue=") + GetParam().stored + "\n");
  TRegistry registry(TRegAccess::KEY_READ);
  ASSERT_TRUE(registry.OpenKey(kKey, false));
  try {
    registry.ReadString("Value");
    ADD_FAILURE() << "no error";
  } catch (const ERegistryException &error) {
    EXPECT_STREQ(error.what(), "Invalid data type for 'Value'");
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, TypedValueTest,
                         ::testing::Values(TypedCase{"@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)"},
                                           TypedCase{"@ByteArray(abc)"}, TypedCase{"a, b"},
                                           TypedCase{"a,"}, TypedCase{"@Rect(1 2 3 4)"},
                                           TypedCase{"@Invalid()"}));

TEST_F(RegistryTest, WritesAreRefusedWithoutWriteAccessOrAWritableStore) {
  TRegistry writer(TRegAccess::KEY_ALL_ACCESS);
  ASSERT_TRUE(writer.OpenKey(kKey, true));
  TRegistry reader(TRegAccess::KEY_READ);
  ASSERT_TRUE(reader.OpenKey(kKey, false));
  EXPECT_THROW(reader.WriteString("X", "1"), ERegistryException);

  TRegistry closed(TRegAccess::KEY_ALL_ACCESS);
  EXPECT_THROW(closed.WriteString("X", "1"), ERegistryException);

  std::filesystem::remove(SettingsFile(kBase));
  std::filesystem::create_directories(SettingsFile(kBase));
  TRegistry blocked(TRegAccess::KEY_ALL_ACCESS);
  ASSERT_TRUE(blocked.OpenKey(kKey, true));
  try {
    blocked.WriteString("Name", "v");
    ADD_FAILURE() << "no error";
  } catch (const ERegistryException &error) {
    EXPECT_STREQ(error.what(), "Failed to set data for 'Name'");
  }
  // Nor does such a store open for reading.
  EXPECT_FALSE(reader.OpenKey(kKey, false));
  std::filesystem::remove(SettingsFile(kBase));
}

TEST_F(RegistryTest, ValuesReachTheFileTogetherWhenTheKeyIsClosed) {
  const std::string before = "[General]\nA=1\n";
  WriteSettingsFileText(kBase, before);
  TRegistry writer(TRegAccess::KEY_ALL_ACCESS);
  ASSERT_TRUE(writer.OpenKey(kKey, true));
  writer.WriteString("B", "2");
  writer.WriteString("C", "3");
  EXPECT_EQ(ReadWholeFile(SettingsFile(kBase)), before);
  writer.CloseKey();
  EXPECT_FALSE(writer.HasOpenKey());
  EXPECT_EQ(StoredString("A", kBase), "1");
  EXPECT_EQ(StoredString("B", kBase), "2");
  EXPECT_EQ(StoredString("C", kBase), "3");
}

// A save that an error cut short keeps the values it wrote before the error.
TEST_F(RegistryTest, ValuesWrittenBeforeTheObjectGoesWithoutCloseKeyAreKept) {
  {
    TRegistry writer(TRegAccess::KEY_ALL_ACCESS);
    ASSERT_TRUE(writer.OpenKey(kKey, true));
    writer.WriteString("Kept", "yes");
  }
  EXPECT_EQ(StoredString("Kept", kBase), "yes");
}

// A folder that refuses new files lets the file be opened, so the refusal shows only when
// the file is written: it names the first value of the batch, and the file stays as it was.
// The refused values stay pending in Qt's own cache of the file for the rest of the process,
// so this test keeps a store of its own.
TEST_F(RegistryTest, ARefusalThatOnlyTheWriteShowsNamesTheFirstValueWritten) {
  const std::string base = "registry_refusal_probe";
  const std::filesystem::path file = SettingsFile(base);
  const std::string before = "[General]\nA=1\n";
  WriteSettingsFileText(base, before);
  WithoutPermissionOverride noOverride;
  ASSERT_TRUE(noOverride.ok());
  std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::owner_exec);
  struct Unlock {
    std::filesystem::path file;
    ~Unlock() {
      std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all);
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    }
  } unlock{file};

  TRegistry writer(TRegAccess::KEY_ALL_ACCESS);
  ASSERT_TRUE(writer.OpenKey("SOFTWARE\\Drovak\\" + base + "\\", true));
  writer.WriteString("First", "1");
  writer.WriteString("Second", "2");
  try {
    writer.CloseKey();
    ADD_FAILURE() << "no error";
  } catch (const ERegistryException &error) {
    EXPECT_STREQ(error.what(), "Failed to set data for 'First'");
  }
  EXPECT_FALSE(writer.HasOpenKey());
  EXPECT_EQ(ReadWholeFile(file), before);
}

} // namespace
} // namespace kestrawl::test

namespace kestrawl::test {
namespace {

// The settings may hold addresses with passwords, headers and cookies.
TEST_F(RegistryTest, TheStoreIsTheOwnersAloneWhenMadeAndWhenRewritten) {
  const auto mode = [] {
    struct stat info {};
    if (stat(SettingsFile(kBase).c_str(), &info) != 0) return -1;
    return static_cast<int>(info.st_mode & 07777);
  };
  const mode_t saved = umask(022);
  {
    TRegistry writer(TRegAccess::KEY_ALL_ACCESS);
    ASSERT_TRUE(writer.OpenKey(kKey, true));
    EXPECT_EQ(mode(), 0600);
    writer.WriteString("WebSite", "http://user:secretpw@host/%s");
    writer.CloseKey();
    EXPECT_EQ(mode(), 0600);
  }
  // A store another program left readable to all is closed to them at the next write.
  ASSERT_EQ(chmod(SettingsFile(kBase).c_str(), 0644), 0);
  {
    TRegistry writer(TRegAccess::KEY_ALL_ACCESS);
    ASSERT_TRUE(writer.OpenKey(kKey, false));
    writer.WriteString("Cookie", "session=1");
    writer.CloseKey();
  }
  EXPECT_EQ(mode(), 0600);
  umask(saved);
  TRegistry reader(TRegAccess::KEY_READ);
  ASSERT_TRUE(reader.OpenKey(kKey, false));
  EXPECT_EQ(reader.ReadString("WebSite"), "http://user:secretpw@host/%s");
  EXPECT_EQ(reader.ReadString("Cookie"), "session=1");
}

} // namespace
} // namespace kestrawl::test
