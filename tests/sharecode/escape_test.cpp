#include "sharecode/escape.h"

#include <gtest/gtest.h>

#include "sharecode/process_values.h"

namespace ambertide {
namespace {

class EscapeTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetProcessValues(); }
};

TEST_F(EscapeTest, EscapesPerOutputMode) {
  struct Case {
    int mode;
    std::string input;
    bool protectCommas;
    std::string expected;
  } cases[] = {
      {4, "a&b", false, "a&#38;b"},
      {4, "<x>", false, "&#60;x&#62;"},
      {2, "a&b<c>", false, "a&amp;b&lt;c&gt;"},
      {5, "a&b", false, "a&amp;b"},
      {1, "a&b", false, "a&#38;b"},
      {7, "a&b", false, "a&#38;b"},
      {4, "[x]", false, "&#91;x&#93;"},
      {2, "[x]", false, "&#91;x&#93;"},
      {4, "A, B", true, "A&#44; B"},
      {4, "A, B", false, "A, B"},
      // Numeric entities already present survive.
      {4, "it&#39;s", true, "it&#39;s"},
      {2, "it&#39;s", false, "it&#39;s"},
      {4, "&AMP;#39;", false, "&#39;"},
      // Only a complete entity of a character XML allows passes.
      {4, "x￥4￥4￥y", false, "x￥4￥4￥y"},
      {1, "&#", false, "&#38;#"},
      {1, "a&#39", false, "a&#38;#39"},
      {1, "&#x27;&#X1F600;", false, "&#x27;&#X1F600;"},
      {5, "&#;&#x;", false, "&amp;#;&amp;#x;"},
      {1, "&#0;&#1;&#xD800;&#1114112;", false,
       "&#38;#0;&#38;#1;&#38;#xD800;&#38;#1114112;"},
      {1, "&#99999999999999999999;", false, "&#38;#99999999999999999999;"},
      {1, "&amp;#39", false, "&#38;amp;#39"},
      {2, "a&b[1],c", true, "a&amp;b&#91;1&#93;&#44;c"},
      {1, "a&b[1],c", true, "a&#38;b&#91;1&#93;&#44;c"},
  };
  for (const Case& c : cases) {
    SetOutputMode(c.mode);
    EXPECT_EQ(EscapeField(c.input, c.protectCommas), c.expected)
        << "mode " << c.mode << ": " << c.input;
  }
}

TEST_F(EscapeTest, UnescapesInOrder) {
  struct Case {
    std::string input;
    bool restoreCommas;
    std::string expected;
  } cases[] = {
      {"&amp;lt;", false, "<"},
      {"&AMP;gt;", false, ">"},
      {"&#38;&#60;&#62;&#91;&#93;", false, "&<>[]"},
      {"it&#39;s &#34;x&#34;&nbsp;!", false, "it's \"x\" !"},
      {"a&#44;b", false, "a&#44;b"},
      {"a&#44;b", true, "a,b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnescapeField(c.input, c.restoreCommas), c.expected) << c.input;
  }
}

TEST_F(EscapeTest, UnicodeAndBinaryPassUnchanged) {
  for (int mode : {1, 2, 4, 5}) {
    SetOutputMode(mode);
    for (std::string text :
         {std::string("晚安喵 한국어 😀"), std::string("a\0b\xff\xfe", 5)}) {
      EXPECT_EQ(EscapeField(text, true), text);
      EXPECT_EQ(UnescapeField(text, true), text);
    }
  }
  std::string big(1 << 20, 'x');
  big[12345] = ',';
  std::string escaped = EscapeField(big, true);
  EXPECT_EQ(escaped.size(), big.size() + 4);
  EXPECT_EQ(UnescapeField(escaped, true), big);
}

}  // namespace
}  // namespace ambertide
