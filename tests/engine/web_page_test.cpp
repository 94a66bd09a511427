/*
 * Checks two tests on web content. NamesAWebPage decides whether an address is a web page by the
 * extension of its last path part. IsHtmlContentType decides whether a Content-Type value is HTML
 * by its media type alone.
 */
#include "engine/web_page.hpp"

#include <gtest/gtest.h>

namespace kestrawl {
namespace {

TEST(NamesAWebPage, LooksAtTheExtensionOfTheLastPartOfThePath) {
  struct Case {
    const char *address;
    bool page;
  };
  // Query and fragment are not looked at, so "get.php?id=5.jpg" is a page. A dot earlier in the
  // path, as in "v1.2", or in the host does not count. No extension, an HTML extension in either
  // case, or a listed script extension means a page. Any other extension, even an empty one after
  // a final dot, does not.
  const Case cases[] = {
      {"http://h/img/photo.jpg", false},
      {"http://h/img/photo.JPG?w=2", false},
      {"http://h/files/archive.tar.gz", false},
      {"http://h/img/photo.jpg#top", false},
      {"http://h/", true},
      {"http://h", true},
      {"http://h.example.com", true},
      {"http://h/gallery", true},
      {"http://h/v1.2/gallery", true},
      {"http://h/index.html", true},
      {"http://h/INDEX.HTM", true},
      {"http://h/get.php?id=5.jpg", true},
      {"http://h/a.asp", true},
      {"http://h/a.aspx", true},
      {"http://h/a.jsp", true},
      {"http://h/cgi/a.cgi", true},
      {"http://h/a.pl", true},
      {"http://h/a.pdf", false},
      {"http://h/a.", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(NamesAWebPage(c.address), c.page);
  }
}

// Parameters after ";" and blanks around the type are dropped and case is ignored. Only text/html
// counts, not the XHTML type.
TEST(IsHtmlContentType, TakesTheMediaTypeAlone) {
  EXPECT_TRUE(IsHtmlContentType("text/html"));
  EXPECT_TRUE(IsHtmlContentType("Text/HTML; charset=utf-8"));
  EXPECT_TRUE(IsHtmlContentType(" text/html ;charset=x"));
  EXPECT_FALSE(IsHtmlContentType("text/plain"));
  EXPECT_FALSE(IsHtmlContentType("image/jpeg"));
  EXPECT_FALSE(IsHtmlContentType("application/xhtml+xml"));
  EXPECT_FALSE(IsHtmlContentType(""));
}

} // namespace
} // namespace kestrawl
