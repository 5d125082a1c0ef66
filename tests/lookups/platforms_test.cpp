// NetEase, Kuwo, Kugou and the lyrics search on their recorded answers
// (tests/fixtures). Answers marked "shaped from the notes" have no recording:
// they follow the platform notes.
#include <gtest/gtest.h>

#include "lookups/kugou.h"
#include "lookups/kuwo.h"
#include "lookups/netease.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "support/run_lookup.h"
#include "support/fixtures.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"
#include "text/digest.h"
#include "text/text.h"

namespace ambertide {
namespace {

using ::ambertide::testing::RunLookup;
using ::ambertide::testing::BodyRoute;
using ::ambertide::testing::FixtureRoute;
using ::ambertide::testing::LoopbackHosts;
using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::ReadFixture;
using ::ambertide::testing::RequestHeader;
using ::ambertide::testing::RequestsTo;
using json = nlohmann::json;
using Fields = std::vector<std::string>;

class PlatformsTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetProcessValues(); }
};

TEST_F(PlatformsTest, Netease) {
  LoopbackServer server(
      json::array({FixtureRoute("/api/search/get/web",
                                "netease-search-get-web-badapple.json"),
                   FixtureRoute("/api/song/detail/",
                                "netease-api-song-detail-2017-chengdu.json")}));
  LoopbackHosts hosts(server);
  std::string h = server.host();
  // The recorded answer repeats the member "alias" in its items. The newer
  // search and the player address have no route here (a 404 refusal): the
  // open search and the outer address stand in.
  EXPECT_EQ(SplitResultText(RunLookup(NeteaseLookup, "Bad Apple")),
            (Fields{"https://" + h + "/#/song?id=22645196",
                    "https://" + h + "/song/media/outer/url?id=22645196.mp3",
                    "Bad Apple!!", "のみこ",
                    "http://p1.music.126.net/34YW1QtKxJ_3YnX9ZzKhzw==/"
                    "2946691234868155.jpg"}));
  json search = RequestsTo(server, "/api/search/get/web").at(0);
  EXPECT_EQ(search["query"], "s=Bad%20Apple&type=1&offset=0&limit=10");
  EXPECT_EQ(RequestHeader(search, "Referer"), "https://music.163.com/");
  EXPECT_EQ(RequestsTo(server, "/api/song/detail/").at(0)["query"],
            "id=22645196&ids=%5B22645196%5D");
  SetOutputMode(2);
  EXPECT_EQ(RunLookup(NeteaseLookup, "Bad Apple"), "[CQ:music,id=22645196,type=163]");
}

TEST_F(PlatformsTest, NeteaseOldSearchNamesItsCoverAndRefusalsFindNothing) {
  LoopbackServer server(json::array(
      {FixtureRoute("/api/search/get/web",
                    "netease-s.music.163.com-search-get-2017-chengdu.json")}));
  LoopbackHosts hosts(server);
  Fields f = SplitResultText(RunLookup(NeteaseLookup, "成都"));
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[2], "成都");
  EXPECT_EQ(
      f[4],
      "http://p1.music.126.net/34YW1QtKxJ_3YnX9ZzKhzw==/2946691234868155.jpg");
  EXPECT_TRUE(RequestsTo(server, "/api/song/detail/").empty());
  for (std::string answer : {R"({"code":-460,"msg":"Cheating"})",
                             R"({"result":{"songCount":0},"code":200})"}) {
    LoopbackServer refusing(
        json::array({BodyRoute("/api/search/get/web", answer)}));
    LoopbackHosts refusing_hosts(refusing);
    EXPECT_EQ(RunLookup(NeteaseLookup, "x"), EmptyResultMessage()) << answer;
  }
}

