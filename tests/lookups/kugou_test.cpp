// Kugou's tiers and its play forms: the anonymous mobile play info, the play
// data with the user's cookie, the signed songinfo form with a logged-in
// cookie (the server recomputes the signature with the secret and refuses a
// wrong one) and the tracker. The search and play answers here are shaped
// from the platform notes; the tracker's is recorded (tests/fixtures).
#include <gtest/gtest.h>

#include "lookups/kugou.h"
#include "lookups/lookup_context.h"
#include "lookups/result_text.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"

namespace ambertide {
namespace {

using ::ambertide::testing::BodyRoute;
using ::ambertide::testing::FixtureRoute;
using ::ambertide::testing::LoopbackHosts;
using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::RequestHeader;
using ::ambertide::testing::RequestsTo;
using json = nlohmann::json;

constexpr char kSecret[] = "NVPh5oo715z5DIWAeQlhMDsWXXQV4hwt";

// The first item is an accompaniment by its own flag only.
constexpr char kSearch[] =
    R"({"status":1,"errcode":0,"data":{"info":[)"
    R"({"hash":"ACC1","320hash":"","sqhash":"","songname":"一半",)"
    R"("singername":"伴唱","album_id":"11","Accompany":1},)"
    R"({"hash":"H128","320hash":"H320","sqhash":"HSQ","songname":"一半",)"
    R"("singername":"歌手","album_id":"22","album_name":"专辑","Accompany":0}]}})";

json InfoRoute(const std::string& hash, const std::string& url) {
  return {{"path", "/app/i/getSongInfo.php"},
          {"query_contains", "hash=" + hash},
          {"body", R"({"errcode":0,"url":")" + url +
                       R"(","songName":"一半","author_name":"歌手",)"
                       R"("album_img":"http://imge.kugou.com/{size}/c.jpg"})"}};
}

LookupOptions WithQuality(const std::string& quality) {
  LookupOptions options;
  options.quality = quality;
  return options;
}

TEST(KugouTest, AnonymousMobileFormAtTheBestTierAtOrBelowTheQualityWanted) {
  LoopbackServer server(json::array(
      {BodyRoute("/api/v3/search/song", kSearch),
       InfoRoute("HSQ", "https://webfs.kugou.com/sq.flac"),
       InfoRoute("H320", "https://webfs.kugou.com/320.mp3"),
       InfoRoute("H128", "https://webfs.kugou.com/128.mp3")}));
  LoopbackHosts hosts(server);
  struct Case {
    std::string quality, hash, tier;
  };
  for (const Case& c : std::vector<Case>{{"", "HSQ", "flac"},
                                         {"best", "HSQ", "flac"},
                                         {"flac", "HSQ", "flac"},
                                         {"320", "H320", "320"},
                                         {"128", "H128", "128"}}) {
    LookupContext context(WithQuality(c.quality));
    std::vector<std::string> f = SplitResultText(KugouLookup("一半", context));
    ASSERT_EQ(f.size(), 5u) << c.quality;
    EXPECT_EQ(f[3], "歌手");  // the flagged accompaniment is passed over
    EXPECT_EQ(f[4], "http://imge.kugou.com/400/c.jpg");
    Hit hit = context.Hits().at(0);
    EXPECT_EQ(hit.quality, c.tier) << c.quality;
    EXPECT_EQ(hit.songId, "H128");
    EXPECT_EQ(hit.album, "专辑");
    json info = RequestsTo(server, "/app/i/getSongInfo.php").back();
    EXPECT_EQ(info["query"], "cmd=playInfo&hash=" + c.hash);
    EXPECT_NE(RequestHeader(info, "User-Agent").find("Mobile"),
              std::string::npos);
    EXPECT_EQ(RequestHeader(info, "Referer"), "http://m.kugou.com");
  }
  // Without the user's cookie neither cookie form is asked.
  EXPECT_TRUE(RequestsTo(server, "/yy/index.php").empty());
  EXPECT_TRUE(RequestsTo(server, "/play/songinfo").empty());
}

TEST(KugouTest, ListsTheChosenHitFirstEachWithItsAddress) {
  LoopbackServer server(json::array(
      {BodyRoute("/api/v3/search/song", kSearch),
       InfoRoute("ACC1", "https://webfs.kugou.com/acc.mp3"),
       InfoRoute("HSQ", "https://webfs.kugou.com/sq.flac")}));
  LoopbackHosts hosts(server);
  LookupOptions options;
  options.listCount = 2;
  LookupContext context(options);
  KugouLookup("一半", context);
  std::vector<Hit> hits = context.Hits();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].song.audioUrl, "https://webfs.kugou.com/sq.flac");
  EXPECT_EQ(hits[1].song.audioUrl, "https://webfs.kugou.com/acc.mp3");
  EXPECT_EQ(hits[1].quality, "128");
  // A keyword that asks for an accompaniment gets the flagged item.
  LookupContext asked;
  KugouLookup("一半 伴奏", asked);
  EXPECT_EQ(asked.Hits().at(0).songId, "ACC1");
}

