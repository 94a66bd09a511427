// When two failed items count as the same error: elapsed times are no part of an error, and
// neither is the file name of its item.

#include "engine/error_identity.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrawl {
namespace {

struct TimesCase {
  const char *text;
  const char *expected;
};

TEST(ErrorIdentity, ElapsedTimesAreTakenOutOfTheLibrarysMessages) {
  const TimesCase cases[] = {
      {"Failed to connect to 127.0.0.1 port 18105 after 3054 ms: Connection refused",
       "Failed to connect to 127.0.0.1 port 18105: Connection refused"},
      {"Failed to connect to 127.0.0.1 port 18105 after 0 ms: Couldn't connect to server",
       "Failed to connect to 127.0.0.1 port 18105: Couldn't connect to server"},
      {"Connection timed out after 30001 milliseconds", "Connection timed out"},
      {"Operation timed out after 2000 milliseconds with 0 bytes received",
       "Operation timed out with 0 bytes received"},
      {"Resolving timed out after 5 ms", "Resolving timed out"},
      // Not a time: kept as they are.
      {"transfer closed with 4000 bytes remaining to read",
       "transfer closed with 4000 bytes remaining to read"},
      {"Retry after 3 s", "Retry after 3 s"},
      {"after 12 ms at the start", "after 12 ms at the start"},
      {"gone after 12 msec", "gone after 12 msec"},
      {"gone after ms", "gone after ms"},
      {"gone after 12ms", "gone after 12ms"},
      {"HTTP/1.1 404 Not Found", "HTTP/1.1 404 Not Found"},
      {"", ""},
  };
  for (const TimesCase &c : cases) {
    EXPECT_EQ(WithoutElapsedTimes(c.text), c.expected) << c.text;
  }
}

struct SameCase {
  const char *previous;
  const char *previousFile;
  const char *current;
  const char *currentFile;
  bool same;
};

TEST(ErrorIdentity, ErrorsThatDifferOnlyInTheirItemsFileNameAreTheSame) {
  const SameCase cases[] = {
      {"E", "/d/File_1", "E", "/d/File_2", true},
      {"E", "", "E", "/d/File_2", true},
      {R"(Cannot write file "/d/File_1.png". No space left on device)", "/d/File_1.png",
       R"(Cannot write file "/d/File_2.png". No space left on device)", "/d/File_2.png", true},
      {R"(Cannot create file "/d/a". Permission denied)", "/d/a",
       R"(Cannot create file "/d/bb". Permission denied)", "/d/bb", true},
      // The rest of the text still counts.
      {R"(Cannot write file "/d/File_1". No space left on device)", "/d/File_1",
       R"(Cannot create file "/d/File_2". No space left on device)", "/d/File_2", false},
      {R"(Cannot create file "/d/File_1". Permission denied)", "/d/File_1",
       R"(Cannot create file "/d/File_2". Is a directory)", "/d/File_2", false},
      // Only the item's own name is taken out, not any name.
      {R"(Cannot create file "/d/File_1". Permission denied)", "/d/File_9",
       R"(Cannot create file "/d/File_2". Permission denied)", "/d/File_2", false},
      {"HTTP/1.1 404 Not Found", "/d/File_1", "HTTP/1.1 500 Internal Server Error", "/d/File_2",
       false},
      // A name taken out leaves a mark: "a" + name + "b" is not "ab".
      {"ab", "/d/x", "a/d/yb", "/d/y", false},
  };
  for (const SameCase &c : cases) {
    EXPECT_EQ(SameError(c.previous, c.previousFile, c.current, c.currentFile), c.same)
        << c.previous << " | " << c.current;
  }
}

} // namespace
} // namespace kestrawl
