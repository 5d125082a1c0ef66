/*
 * Pins the text helpers with literal pairs of input and output: escaping, unescaping, replacing,
 * cutting, trimming, integer parsing and splitting. The cases dwell on the edges, such as empty
 * input, absent markers, malformed escapes and numbers beyond 64 bits.
 */
#include "text/text.h"

#include <gtest/gtest.h>

namespace ambertide {
namespace {

// With escapeAll even a plain letter is escaped, so a (byte 0x61) becomes %61. Without it letters
// and -_.~ stay as they are.
TEST(UrlEncodeTest, EscapesBytesAsUpperCaseHex) {
  struct Case {
    std::string input;
    bool escapeAll;
    std::string expected;
  } cases[] = {
      {"ab", true, "%61%62"},
      {"晚安喵", true, "%E6%99%9A%E5%AE%89%E5%96%B5"},
      {"a b&c=d-_.~", false, "a%20b%26c%3Dd-_.~"},
      {"한국어", false, "%ED%95%9C%EA%B5%AD%EC%96%B4"},
      {std::string("\0\xff", 2), false, "%00%FF"},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlEncode(c.input, c.escapeAll), c.expected) << c.input;
  }
}

// A % without two hex digits after it stays, and scanning goes on at the very next character: in
// %%41 the first % is kept and %41 becomes A.
TEST(UrlDecodeTest, DecodesOnlyValidEscapes) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"%E6%99%9A%e5%ae%89", "晚安"},
      {"a+b", "a+b"},
      {"100%", "100%"},
      {"%zz%4", "%zz%4"},
      {"%4", "%4"},
      {"%%41", "%A"},
      {"%FF%FE", "\xff\xfe"},  // invalid UTF-8 is kept, not dropped
      {"%00x", std::string("\0x", 2)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlDecode(c.input), c.expected) << c.input;
  }
}

TEST(ReplaceAllTest, ReplacesLeftToRightWithoutRescanning) {
  // The first two letters become a and the third is left over, giving aa; rescanning the output
  // would shrink it to a.
  EXPECT_EQ(ReplaceAll("aaa", "aa", "a"), "aa");
  EXPECT_EQ(ReplaceAll("a&b&c", "&", "&amp;"), "a&amp;b&amp;c");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAll("😀,😀", ",", "&#44;"), "😀&#44;😀");
  EXPECT_EQ(ReplaceAllNoCase("&AMP;# &amp;#", "&amp;#", "#"), "# #");
  EXPECT_EQ(ReplaceAllNoCase("ÄÄ", "ä", "x"), "ÄÄ");  // ASCII only
}

TEST(TextHelpersTest, LeftOfBetweenTrim) {
  EXPECT_EQ(TextLeftOf("Set-Cookie: a=1", ": "), "Set-Cookie");
  EXPECT_EQ(TextLeftOf("no marker", ": "), "");
  EXPECT_EQ(TextBetween("Set-Cookie: a=1; path=/", "Set-Cookie:", ";"), " a=1");
  EXPECT_EQ(TextBetween("abc", "x", ";"), "");
  // An end marker that never comes gives an empty result, not the rest of the text.
  EXPECT_EQ(TextBetween("a:b", ":", ";"), "");
  // Only blanks are trimmed here, so the tab ends the trimming on the right.
  EXPECT_EQ(TrimBlanks("  a b \t "), "a b \t");
  EXPECT_EQ(TrimWhitespace("\r\n a b \t "), "a b");
  EXPECT_EQ(LeadingInteger("197abc"), 197);
  EXPECT_EQ(LeadingInteger("abc"), 0);
  EXPECT_EQ(LeadingInteger(" -12"), -12);
  EXPECT_EQ(LeadingInteger("99999999999999999999999"), 9223372036854775807LL);
}

TEST(SplitAllTest, KeepsEmptyPieces) {
  EXPECT_EQ(SplitAll("a; b;", ";"), (std::vector<std::string>{"a", " b", ""}));
  EXPECT_EQ(SplitAll("", ";"), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace ambertide
