// Text from outside shown with its control characters written visibly, addresses shown
// without their password and named without their user information, and addresses that
// would be cut or split refused.

#include "support/address_parts.hpp"
#include "support/shown_text.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include <string>

namespace kestrawl {
namespace {

using namespace std::string_literals;

struct ShownCase {
  const char *what;
  std::string text;
  std::string shown;
};

class ShownTextCases : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownTextCases, WritesControlsVisiblyAndKeepsTheRest) {
  const ShownCase &c = GetParam();
  EXPECT_EQ(ShownText(c.text), c.shown);
  // Shown again, it stays as it is.
  EXPECT_EQ(ShownText(ShownText(c.text)), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ShownTextCases,
    ::testing::Values(ShownCase{"plain", "HTTP/1.1 404 Not Found", "HTTP/1.1 404 Not Found"},
                      ShownCase{"a forged line and a retitled terminal",
                                "HTTP/1.1 404 Not\x1b]0;owned\x07\rok: http://x/forged",
                                "HTTP/1.1 404 Not\\x1b]0;owned\\x07\\x0dok: http://x/forged"},
                      ShownCase{"line feed, tab and NUL", "a\nb\tc\0d"s, "a\\x0ab\\x09c\\x00d"},
                      ShownCase{"DEL", "a\x7f", "a\\x7f"},
                      ShownCase{"C1 controls as UTF-8",
                                "a\xc2\x9b"
                                "31mb\xc2\x85",
                                "a\\u009b31mb\\u0085"},
                      ShownCase{"a stray byte that a Latin-1 terminal reads as CSI",
                                "a\x9b"
                                "31m",
                                "a\\x9b31m"},
                      ShownCase{"letters beyond ASCII stay",
                                "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0",
                                "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0"},
                      ShownCase{"an overlong ESC", "\xc0\x9b", "\\xc0\\x9b"},
                      ShownCase{"a cut sequence at the end", "ab\xe2\x82", "ab\\xe2\\x82"},
                      ShownCase{"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
                      ShownCase{"backslashes stay", "C:\\dir\\x1b", "C:\\dir\\x1b"},
                      ShownCase{"empty", "", ""}),
    [](const auto &testCase) {
      std::string name;
      for (const char c : std::string(testCase.param.what)) name += std::isalnum(c) ? c : '_';
      return name;
    });

struct AddressCase {
  std::string address;
  std::string masked;
  std::string bare;
};

TEST(AddressParts, PasswordsAreMaskedAndUserInformationLeftOutOfNames) {
  const AddressCase cases[] = {
      {"http://user:secretpw@plain.test", "http://user:***@plain.test", "http://plain.test"},
      {"http://user:secretpw@host/a/b.jpg?x=1", "http://user:***@host/a/b.jpg?x=1",
       "http://host/a/b.jpg?x=1"},
      {"https://u:p:q@host:8080/x", "https://u:***@host:8080/x", "https://host:8080/x"},
      {"http://u:p@w@host/", "http://u:***@host/", "http://host/"},
      {"user:pw@host/file", "user:***@host/file", "host/file"},
      {"http://user@host/a", "http://user@host/a", "http://host/a"},
      {"http://user:@host/a", "http://user:@host/a", "http://host/a"},
      {"http://host/a@b:c/d.jpg", "http://host/a@b:c/d.jpg", "http://host/a@b:c/d.jpg"},
      {"http://host/p?mail=a:b@c", "http://host/p?mail=a:b@c", "http://host/p?mail=a:b@c"},
      {"http://host/", "http://host/", "http://host/"},
      {"", "", ""},
  };
  for (const AddressCase &c : cases) {
    EXPECT_EQ(WithMaskedPassword(c.address), c.masked) << c.address;
    EXPECT_EQ(WithoutUserInfo(c.address), c.bare) << c.address;
  }
  EXPECT_EQ(ShownAddress("http://u:s\x1b[2J@host/\r"), "http://u:***@host/\\x0d");
}

TEST(AddressParts, LineBreaksAndNulBytesAreRefused) {
  EXPECT_EQ(AddressBreakFault("http://host/a b%0d%0a.jpg"), "");
  EXPECT_EQ(AddressBreakFault("http://host/a\r\nX-Evil: 1"), "The address holds a line break");
  EXPECT_EQ(AddressBreakFault("http://host/a\rb"), "The address holds a line break");
  EXPECT_EQ(AddressBreakFault("http://host/a\nb"), "The address holds a line break");
  EXPECT_EQ(AddressBreakFault("http://host/a\0/../b"s), "The address holds a NUL character");
}

} // namespace
} // namespace kestrawl
