#include "sharecode/share_codes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "lookups/result_text.h"
#include "script/json_document.h"
#include "sharecode/process_values.h"
#include "support/loopback_server.h"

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
            // A '<' has no place in an attribute value.
            "</item><source name=\"Q&#60;Q\" icon=\"https://icon/x.png\"/>"
            "</msg>");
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

// What an XML parser makes of `card`: "brief|title|url|source name" per
// the document, or the parser's complaint.
std::string ParseCard(const std::string& card) {
  ::ambertide::testing::TempDir dir;
  std::string path = dir.Write("card.xml", card);
  std::string out = dir.path() + "/out.txt";
  std::string command =
      "python3 -c \"import sys, xml.dom.minidom as m\n"
      "try:\n"
      " d = m.parse(sys.argv[1]).documentElement\n"
      " t = d.getElementsByTagName('title')[0].firstChild\n"
      " s = d.getElementsByTagName('source')[0]\n"
      " r = '|'.join([d.getAttribute('brief'), t.data if t else '',"
      " d.getAttribute('url'), s.getAttribute('name')])\n"
      "except Exception as e:\n"
      " r = 'not XML: %s' % e\n"
      "open(sys.argv[2], 'w', encoding='utf-8').write(r)\" '" +
      path + "' '" + out + "'";
  if (std::system(command.c_str()) != 0) return "python3 failed";
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(ShareCodesTest, TheCardIsWellFormedXmlWhateverTheTitle) {
  // Titles as uploaders choose them; the lone surrogate arrives through a
  // "\u" escape of an answer.
  const std::string kFffd = "\xEF\xBF\xBD";
  JsonDocument answer;
  ASSERT_TRUE(answer.Parse(R"({"t":"a\ud800b"})"));
  struct Case {
    std::string title, parsed;
  } cases[] = {
      {"T\" onload=\"x", "T\" onload=\"x"},
      {"it's <b>&amp; \"q\"", "it's <b>&amp; \"q\""},
      {"&#39; &# &#x; &#1; &#xD800;", "' &# &#x; &#1; &#xD800;"},
      {answer.GetText("t"), "a" + kFffd + "b"},
      {"bell\x07" "esc\x1b[31m\xff", "bell" + kFffd + "esc" + kFffd + "[31m" + kFffd},
      {"]]> <![CDATA[ --> 【链接】", "]]> <![CDATA[ --> http://p/?a=1&b='"},
  };
  SetCardIconUrl("https://icon/x.png?a=1&b=\"2\"");
  for (int mode : {1, 3, 5}) {
    SetOutputMode(mode);
    for (const Case& c : cases) {
      std::string card = BuildResultText("http://p/?a=1&b='", "http://a",
                                         c.title, "s", "http://c",
                                         "源\"名", c.title);
      EXPECT_EQ(ParseCard(card),
                c.parsed + "|" + c.parsed + "|http://p/?a=1&b='|源\"名")
          << "mode " << mode << ": " << card;
    }
  }
}

TEST_F(ShareCodesTest, UnknownModeAsksForAPlatform) {
  SetOutputMode(0);
  EXPECT_EQ(BuildResultText("p", "a", "t", "s", "c", "", ""), "请选择平台");
}

}  // namespace
}  // namespace ambertide
