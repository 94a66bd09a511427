/*
 * CheckRequestHeaders turns the user agent, referer, extra header lines and cookies file name of
 * RequestHeaderSettings into RequestHeaders. On a fault it instead returns a message naming the
 * field, the line and the fault, and leaves the output as it was. ParseCookiesText reads the text
 * of a Netscape cookies file into normalised lines; it refuses the whole file at its first bad
 * line but skips an over-long cookie with a warning. ReadCookiesFile adds checks on the file
 * itself and names it in every error, and libcurl is handed parsed lines to confirm it takes each
 * one.
 */
#include "engine/request_headers.hpp"

#include "fixtures/temp_dir.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kestrawl {
namespace {

using Extra = std::vector<std::pair<std::string, std::string>>;

// --- Request headers ---------------------------------------------------------------------

struct HeaderCase {
  // Shown by PrintTo as the name of a failing case.
  const char *what;
  RequestHeaderSettings settings;
  // Empty: accepted, with these results.
  std::string error;
  // These expected results are checked only when no error is expected.
  std::string userAgent;
  std::string referer;
  Extra extra;
};

// Without this a failing parameter would be printed as raw bytes; gtest finds the overload by
// argument lookup in this namespace.
void PrintTo(const HeaderCase &c, std::ostream *os) {
  *os << c.what;
}

// The cookies file name stays empty unless a test gives one.
RequestHeaderSettings Settings(std::string userAgent, std::string referer, std::string extra,
                               std::string cookies = "") {
  RequestHeaderSettings settings;
  settings.userAgent = std::move(userAgent);
  settings.referer = std::move(referer);
  settings.extraHeaders = std::move(extra);
  settings.cookiesFile = std::move(cookies);
  return settings;
}

// The expected results stay empty: once an error is expected, the test returns before comparing
// them.
HeaderCase Refused(const char *what, RequestHeaderSettings settings, std::string error) {
  return {what, std::move(settings), std::move(error), "", "", {}};
}

class CheckRequestHeadersCase : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(CheckRequestHeadersCase, AcceptsWhatASafeRequestCanCarryAndNamesTheFaultOtherwise) {
  const HeaderCase &c = GetParam();
  RequestHeaders out;
  // Filled first so that a refusal can be seen to leave the output untouched.
  out.userAgent = "left alone on failure";
  const std::string error = CheckRequestHeaders(c.settings, out);
  // A referer must be an http or https address, with the scheme in any case of letters, a host and
  // no blank. An empty referer and an empty user agent are both accepted.
  EXPECT_EQ(error, c.error);
  if (!c.error.empty()) {
    EXPECT_EQ(out.userAgent, "left alone on failure");
    // Header lines that were read before the faulty one are not kept either.
    EXPECT_TRUE(out.extra.empty());
    return;
  }
  EXPECT_EQ(out.userAgent, c.userAgent);
  EXPECT_EQ(out.referer, c.referer);
  EXPECT_EQ(out.extra, c.extra);
}

// The user agent that default settings produce, as the first case shows.
const std::string kUA = kDesignUserAgent;

INSTANTIATE_TEST_SUITE_P(
    Table, CheckRequestHeadersCase,
    ::testing::Values(
        HeaderCase{"design values", RequestHeaderSettings{}, "", kUA, "", {}},
        HeaderCase{"empty user agent sends none", Settings("", "", ""), "", "", "", {}},
        HeaderCase{"values trimmed",
                   Settings("  Mozilla/5.0 (X11)\t", " https://example.org/gallery/ ",
                            "X-One:  a b  \r\nAccept-Language:\tde\r\n"),
                   "",
                   "Mozilla/5.0 (X11)",
                   "https://example.org/gallery/",
                   {{"X-One", "a b"}, {"Accept-Language", "de"}}},
        HeaderCase{
            "blank lines skipped, LF and CR LF mixed, colon inside a value",
            Settings(kUA, "HTTP://Host:8080/p?q=1#f", "\n  \nX-Time: 12:30\r\n\t\r\nDNT:1\n"),
            "",
            kUA,
            "HTTP://Host:8080/p?q=1#f",
            {{"X-Time", "12:30"}, {"DNT", "1"}}},
        HeaderCase{"empty value sent empty",
                   Settings(kUA, "", "X-Empty:"),
                   "",
                   kUA,
                   "",
                   {{"X-Empty", ""}}},
        HeaderCase{"every token character in a name",
                   Settings(kUA, "", "!#$%&'*+-.^_`|~09azAZ: v"),
                   "",
                   kUA,
                   "",
                   {{"!#$%&'*+-.^_`|~09azAZ", "v"}}},
        HeaderCase{"bytes above 127 in values",
                   Settings("Agent \xC3\xA9", "", "X-A: \xE2\x82\xAC"),
                   "",
                   "Agent \xC3\xA9",
                   "",
                   {{"X-A", "\xE2\x82\xAC"}}},
        Refused("line without a colon", Settings(kUA, "", "X-A: 1\nFoo bar\n"),
                "Extra headers, line 2: \"Foo bar\" has no colon"),
        Refused("empty name", Settings(kUA, "", "\n\n: value"),
                "Extra headers, line 3: \": value\" has no header name before the colon"),
        Refused("blank before the colon", Settings(kUA, "", "X-A : 1"),
                "Extra headers, line 1: \"X-A \" is not a header name: it may hold only "
                "letters, digits and !#$%&'*+-.^_`|~"),
        Refused("folded continuation line", Settings(kUA, "", "X-A: 1\n  more: 2"),
                "Extra headers, line 2: \"  more\" is not a header name: it may hold only "
                "letters, digits and !#$%&'*+-.^_`|~"),
        Refused("separator in a name", Settings(kUA, "", "X(A): 1"),
                "Extra headers, line 1: \"X(A)\" is not a header name: it may hold only "
                "letters, digits and !#$%&'*+-.^_`|~"),
        Refused("non-ASCII name", Settings(kUA, "", "X-\xC3\xA9: 1"),
                "Extra headers, line 1: \"X-\xC3\xA9\" is not a header name: it may hold only "
                "letters, digits and !#$%&'*+-.^_`|~"),
        Refused("lone CR inside a value smuggles a header",
                Settings(kUA, "", "X-A: 1\rInjected: yes"),
                "Extra headers, line 1: the value of \"X-A\" holds a line break"),
        Refused("NUL inside a value", Settings(kUA, "", std::string("X-A: 1\0 2", 9)),
                "Extra headers, line 1: the value of \"X-A\" holds a NUL character"),
        Refused("other control character", Settings(kUA, "", "X-A: \x1B[31m"),
                "Extra headers, line 1: the value of \"X-A\" holds the control character 0x1B"),
        Refused("User-Agent has its own field", Settings(kUA, "", "user-agent: x"),
                "Extra headers, line 1: \"user-agent\" has a field of its own above"),
        Refused("Referer has its own field", Settings(kUA, "", "X: 1\nREFERER: x"),
                "Extra headers, line 2: \"REFERER\" has a field of its own above"),
        Refused("a body length on a GET", Settings(kUA, "", "Content-Length: 5"),
                "Extra headers, line 1: \"Content-Length\" describes a request body, which "
                "these requests do not have"),
        Refused("a body encoding on a GET", Settings(kUA, "", "transfer-encoding: chunked"),
                "Extra headers, line 1: \"transfer-encoding\" describes a request body, which "
                "these requests do not have"),
        Refused("line break in the user agent", Settings("Agent\r\nX-Injected: 1", "", ""),
                "User-Agent: the value holds a line break"),
        Refused("trailing LF in the user agent", Settings("Agent\n", "", ""),
                "User-Agent: the value holds a line break"),
        Refused("NUL in the user agent", Settings(std::string("A\0B", 3), "", ""),
                "User-Agent: the value holds a NUL character"),
        Refused("line break in the referer", Settings(kUA, "http://a/\nX: 1", ""),
                "Referer: the address holds a line break"),
        Refused("referer of another scheme", Settings(kUA, "ftp://example.org/", ""),
                "Referer: \"ftp://example.org/\" is not an http or https address"),
        Refused("referer without a scheme", Settings(kUA, "example.org/page", ""),
                "Referer: \"example.org/page\" is not an http or https address"),
        Refused("referer without a host", Settings(kUA, "https:///path", ""),
                "Referer: \"https:///path\" is not an http or https address"),
        Refused("referer with only a port", Settings(kUA, "http://:80/", ""),
                "Referer: \"http://:80/\" is not an http or https address"),
        Refused("referer with a blank inside", Settings(kUA, "http://a b/", ""),
                "Referer: \"http://a b/\" is not an http or https address"),
        Refused("NUL in the cookies file name",
                Settings(kUA, "", "", std::string("/tmp/c\0.txt", 11)),
                "Cookies file: the file name holds a NUL character")));

// --- Cookies -------------------------------------------------------------------------------

struct CookieCase {
  // content is the file's text, lines the normalised cookies expected, and error the whole
  // message.
  const char *what;
  std::string content;
  std::vector<std::string> lines;
  std::string error;
};

// Names a failing case by its what.
void PrintTo(const CookieCase &c, std::ostream *os) {
  *os << c.what;
}

class ParseCookiesTextCase : public ::testing::TestWithParam<CookieCase> {};

TEST_P(ParseCookiesTextCase, ReadsNetscapeCookiesOrNamesTheFirstBadLine) {
  const CookieCase &c = GetParam();
  // The path appears only in messages; nothing is read from disk.
  const CookieFileResult result = ParseCookiesText("/x/c.txt", c.content);
  EXPECT_EQ(result.error, c.error);
  EXPECT_EQ(result.lines, c.lines);
}

// Every refusal starts with this, naming the file as it was given.
const std::string kBadFile = "The cookies file \"/x/c.txt\" cannot be read: ";

// Lines are split on LF, with a CR before it dropped, and are counted from 1 including skipped
// ones. Blank lines and lines starting with "#" are skipped, except for the prefix "#HttpOnly_" in
// exactly that case, which marks a cookie. A cookie line has seven tab-separated fields. Its two
// flags may be TRUE or FALSE in any case and come out in upper case, and the expiry is a whole
// number of seconds that fits in 64 bits. Domain, path and name must not be empty; the name may
// hold no blank, ";" or "=", and the value no ";" or line break.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseCookiesTextCase,
    ::testing::Values(
        CookieCase{"empty file", "", {}, ""},
        CookieCase{"as curl writes it",
                   "# Netscape HTTP Cookie File\n"
                   "# https://curl.se/docs/http-cookies.html\n"
                   "# This file was generated by libcurl! Edit at your own risk.\n"
                   "\n"
                   ".example.org\tTRUE\t/\tFALSE\t0\tsession\tabc\n"
                   "#HttpOnly_img.example.org\tFALSE\t/gallery\tTRUE\t1999999999\tid\tx=y\n",
                   {".example.org\tTRUE\t/\tFALSE\t0\tsession\tabc",
                    "#HttpOnly_img.example.org\tFALSE\t/gallery\tTRUE\t1999999999\tid\tx=y"},
                   ""},
        CookieCase{"CR LF, blank lines, flags in any case, empty value",
                   "\r\n  \r\nexample.org\ttrue\t/\tfalse\t12\tname\t\r\n",
                   {"example.org\tTRUE\t/\tFALSE\t12\tname\t"},
                   ""},
        CookieCase{"no final line end",
                   "a.org\tFALSE\t/\tFALSE\t0\tn\tv",
                   {"a.org\tFALSE\t/\tFALSE\t0\tn\tv"},
                   ""},
        CookieCase{"blanks instead of tabs",
                   "# comment\n\na.org FALSE / FALSE 0 n v\n",
                   {},
                   kBadFile +
                       "line 3 is not a cookie (7 fields separated by tabs expected, found 1)"},
        CookieCase{"an eighth field",
                   "a.org\tFALSE\t/\tFALSE\t0\tn\tv\textra\n",
                   {},
                   kBadFile +
                       "line 1 is not a cookie (7 fields separated by tabs expected, found 8)"},
        CookieCase{"good lines before a bad one are not kept",
                   "a.org\tFALSE\t/\tFALSE\t0\tn\tv\nb.org\tMAYBE\t/\tFALSE\t0\tn\tv\n",
                   {},
                   kBadFile + "line 2 is not a cookie (the second field \"MAYBE\" is neither TRUE "
                              "nor FALSE)"},
        CookieCase{"secure flag",
                   "a.org\tFALSE\t/\tyes\t0\tn\tv\n",
                   {},
                   kBadFile + "line 1 is not a cookie (the fourth field \"yes\" is neither TRUE "
                              "nor FALSE)"},
        CookieCase{"expiry not a number",
                   "a.org\tFALSE\t/\tFALSE\tsoon\tn\tv\n",
                   {},
                   kBadFile +
                       "line 1 is not a cookie (the expiry \"soon\" is not a whole number of "
                       "seconds)"},
        CookieCase{"negative expiry",
                   "a.org\tFALSE\t/\tFALSE\t-1\tn\tv\n",
                   {},
                   kBadFile + "line 1 is not a cookie (the expiry \"-1\" is not a whole number of "
                              "seconds)"},
        CookieCase{"expiry past 64 bits",
                   "a.org\tFALSE\t/\tFALSE\t99999999999999999999\tn\tv\n",
                   {},
                   kBadFile + "line 1 is not a cookie (the expiry \"99999999999999999999\" is not "
                              "a whole number of seconds)"},
        CookieCase{"fractional expiry",
                   "a.org\tFALSE\t/\tFALSE\t17.5\tn\tv\n",
                   {},
                   kBadFile + "line 1 is not a cookie (the expiry \"17.5\" is not a whole number "
                              "of seconds)"},
        CookieCase{"empty domain",
                   "\tFALSE\t/\tFALSE\t0\tn\tv\n",
                   {},
                   kBadFile + "line 1 is not a cookie (the domain is empty)"},
        CookieCase{"HttpOnly prefix alone",
                   "#HttpOnly_\tFALSE\t/\tFALSE\t0\tn\tv\n",
                   {},
                   kBadFile + "line 1 is not a cookie (the domain is empty)"},
        CookieCase{"lower-case prefix is a comment, as for libcurl",
                   "#httponly_a.org\tFALSE\t/\tFALSE\t0\tn\tv\n",
                   {},
                   ""},
        CookieCase{"empty path",
                   "a.org\tFALSE\t\tFALSE\t0\tn\tv\n",
                   {},
                   kBadFile + "line 1 is not a cookie (the path is empty)"},
        CookieCase{"nameless cookie",
                   "a.org\tFALSE\t/\tFALSE\t0\t\tv\n",
                   {},
                   kBadFile + "line 1 is not a cookie (the cookie has no name)"},
        CookieCase{"CR inside a value",
                   "a.org\tFALSE\t/\tFALSE\t0\tn\tv\rSet-Cookie: x=1\n",
                   {},
                   kBadFile + "line 1 is not a cookie (the value of cookie \"n\" holds a line "
                              "break)"},
        CookieCase{"NUL inside a name",
                   std::string("a.org\tFALSE\t/\tFALSE\t0\tn\0m\tv\n", 28),
                   {},
                   kBadFile + "line 1 is not a cookie (the cookie name holds a NUL character)"},
        CookieCase{"a second cookie hidden in a value",
                   "a.org\tFALSE\t/\tFALSE\t0\tn\tv; admin=1\n",
                   {},
                   kBadFile + "line 1 is not a cookie (the value of cookie \"n\" holds a \";\")"},
        CookieCase{"equals sign in a name",
                   "a.org\tFALSE\t/\tFALSE\t0\ta=b\tv\n",
                   {},
                   kBadFile +
                       "line 1 is not a cookie (the cookie name \"a=b\" holds a blank, \";\" "
                       "or \"=\")"}));

