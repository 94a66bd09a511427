/*
 * Checks the size text routines against a table of texts and a round trip. ParseByteSize takes a
 * decimal count, trimmed of surrounding blanks, with an optional K, M or G suffix in either case,
 * each a power of 1024. It gives nullopt for anything else or for any value past INT64_MAX.
 * FormatByteSize writes a value in a form that ParseByteSize reads back.
 */
#include "support/byte_size.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrawl {
namespace {

struct SizeCase {
  const char *text;
  std::optional<int64_t> bytes;
};

void PrintTo(const SizeCase &c, std::ostream *os) {
  *os << "'" << c.text << "'";
}

class ByteSizeText : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ByteSizeText, ReadsAsCurlSpellsSizes) {
  EXPECT_EQ(ParseByteSize(GetParam().text), GetParam().bytes);
}

// 8589934591 is 2^33 - 1, so 8589934591G is 2^63 - 2^30 and still fits. One more G reaches 2^63
// and overflows.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ByteSizeText,
    ::testing::Values(
        SizeCase{"0", 0}, SizeCase{"1500", 1500}, SizeCase{" 12 ", 12}, SizeCase{"1k", 1024},
        SizeCase{"500K", 512000}, SizeCase{"2M", 2097152}, SizeCase{"2m", 2097152},
        SizeCase{"1G", 1073741824}, SizeCase{"8589934591G", 8589934591LL << 30},
        SizeCase{"8589934592G", std::nullopt}, SizeCase{"9223372036854775807", INT64_MAX},
        SizeCase{"9223372036854775808", std::nullopt}, SizeCase{"", std::nullopt},
        SizeCase{"K", std::nullopt}, SizeCase{"-1", std::nullopt}, SizeCase{"+1", std::nullopt},
        SizeCase{"1.5M", std::nullopt}, SizeCase{"1T", std::nullopt}, SizeCase{"1MB", std::nullopt},
        SizeCase{"1 M", std::nullopt}, SizeCase{"0x10", std::nullopt}));

TEST(ByteSizeText, IsWrittenInItsShortestFormThatReadsBack) {
  for (const int64_t bytes :
       {int64_t{0}, int64_t{1}, int64_t{1023}, int64_t{1024}, int64_t{1536}, int64_t{3} << 20,
        (int64_t{5} << 30) + 1024, int64_t{7} << 40, INT64_MAX}) {
    const std::string text = FormatByteSize(bytes);
    EXPECT_EQ(ParseByteSize(text), bytes) << text;
  }
  // A suffix is used only for an exact multiple. 3 << 20 gives "3M", while 1536 is 1.5K and stays
  // plain. There is no T suffix, so 7 << 40 becomes 7168G.
  EXPECT_EQ(FormatByteSize(3 << 20), "3M");
  EXPECT_EQ(FormatByteSize(1536), "1536");
  EXPECT_EQ(FormatByteSize(int64_t{7} << 40), "7168G");
}

} // namespace
} // namespace kestrawl
