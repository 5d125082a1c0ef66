#include "lookups/result_text.h"

#include <gtest/gtest.h>

#include "lookups/platform_table.h"
#include "sharecode/process_values.h"

namespace ambertide {
namespace {

using Fields = std::vector<std::string>;

TEST(ResultTextTest, FiveFieldsInMode4) {
  ResetProcessValues();
  EXPECT_EQ(BuildResultText("http://p", "http://a?x=1&y=2", "A, B", "歌手",
                            "http://c", "QQ音乐", "A, B"),
            "http://p,http://a?x=1&#38;y=2,A&#44; B,歌手,http://c");
  EXPECT_EQ(BuildResultText("", "", "", "", "", "", ""), ",,,,");
  EXPECT_EQ(
      SplitResultText(BuildResultText("p", "a", "A, B, C", "s", "c", "", ""))
          .size(),
      5u);
}

TEST(ResultTextTest, SplitRules) {
  struct Case {
    std::string text;
    Fields expected;
  } cases[] = {
      {"", {}},
      {",,,,", {"", "", "", "", ""}},
      {"p,a,t,s,", {"p", "a", "t", "s", ""}},
      {"p,a,t,s,c", {"p", "a", "t", "s", "c"}},
      {"p,a,t,s,c,x", {"p", "a", "t", "s", "c", "x"}},
      {"结果为空，请换个搜索词", {"结果为空，请换个搜索词"}},
      {",x", {"", "x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitResultText(c.text), c.expected) << c.text;
  }
}

TEST(ResultTextTest, UnicodeAndBadBytesSurviveEveryMode) {
  std::string title = "晚安喵 한국어 😀";
  std::string binary("a\0b\xff", 4);
  for (int mode : {1, 2, 3, 4, 5}) {
    SetOutputMode(mode);
    std::string text = BuildResultText("p", binary, title, title, "c", "", "");
    EXPECT_NE(text.find(title), std::string::npos) << mode;
    // The card is XML: a NUL and a byte that is no UTF-8 become U+FFFD
    // there; the other forms carry the bytes as they came.
    bool card = mode == 1 || mode == 3 || mode == 5;
    EXPECT_NE(text.find(card ? "a\uFFFDb\uFFFD" : binary), std::string::npos)
        << mode;
  }
  SetOutputMode(4);
  std::string big(1 << 20, 'y');
  Fields fields =
      SplitResultText(BuildResultText("p", big, "t", "s", "c", "", ""));
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[1], big);
  ResetProcessValues();
}

TEST(PlatformTableTest, FourteenRowsInIndexOrder) {
  auto platforms = Platforms();
  ASSERT_EQ(platforms.size(), 14u);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(platforms[i].index, i);
  EXPECT_EQ(platforms[0].label, "QQ音乐");
  EXPECT_EQ(platforms[1].sourceName, "网易云音乐");
  EXPECT_EQ(platforms[1].cqType, "163");
  EXPECT_EQ(platforms[13].label, "音悦台");
  EXPECT_EQ(FindPlatform(14), nullptr);
  EXPECT_EQ(RunPlatformLookup(-1, "x"), EmptyResultMessage());
}

}  // namespace
}  // namespace ambertide
