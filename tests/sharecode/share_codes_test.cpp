#include "sharecode/share_codes.h"

#include <gtest/gtest.h>

#include "lookups/result_text.h"
#include "sharecode/process_values.h"

namespace ambertide {
namespace {

class ShareCodesTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetProcessValues(); }
};

TEST_F(ShareCodesTest, CqIdCode) {
  EXPECT_EQ(BuildCqIdCode(12345, ""), "[CQ:music,id=12345,type=qq]");
  EXPECT_EQ(BuildCqIdCode(12345, "", true),
            "[CQ:music,id=12345,type=qq,style=1]");
  EXPECT_EQ(BuildCqIdCode(9007199254740993LL, "163"),
            "[CQ:music,id=9007199254740993,type=163]");
  EXPECT_EQ(BuildCqIdCode(1, "a,b]"), "[CQ:music,id=1,type=a&#44;b&#93;]");
}

TEST_F(ShareCodesTest, CustomCodeEscapesWithNamedEntities) {
  SetOutputMode(2);
  EXPECT_EQ(BuildResultText("http://p/?a=1&b=2", "http://a", "a&b[1],c", "歌手",
                            "http://c", "QQ音乐", "a&b[1],c"),
            "[CQ:music,type=custom,url=http://p/?a=1&amp;b=2,audio=http://a,"
            "title=a&amp;b&#91;1&#93;&#44;c,content=歌手,image=http://c]");
}

TEST_F(ShareCodesTest, XmlCard) {
  SetCardIconUrl("https://icon/x.png");
  SetOutputMode(1);
  std::string card = BuildResultText("http://page", "http://audio", "a&b[1],c",
                                     "Singer", "http://cover", "Q<Q", "");
  EXPECT_EQ(card,
            "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>"
            "<msg serviceID=\"2\" templateID=\"1\" action=\"web\" "
            "brief=\"Ambertide\" sourceMsgId=\"0\" url=\"http://page\" "
            "flag=\"0\" adverSign=\"0\" multiMsgFlag=\"0\"><item layout=\"2\">"
            "<audio cover=\"http://cover\" src=\"http://audio\" />"
            "<title>a&#38;b&#91;1&#93;&#44;c</title><summary>Singer</summary>"
            "</item><source name=\"Q<Q\" icon=\"https://icon/x.png\"/></msg>");
  // The brief is the escaped title when given.
  EXPECT_NE(BuildResultText("p", "a", "t&", "s", "c", "", "t&")
                .find("brief=\"t&#38;\""),
            std::string::npos);
  // A placeholder inside the title is replaced by the later steps.
  SetOutputMode(3);
  std::string tricky =
      BuildResultText("http://page", "", "【链接】", "", "", "", "x");
  EXPECT_NE(tricky.find("<title>http://page</title>"), std::string::npos);
  // ...but one replaced before the title went in stays as written.
  std::string early =
      BuildResultText("http://page", "", "【音频】", "", "", "", "x");
  EXPECT_NE(early.find("<title>【音频】</title>"), std::string::npos);
  SetOutputMode(5);
  EXPECT_NE(BuildResultText("", "", "a&b", "", "", "", "").find("a&amp;b"),
            std::string::npos);
}

TEST_F(ShareCodesTest, UnknownModeAsksForAPlatform) {
  SetOutputMode(0);
  EXPECT_EQ(BuildResultText("p", "a", "t", "s", "c", "", ""), "请选择平台");
}

}  // namespace
}  // namespace ambertide