TEST_F(PlatformsTest, Kuwo) {
  LoopbackServer server(json::array(
      {FixtureRoute("/r.s",
                    "kuwo-search-r.s-pc-nonstrict-2026-qingtian-fragment.txt"),
       // shaped from the notes: anti.s and the artist picture service answer
       // an address as plain text
       BodyRoute("/anti.s", "http://sycdn.kuwo.cn/abc/152809941.mp3\r\n"),
       BodyRoute("/pic.web", "http://img1.kwcdn.kuwo.cn/star/starheads/500/"
                             "152809941.jpg\n")}));
  LoopbackHosts hosts(server, {{"cookies", "kuwo", "kw_token=SECRET"}});
  std::string h = server.host();
  // The recorded first item is an accompaniment: the hit is the second. The
  // recorded fragment has no picture: the cover comes from the song's id.
  EXPECT_EQ(RunLookup(KuwoLookup, "晴天"),
            "http://" + h +
                "/play_detail/152809941,"
                "http://sycdn.kuwo.cn/abc/152809941.mp3,"
                "志明与春娇+晴天 (2013小巨蛋演唱会第三场),周杰伦&#38;五月天,"
                "http://img1.kwcdn.kuwo.cn/star/starheads/500/152809941.jpg");
  EXPECT_EQ(RequestsTo(server, "/anti.s").at(0)["query"],
            "type=convert_url&rid=MUSIC_152809941&format=mp3&response=url");
  EXPECT_EQ(RequestsTo(server, "/pic.web").at(0)["query"],
            "type=rid_pic&pictype=url&size=500&rid=152809941");
  EXPECT_EQ(RequestsTo(server, "/r.s").at(0)["query"],
            "all=%E6%99%B4%E5%A4%A9&ft=music&itemset=web_2013&client=kt&pn=0"
            "&rn=10&rformat=json&encoding=utf8");
  // These services answer over plain HTTP: the cookie stays at home.
  for (const json& r : server.Requests()) {
    EXPECT_EQ(RequestHeader(r, "Cookie"), "") << r["path"];
  }
}

TEST_F(PlatformsTest, KuwoEntitiesEscapesCoverAndRefusals) {
  // shaped from the notes, with the recorded second item's artist
  LoopbackServer server(json::array(
      {BodyRoute(
           "/r.s",
           "{'abslist':[{'ARTIST':'周杰伦\\\\u0026五月天','NAME':'It&#39;s"
           "&nbsp;A&amp;B','MUSICRID':'MUSIC_152809941',"
           "'web_albumpic_short':'120/s4s20/4/1500001.jpg'}]}"),
       BodyRoute("/anti.s", "res not found")}));
  LoopbackHosts hosts(server);
  Fields f = SplitResultText(RunLookup(KuwoLookup, "x"));
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[1], "");  // the refusal leaves the address empty
  EXPECT_EQ(f[2], "It's A&#38;B");
  EXPECT_EQ(f[3], "周杰伦&#38;五月天");
  EXPECT_EQ(f[4], "https://" + server.host() +
                      "/star/albumcover/500/s4s20/4/1500001.jpg");
  LoopbackServer empty(json::array({BodyRoute("/r.s", "{'abslist':[]}")}));
  LoopbackHosts empty_hosts(empty);
  EXPECT_EQ(RunLookup(KuwoLookup, "x"), EmptyResultMessage());
}

TEST_F(PlatformsTest, Kugou) {
  std::string wrapped =
      "<!--KG_TAG_RES_START-->" +
      ReadFixture("kugou-mobilecdn-api-v3-search-song-2017-maobuyi.json") +
      "<!--KG_TAG_RES_END-->";
  LoopbackServer server(json::array(
      {BodyRoute("/api/v3/search/song", wrapped),
       FixtureRoute("/yy/index.php",
                    "kugou-play-getdata-2020-envelope-reconstructed.json")}));
  // The play data answers only with the user's cookie (a device id, no
  // login); the anonymous mobile form has no answer here.
  std::string cookie = "kg_mid=0123456789abcdef0123456789abcdef; kg_dfid=D1";
  LoopbackHosts hosts(server, {{"cookies", "kugou", cookie}});
  EXPECT_EQ(SplitResultText(RunLookup(KugouLookup, "一半")),
            (Fields{"https://" + server.host() +
                        "/song/#hash=f9bc758420ae566899186d5103227206&#38;"
                        "album_id=3015376",
                    "https://webfs.yun.kugou.com/202003052132/"
                    "064af3239518521bc0eba0d8314fa4b1/G192/M05/02/17/"
                    "AA4DAF41PkyAV7m6ADFwuRfDeYU121.mp3",
                    "시작", "Gaho",
                    "http://imge.kugou.com/stdmusic/20200201/"
                    "20200201164809215909.jpg"}));
  json search = RequestsTo(server, "/api/v3/search/song").at(0);
  EXPECT_TRUE(search["tls"].get<bool>());
  EXPECT_EQ(search["query"],
            "format=json&keyword=%E4%B8%80%E5%8D%8A&page=1&pagesize=10"
            "&showtype=1");
  json play = RequestsTo(server, "/yy/index.php").at(0);
  EXPECT_TRUE(play["tls"].get<bool>());
  EXPECT_EQ(
      play["query"],
      "r=play/getdata&hash=f9bc758420ae566899186d5103227206&album_id=3015376");
  EXPECT_EQ(RequestHeader(play, "Cookie"), cookie);
}