// The lines go to libcurl as they are: it must take every one as the cookie it describes.
TEST(CookieLines, LibcurlTakesEveryNormalisedLine) {
  // Flags in lower case, a CR LF ending, an HttpOnly cookie and an empty value: forms that
  // ParseCookiesText either rewrites or keeps as they are.
  const CookieFileResult result =
      ParseCookiesText("c.txt", "a.example.org\ttrue\t/\tFALSE\t0\tone\t1\r\n"
                                "#HttpOnly_.b.example.org\tTRUE\t/x\tTRUE\t4102444800\ttwo\t\n");
  ASSERT_EQ(result.error, "");
  ASSERT_EQ(result.lines.size(), 2u);
  // Each CURLOPT_COOKIELIST call with a line in the cookies file format adds that cookie to this
  // handle's store.
  CURL *curl = curl_easy_init();
  ASSERT_NE(curl, nullptr);
  for (const std::string &line : result.lines) {
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_COOKIELIST, line.c_str()), CURLE_OK);
  }
  curl_slist *cookies = nullptr;
  // CURLINFO_COOKIELIST lists every cookie the handle knows, in the same format, as a list the
  // caller must free.
  ASSERT_EQ(curl_easy_getinfo(curl, CURLINFO_COOKIELIST, &cookies), CURLE_OK);
  std::vector<std::string> known;
  for (const curl_slist *item = cookies; item != nullptr; item = item->next) {
    known.emplace_back(item->data);
  }
  curl_slist_free_all(cookies);
  curl_easy_cleanup(curl);
  // libcurl marks the domain of a cookie for subdomains with a leading dot.
  EXPECT_EQ(known, (std::vector<std::string>{
                       ".a.example.org\tTRUE\t/\tFALSE\t0\tone\t1",
                       "#HttpOnly_.b.example.org\tTRUE\t/x\tTRUE\t4102444800\ttwo\t"}));
}