TEST(KugouTest, ATierWithoutAnAddressFallsBackToThePlainFile) {
  LoopbackServer server(json::array(
      {BodyRoute("/api/v3/search/song", kSearch), InfoRoute("HSQ", ""),
       InfoRoute("H128", "https://webfs.kugou.com/128.mp3")}));
  LoopbackHosts hosts(server);
  LookupContext context;
  KugouLookup("一半", context);
  EXPECT_EQ(context.Hits().at(0).song.audioUrl,
            "https://webfs.kugou.com/128.mp3");
  EXPECT_EQ(context.Hits().at(0).quality, "128");
}

TEST(KugouTest, ALoggedInCookieSignsTheSongInfoForm) {
  const std::string fields = R"({"status":1,"err_code":0,"data":{)"
                             R"("play_url":"https://webfs.kugou.com/vip.flac",)"
                             R"("img":"http://imge.kugou.com/vip.jpg",)"
                             R"("lyrics":"[00:01.00]一半\r\n"}})";
  json songinfo = {{"path", "/play/songinfo"},
                   {"body", fields},
                   {"check",
                    {{"kind", "md5_sorted_pairs"},
                     {"param", "signature"},
                     {"secret", kSecret},
                     {"refusal", R"({"status":0,"error_code":20005})"}}}};
  LoopbackServer server(json::array(
      {BodyRoute("/api/v3/search/song", kSearch), InfoRoute("HSQ", ""),
       InfoRoute("H128", ""),
       BodyRoute("/yy/index.php", R"({"status":0,"err_code":20028})"),
       songinfo,
       FixtureRoute("/i/v2/", "kugou-trackercdn-i-v2-cmd26-2018.json")}));
  // The site's own cookie names and plain ones give the same values.
  for (const std::string cookie :
       {"KuGoo=KugooID=555&t=tok9&NickName=x; kg_mid=M2; kg_dfid=DF2",
        "token=tok9; userid=555; dfid=DF2; mid=M2"}) {
    LoopbackHosts hosts(server, {{"cookies", "kugou", cookie}});
    LookupContext context;
    KugouLookup("一半", context);
    Hit hit = context.Hits().at(0);
    EXPECT_EQ(hit.song.audioUrl, "https://webfs.kugou.com/vip.flac") << cookie;
    EXPECT_EQ(hit.quality, "flac");
    EXPECT_EQ(hit.lyrics, "[00:01.00]一半\n");
    json sent = RequestsTo(server, "/play/songinfo").back();
    EXPECT_TRUE(sent["tls"].get<bool>());
    EXPECT_EQ(RequestHeader(sent, "Cookie"), cookie);
    std::string query = sent["query"];
    for (const char* member : {"token=tok9&", "userid=555&", "dfid=DF2&",
                               "mid=M2&", "hash=HSQ&", "appid=1014&"}) {
      EXPECT_NE(query.find(member), std::string::npos) << member;
    }
    // The request records show no login token.
    for (const RequestRecord& r : context.Requests()) {
      EXPECT_EQ(r.url.find("tok9"), std::string::npos) << r.url;
    }
    // The device refusal of the play data is heard, and the hit wins.
    EXPECT_EQ(context.Status(), LookupStatus::kHit);
  }

  // A wrong secret: the service refuses the signature; the tracker is last.
  size_t asked = RequestsTo(server, "/play/songinfo").size();
  LoopbackHosts hosts(server, {{"cookies", "kugou", "token=t; userid=1"},
                               {"kugou", "sign_secret", "wrong"}});
  LookupContext context;
  KugouLookup("一半", context);
  EXPECT_GT(RequestsTo(server, "/play/songinfo").size(), asked);
  EXPECT_EQ(context.Hits().at(0).song.audioUrl.substr(0, 28),
            "http://fs.android2.kugou.com");
  EXPECT_EQ(context.Hits().at(0).quality, "128");
}

TEST(KugouTest, TheServicesOwnRefusalIsReported) {
  LoopbackServer server(json::array({BodyRoute(
      "/api/v3/search/song", R"({"status":0,"errcode":1002,"data":[]})")}));
  LoopbackHosts hosts(server);
  LookupContext context;
  KugouLookup("一半", context);
  EXPECT_EQ(context.Status(), LookupStatus::kRefused);
  EXPECT_EQ(context.ReasonHost(), server.host());
  EXPECT_NE(context.Reason().find("1002"), std::string::npos);
}

}  // namespace
}  // namespace ambertide
