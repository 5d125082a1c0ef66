#include "text/charset.h"

#include <gtest/gtest.h>

namespace ambertide {
namespace {

// "晚安" in GBK.
constexpr char kGbkWanAn[] = "\xCD\xED\xB0\xB2";

TEST(CharsetTest, GbkFamilyDecodesAsGb18030) {
  for (const char* name : {"GBK", "gbk", "gb2312", "GB18030"}) {
    auto text = DecodeToUtf8(kGbkWanAn, name);
    ASSERT_TRUE(text) << name;
    EXPECT_EQ(*text, "晚安") << name;
  }
  // A character GBK lacks but GB18030 has (four-byte form): U+20000.
  auto rare = DecodeToUtf8("\x95\x32\x82\x36", "gbk");
  ASSERT_TRUE(rare);
  EXPECT_EQ(*rare, "\xF0\xA0\x80\x80");
}

TEST(CharsetTest, UndecodableBytesBecomeReplacementCharacters) {
  auto text = DecodeToUtf8(
      "a\xFF"
      "b\xCD",
      "gbk");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  // Found by fuzzing: iconv passed a sequence beyond U+10FFFF through.
  EXPECT_EQ(DecodeToUtf8("\xF4\xAB\x94\xA7", "utf-8").value_or(""),
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  auto utf8 = DecodeToUtf8("x\xC3", "utf-8");
  ASSERT_TRUE(utf8);
  EXPECT_EQ(*utf8, "x\xEF\xBF\xBD");
}

TEST(CharsetTest, OtherCharsetsAndUnknownNames) {
  EXPECT_EQ(DecodeToUtf8("\xE9", "ISO-8859-1").value_or(""), "é");
  EXPECT_EQ(DecodeToUtf8("\x82\xA0", "Shift_JIS").value_or(""), "あ");
  EXPECT_FALSE(DecodeToUtf8("abc", "no-such-charset"));
  EXPECT_EQ(EncodeFromUtf8("晚安", "GBK").value_or(""), kGbkWanAn);
}

TEST(CharsetTest, SniffsTheMetaCharsetInTheFirst1024Characters) {
  struct Case {
    std::string page, expected;
  } cases[] = {
      {"<html><meta charset=\"utf-8\">", "utf-8"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\">",
       "GBK"},
      {"<meta content='text/html; charset=gb2312'>", "gb2312"},
      {std::string(1100, ' ') + "<meta charset=\"gbk\">", ""},
      // Characters, not bytes: 1000 Chinese characters are 3000 bytes.
      {std::string("<meta charset=big5>") + std::string(10, 'x'), "big5"},
      {"<META charset=gbk>", ""},  // case-sensitive, as declared
      {"no meta here", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SniffMetaCharset(c.page), c.expected) << c.page.substr(0, 60);
  }
  std::string wide;
  for (int i = 0; i < 1000; ++i) wide += "字";
  EXPECT_EQ(SniffMetaCharset("<meta charset=gbk>" + wide), "gbk");
  EXPECT_EQ(SniffMetaCharset(wide + "<meta charset=gbk>"), "gbk");
  EXPECT_EQ(SniffMetaCharset(wide + wide.substr(0, 30) + "<meta charset=gbk>"),
            "");
}

TEST(CharsetTest, SniffReadsAFewKilobytesWhateverTheBytes) {
  // A run of continuation bytes once counted as one character, so the
  // window became the whole body and the search recursed once per byte.
  std::string hostile = "<metaa" + std::string(200000, '\x80');
  EXPECT_EQ(SniffMetaCharset(hostile), "");
  EXPECT_EQ(SniffMetaCharset(hostile + "charset=gbk"), "");
  // Within the window such bytes still do not hide a declaration.
  EXPECT_EQ(SniffMetaCharset("<meta " + std::string(3000, '\x80') +
                             " charset=gbk>"),
            "gbk");
  EXPECT_EQ(SniffMetaCharset("<meta " + std::string(5000, '\x80') +
                             " charset=gbk>"),
            "");
}

TEST(CharsetTest, SniffFindsTheFirstDeclarationOnAMetaLine) {
  struct Case {
    std::string page, expected;
  } cases[] = {
      {"<meta charset=\"\">\n<meta charset=gbk>", "gbk"},
      {"<meta charset=\"\"> <meta charset=big5>", "big5"},
      {"<meta\ncharset=gbk>", ""},  // the name must be on the tag's line
      {"<metacharset=gbk>", ""},     // one character at least between
      {"<meta xcharset=-gbk", "gbk"},
      {"<meta xcharset=- x", "-"},
      {"<meta x charset='utf-8'", "utf-8"},
      {"<meta x charset=\"\x80", ""},
      {"<<meta <meta charset=euc-kr", "euc-kr"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SniffMetaCharset(c.page), c.expected) << c.page;
  }
}

TEST(CharsetTest, SanitizeKeepsValidTextAndReplacesTheRest) {
  EXPECT_EQ(SanitizeUtf8("한국어😀"), "한국어😀");
  EXPECT_EQ(SanitizeUtf8("a\xED\xA0\x80z"),
            "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
}

}  // namespace
}  // namespace ambertide