// --- The cookies file ------------------------------------------------------------------------

TEST(ReadCookiesFile, ReadsAFileAndNamesItInItsErrors) {
  // Comment lines and the CR of CR LF endings are dropped from what is returned.
  const test::TempDir dir;
  const std::string good = dir.write("cookies.txt", "# x\r\na.org\tFALSE\t/\tFALSE\t0\tn\tv\r\n");
  const CookieFileResult read = ReadCookiesFile(good);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.lines, std::vector<std::string>{"a.org\tFALSE\t/\tFALSE\t0\tn\tv"});

  const std::string bad = dir.write("bad.txt", "a.org\tFALSE\t/\tFALSE\t0\tn\tv\n\nnot a cookie\n");
  EXPECT_EQ(ReadCookiesFile(bad).error,
            "The cookies file \"" + bad +
                "\" cannot be read: line 3 is not a cookie (7 fields separated by tabs expected, "
                "found 1)");
}

TEST(ReadCookiesFile, AnEmptyNameIsNoFile) {
  // An empty name means no cookies file: no error and no lines.
  const CookieFileResult none = ReadCookiesFile("");
  EXPECT_EQ(none.error, "");
  EXPECT_TRUE(none.lines.empty());
}

TEST(ReadCookiesFile, FilesThatCannotBeReadAreNamed) {
  const test::TempDir dir;
  const std::string missing = dir.folder() + "missing.txt";
  const std::string folder = dir.folder() + "sub";
  std::filesystem::create_directory(folder);
  const std::string fifo = dir.folder() + "pipe";
  // A FIFO and a character device are both refused as not plain files; reading /dev/zero would
  // never end.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A path below a plain file; the reason given is the system's own message for it.
  const std::string underFile = dir.write("plain.txt", "") + "/c.txt";
  const std::string large = dir.write("large.txt", "");
  // One byte past the limit, which the message gives as 16 MiB.
  std::filesystem::resize_file(large, kMaxCookiesFileSize + 1);

  const std::vector<std::pair<std::string, std::string>> cases = {
      {missing, "there is no such file"}, {folder, "it is a folder"},
      {fifo, "it is not a plain file"},   {"/dev/zero", "it is not a plain file"},
      {underFile, "Not a directory"},     {large, "it is larger than 16 MiB"},
  };
  for (const auto &[name, reason] : cases) {
    const CookieFileResult result = ReadCookiesFile(name);
    EXPECT_EQ(result.error, "The cookies file \"" + name + "\" cannot be read: " + reason) << name;
    EXPECT_TRUE(result.lines.empty()) << name;
  }
}