TEST_F(PlatformsTest, KugouRefusedPlayDataUsesTheTracker) {
  LoopbackServer server(json::array(
      {FixtureRoute("/api/v3/search/song",
                    "kugou-mobilecdn-api-v3-search-song-2017-maobuyi.json"),
       // shaped from the notes: err_code 30020 asks for a verification
       BodyRoute("/yy/index.php", R"({"status":0,"err_code":30020,"data":[]})"),
       FixtureRoute("/i/v2/", "kugou-trackercdn-i-v2-cmd26-2018.json")}));
  LoopbackHosts hosts(server, {{"cookies", "kugou", "kg_mid=M1"}});
  std::string text = RunLookup(KugouLookup, "一半");
  Fields f = SplitResultText(text);
  ASSERT_EQ(f.size(), 5u) << text;
  EXPECT_EQ(f[4], "");  // no cover without the play data
  EXPECT_EQ(f[1],
            "http://fs.android2.kugou.com/ab9cd4b65f84cd5aaa22964c6249fd63/"
            "5b209a25/G109/M08/11/05/rQ0DAFmFw8aAHidgACnw0pPZWK4975.mp3");
  EXPECT_EQ(f[2], "一半 (Live)");
  EXPECT_EQ(f[3], "薛之谦、毛不易");
  json tracker = RequestsTo(server, "/i/v2/").at(0);
  EXPECT_EQ(tracker["query"],
            "cmd=25&pid=2&behavior=play&hash=f9bc758420ae566899186d5103227206"
            "&key=" +
                Md5Hex("f9bc758420ae566899186d5103227206kgcloudv2") +
                "&album_id=3015376");
  // The tracker is plain HTTP: the cookie stays at home.
  EXPECT_EQ(RequestHeader(tracker, "Cookie"), "");
  LoopbackServer empty(json::array({BodyRoute(
      "/api/v3/search/song", R"({"status":1,"data":{"info":[]}})")}));
  LoopbackHosts empty_hosts(empty);
  EXPECT_EQ(RunLookup(KugouLookup, "x"), EmptyResultMessage());
}

TEST_F(PlatformsTest, Lyrics) {
  LoopbackServer server(json::array(
      {FixtureRoute("/search", "kugou-lyrics-search-jiuer.json"),
       FixtureRoute("/download", "kugou-lyrics-download-lrc-jiuer.json")}));
  LoopbackHosts hosts(server);
  std::string lyrics = RunLookup(KugouLyricsLookup, "九儿 谭晶");
  EXPECT_EQ(lyrics.substr(0, lyrics.find('\n')), "[00:00.72]谭晶 - 九儿(Live)");
  EXPECT_EQ(lyrics.find('\r'), std::string::npos);
  EXPECT_GT(std::count(lyrics.begin(), lyrics.end(), '\n'), 5);
  EXPECT_EQ(
      RequestsTo(server, "/download").at(0)["query"],
      "ver=1&client=pc&id=22648922&accesskey=8B7F267336274532A756C632DC021EE4"
      "&fmt=lrc&charset=utf8");
  LoopbackServer none(
      json::array({BodyRoute("/search", R"({"status":200,"candidates":[]})")}));
  LoopbackHosts none_hosts(none);
  EXPECT_EQ(RunLookup(KugouLyricsLookup, "x"), "");
}

TEST(KugouWrapperTest, StripsTheTagsOnly) {
  EXPECT_EQ(StripKugouWrapper("<!--KG_TAG_RES_START-->{}<!--KG_TAG_RES_END-->"),
            "{}");
  EXPECT_EQ(StripKugouWrapper("{\"a\":1}"), "{\"a\":1}");
  EXPECT_EQ(StripKugouWrapper("<!--KG_TAG_RES_START-->{}"), "{}");
}

}  // namespace
}  // namespace ambertide
