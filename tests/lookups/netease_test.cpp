// NetEase's cloudsearch, the eapi player address and the browser cookies.
// The cloudsearch and player answers are shaped from the platform notes
// (no recording exists); the open search's answers are recorded
// (tests/fixtures).
#include <gtest/gtest.h>
#include <stdlib.h>

#include "config/state_store.h"
#include "lookups/netease.h"
#include "lookups/netease_eapi.h"
#include "lookups/platform_table.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "support/fixtures.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"
#include "text/text.h"

namespace ambertide {
namespace {

using ::ambertide::testing::BodyRoute;
using ::ambertide::testing::FixtureRoute;
using ::ambertide::testing::LoopbackHosts;
using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::RequestHeader;
using ::ambertide::testing::RequestsTo;
using ::ambertide::testing::RunCliBinary;
using ::ambertide::testing::TempDir;
using ::ambertide::testing::WriteLoopbackConfig;
using json = nlohmann::json;
using Fields = std::vector<std::string>;

constexpr char kCloudsearch[] = "/api/cloudsearch/pc";
constexpr char kPlayer[] = "/eapi/song/enhance/player/url/v1";
constexpr char kKey[] = "e82ckenh8dichen8";

// shaped from the notes: an accompaniment first, then the song
constexpr char kCloudAnswer[] =
    R"j({"result":{"songs":[)j"
    R"j({"id":5257138,"name":"晴天 (伴奏)","ar":[{"id":1,"name":"某人"}],)j"
    R"j("al":{"id":9,"name":"伴奏集","picUrl":"https://p1.music.126.net/b.jpg"}},)j"
    R"j({"id":186016,"name":"晴天","ar":[{"id":6452,"name":"周杰伦"}],)j"
    R"j("al":{"id":18905,"name":"叶惠美","picUrl":"https://p1.music.126.net/q.jpg"}},)j"
    R"j({"id":186017,"name":"晴天 (Live)","ar":[{"id":6452,"name":"周杰伦"},)j"
    R"j({"id":7,"name":"五月天"}],"al":{"id":3,"name":"现场","picUrl":"https://p1.music.126.net/l.jpg"}})j"
    R"j(],"songCount":3},"code":200})j";
constexpr char kPlayerAnswer[] =
    R"({"data":[{"id":186016,"url":"https://m701.music.126.net/q.flac",)"
    R"("br":999000,"level":"lossless"},{"id":186017,"url":null,"br":0}],"code":200})";

json PlayerRoute(const std::string& answer) {
  return {{"path", kPlayer},
          {"verify", "netease_eapi"},
          {"key", kKey},
          {"eapi_path", "/api/song/enhance/player/url/v1"},
          {"refusal", R"({"code":-462,"message":"参数错误"})"},
          {"body", answer}};
}

// Each test keeps its own state file.
class NeteaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("AMBERTIDE_STATE", (state_.path() + "/window.ini").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("AMBERTIDE_STATE");
    ResetProcessValues();
  }
  TempDir state_;
};

TEST_F(NeteaseTest, CloudsearchSkipsTheAccompanimentAndAsksThePlayer) {
  LoopbackServer server(json::array(
      {BodyRoute(kCloudsearch, kCloudAnswer), PlayerRoute(kPlayerAnswer)}));
  LoopbackHosts hosts(server);
  LookupContext context;
  Fields f = SplitResultText(NeteaseLookup("晴天", context));
  EXPECT_EQ(f, (Fields{"https://" + server.host() + "/#/song?id=186016",
                       "https://m701.music.126.net/q.flac", "晴天", "周杰伦",
                       "https://p1.music.126.net/q.jpg"}));
  ASSERT_EQ(context.Hits().size(), 1u);
  EXPECT_EQ(context.Hits()[0].album, "叶惠美");
  EXPECT_EQ(context.Hits()[0].songId, "186016");
  EXPECT_EQ(context.Hits()[0].quality, "flac");

  json search = RequestsTo(server, kCloudsearch).at(0);
  EXPECT_EQ(search["method"], "POST");
  EXPECT_TRUE(search["tls"]);
  EXPECT_EQ(search["body"], "s=%E6%99%B4%E5%A4%A9&type=1&limit=10&offset=0");
  EXPECT_EQ(RequestHeader(search, "Referer"), "https://music.163.com/");
  // The cover comes with the item: no detail request.
  EXPECT_TRUE(RequestsTo(server, "/api/song/detail/").empty());
  EXPECT_TRUE(RequestsTo(server, "/api/search/get/web").empty());

  // The server decrypted the params with the key and checked path and digest.
  json player = RequestsTo(server, kPlayer).at(0);
  EXPECT_TRUE(player["tls"]);
  ASSERT_TRUE(player["verified"].is_object()) << player.dump();
  EXPECT_EQ(player["verified"]["body"]["ids"], "[186016]");
  EXPECT_EQ(player["verified"]["body"]["level"], "hires");
  EXPECT_EQ(player["verified"]["body"]["header"], R"({"os":"pc"})");
}

TEST_F(NeteaseTest, QualityNamesThePlayerLevel) {
  LoopbackServer server(json::array(
      {BodyRoute(kCloudsearch, kCloudAnswer), PlayerRoute(kPlayerAnswer)}));
  struct Case {
    std::string option, setting, level;
  } cases[] = {{"128", "", "standard"},  {"320", "", "exhigh"},
               {"flac", "", "lossless"}, {"best", "128", "hires"},
               {"", "320", "exhigh"},    {"", "", "hires"}};
  for (const Case& c : cases) {
    LoopbackHosts hosts(server, {{"netease", "quality", c.setting}});
    LookupOptions options;
    options.quality = c.option;
    LookupContext context(options);
    NeteaseLookup("晴天", context);
    EXPECT_EQ(RequestsTo(server, kPlayer).back()["verified"]["body"]["level"],
              c.level)
        << c.option << "/" << c.setting;
  }
}

TEST_F(NeteaseTest, AWrongKeyIsRefusedAndTheOuterAddressStandsIn) {
  LoopbackServer server(json::array(
      {BodyRoute(kCloudsearch, kCloudAnswer), PlayerRoute(kPlayerAnswer)}));
  LoopbackHosts hosts(server, {{"netease", "eapi_key", "0123456789abcdef"}});
  LookupContext context;
  Fields f = SplitResultText(NeteaseLookup("晴天", context));
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[1], "https://" + server.host() +
                      "/song/media/outer/url?id=186016.mp3");
  EXPECT_EQ(context.Hits().at(0).quality, "128");
  EXPECT_TRUE(RequestsTo(server, kPlayer).at(0)["verified"].is_null());
  EXPECT_EQ(context.Status(), LookupStatus::kHit);
}