TEST(ReadCookiesFile, AFileWithoutReadPermissionIsNamed) {
  // Root passes permission checks, so the file would be read and no error would come.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const test::TempDir dir;
  const std::string locked = dir.write("locked.txt", "a.org\tFALSE\t/\tFALSE\t0\tn\tv\n");
  // With every permission bit cleared the open fails, and the reason given is the system's
  // message.
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  EXPECT_EQ(ReadCookiesFile(locked).error,
            "The cookies file \"" + locked + "\" cannot be read: Permission denied");
}

} // namespace
} // namespace kestrawl

namespace kestrawl {
namespace {

// A cookie is held to 4096 bytes (name, "=" and value): libcurl 7.88 sends a Cookie header
// past 8 KB malformed.
TEST(CookieLength, ATypedCookieHeaderUpTo4096BytesIsTakenAndALongerOneRefused) {
  // The limit and one byte past it. The two trailing blanks are trimmed before the length is
  // measured, so 4096 "c"s pass.
  for (const size_t length : {size_t{4096}, size_t{4097}}) {
    RequestHeaderSettings settings;
    settings.extraHeaders = "Accept: */*\ncookie: " + std::string(length, 'c') + "  \n";
    RequestHeaders out;
    const std::string fault = CheckRequestHeaders(settings, out);
    // kMaxCookieLength is the 4096 of the messages.
    if (length == kMaxCookieLength) {
      EXPECT_EQ(fault, "");
      // The Accept line comes first, so the cookie is entry 1, kept whole.
      ASSERT_EQ(out.extra.size(), 2u);
      EXPECT_EQ(out.extra[1].second.size(), length);
    } else {
      // A typed cookie over the limit refuses the settings, unlike an over-long cookie from a
      // file.
      EXPECT_EQ(fault, "Extra headers, line 2: the value of \"cookie\" is longer than 4096 bytes");
    }
  }
}

TEST(CookieLength, ALongerCookieOfAFileIsLeftOutWithAWarningNamingItsLine) {
  const std::string fits = std::string(4096 - 5, 'v'); // "name=" and the value: 4096
  const std::string content = "# Netscape HTTP Cookie File\n"
                              "a.test\tFALSE\t/\tFALSE\t0\tname\t" +
                              fits +
                              "\n"
                              "a.test\tFALSE\t/\tFALSE\t0\tname\t" +
                              fits +
                              "v\n"
                              "a.test\tFALSE\t/\tFALSE\t0\tlast\t1\n";
  // Unlike other bad lines, an over-long cookie does not refuse the file: it is left out, the
  // lines after it are still read, and error stays empty.
  const CookieFileResult result = ParseCookiesText("/x/c.txt", content);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.lines, (std::vector<std::string>{"a.test\tFALSE\t/\tFALSE\t0\tname\t" + fits,
                                                    "a.test\tFALSE\t/\tFALSE\t0\tlast\t1"}));
  // The warning names the file and the line as counted in the text.
  EXPECT_EQ(result.warnings,
            std::vector<std::string>{
                "The cookies file \"/x/c.txt\": line 3 skipped: its cookie is longer than 4096 "
                "bytes"});
}

} // namespace
} // namespace kestrawl