TEST_F(NeteaseTest, BrowserCookiesAreMadeOnceAndTheUsersOwnWins) {
  LoopbackServer server(json::array(
      {BodyRoute(kCloudsearch, kCloudAnswer), PlayerRoute(kPlayerAnswer)}));
  {
    LoopbackHosts hosts(server);
    LookupContext first;
    NeteaseLookup("晴天", first);
    LookupContext second;
    NeteaseLookup("晴天", second);
  }
  auto searches = RequestsTo(server, kCloudsearch);
  ASSERT_EQ(searches.size(), 2u);
  std::string cookie = RequestHeader(searches[0], "Cookie");
  EXPECT_EQ(cookie, RequestHeader(searches[1], "Cookie"));
  EXPECT_EQ(cookie.rfind("NMTID=00O", 0), 0u) << cookie;
  size_t nuid = cookie.find("; _ntes_nuid=");
  ASSERT_NE(nuid, std::string::npos);
  std::string id = cookie.substr(nuid + 13, 32);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(cookie.find("; _ntes_nnid=" + id + ","), std::string::npos);
  EXPECT_TRUE(cookie.ends_with("; os=pc"));
  EXPECT_EQ(RequestHeader(RequestsTo(server, kPlayer).at(0), "Cookie"), cookie);
  // Kept in the state file, never in the settings.
  EXPECT_EQ(ReadState("netease", "ntes_nuid"), id);
  EXPECT_EQ(cookie, "NMTID=" + ReadState("netease", "nmtid") +
                        "; _ntes_nuid=" + id + "; _ntes_nnid=" + id + "," +
                        ReadState("netease", "ntes_nnid_time") + "; os=pc");

  LoopbackHosts own(server, {{"cookies", "netease", "MUSIC_U=mine"}});
  LookupContext context;
  NeteaseLookup("晴天", context);
  EXPECT_EQ(RequestHeader(RequestsTo(server, kCloudsearch).back(), "Cookie"),
            "MUSIC_U=mine");
}

TEST_F(NeteaseTest, ARefusedCloudsearchFallsBackToTheOpenSearch) {
  // The recorded open-search answer after the newer one's refusals.
  for (std::string refusal : {R"({"code":405,"msg":"操作频繁"})",
                              R"({"code":-460,"msg":"Cheating"})"}) {
    LoopbackServer server(json::array(
        {BodyRoute(kCloudsearch, refusal),
         FixtureRoute("/api/search/get/web",
                      "netease-search-get-web-badapple.json"),
         FixtureRoute("/api/song/detail/",
                      "netease-api-song-detail-2017-chengdu.json"),
         PlayerRoute(R"({"data":[{"id":22645196,"url":null}],"code":200})")}));
    LoopbackHosts hosts(server);
    LookupContext context;
    Fields f = SplitResultText(NeteaseLookup("Bad Apple", context));
    ASSERT_EQ(f.size(), 5u) << refusal;
    EXPECT_EQ(f[2], "Bad Apple!!");
    EXPECT_EQ(RequestsTo(server, "/api/search/get/web").at(0)["tls"], true);
  }
  // Both refuse: the platform's own words are the reason.
  LoopbackServer server(json::array(
      {BodyRoute(kCloudsearch, R"({"code":405})"),
       BodyRoute("/api/search/get/web", R"({"code":405})")}));
  LoopbackHosts hosts(server);
  LookupContext context;
  EXPECT_EQ(NeteaseLookup("x", context), EmptyResultMessage());
  EXPECT_EQ(context.Status(), LookupStatus::kRefused);
  EXPECT_EQ(context.Reason(), server.host() + ": code 405");
  // An empty normal answer finds nothing, and asks nothing more.
  LoopbackServer empty(json::array({BodyRoute(
      kCloudsearch, R"({"result":{"songCount":0},"code":200})")}));
  LoopbackHosts empty_hosts(empty);
  LookupContext none;
  EXPECT_EQ(NeteaseLookup("x", none), EmptyResultMessage());
  EXPECT_EQ(none.Status(), LookupStatus::kNoHit);
  EXPECT_EQ(empty.Requests().size(), 1u);
}

TEST_F(NeteaseTest, ListingAsksThePlayerOnceForEveryListedHit) {
  LoopbackServer server(json::array(
      {BodyRoute(kCloudsearch, kCloudAnswer), PlayerRoute(kPlayerAnswer)}));
  LoopbackHosts hosts(server);
  LookupOptions options;
  options.listCount = 3;
  LookupContext context(options);
  NeteaseLookup("晴天", context);
  std::vector<Hit> hits = context.Hits();
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].songId, "186016");
  EXPECT_EQ(hits[1].songId, "5257138");
  EXPECT_EQ(hits[2].songId, "186017");
  EXPECT_EQ(hits[2].song.singer, "周杰伦/五月天");
  // No address for the third: the outer one.
  EXPECT_NE(hits[2].song.audioUrl.find("/song/media/outer/url?id=186017.mp3"),
            std::string::npos);
  auto players = RequestsTo(server, kPlayer);
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0]["verified"]["body"]["ids"], "[186016,5257138,186017]");
}

TEST_F(NeteaseTest, EapiParamsOfAKnownText) {
  // Made with `openssl enc -aes-128-ecb -nosalt` from the text and digest.
  EXPECT_EQ(EapiParams("/api/a", "{}", kKey),
            "FE639602062D8C67CA0F2F2C98DD2FB347525EC1C935138EBF422AA93B56B0DC"
            "9654CD071CD85DCA2D5DDE123423F1268355E2D7A05B314406648CEB67346845"
            "8CD951C2135CCC972EA2D0A1C84CECE2");
  EXPECT_EQ(EapiParams("/api/a", "{}", "short"), "");
}

TEST_F(NeteaseTest, TheCommandLineGivesTheFiveValues) {
  LoopbackServer server(json::array(
      {BodyRoute(kCloudsearch, kCloudAnswer), PlayerRoute(kPlayerAnswer)}));
  TempDir dir;
  std::string config = WriteLoopbackConfig(dir, server);
  auto run = RunCliBinary({"search", "--platform", "1", "--json", "晴天"}, config);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  json out = json::parse(run.out);
  EXPECT_EQ(out["title"], "晴天");
  EXPECT_EQ(out["singer"], "周杰伦");
  EXPECT_EQ(out["audio"], "https://m701.music.126.net/q.flac");
  EXPECT_EQ(out["cover"], "https://p1.music.126.net/q.jpg");
  EXPECT_EQ(out["page"], "https://" + server.host() + "/#/song?id=186016");
}

}  // namespace
}  // namespace ambertide
