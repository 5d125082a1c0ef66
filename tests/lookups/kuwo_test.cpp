// Kuwo's tiers, the signed mobile form and the listing. The search answers
// are the recorded 2026 answer (tests/fixtures) or shaped from the platform
// notes, as each test says; every media answer is shaped from the notes.
#include <gtest/gtest.h>

#include "lookups/kuwo.h"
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

constexpr char kRecorded[] =
    "kuwo-search-r.s-pc-nonstrict-2026-qingtian-fragment.txt";

// shaped from the notes: one item offering every tier, with a picture
constexpr char kAllTiers[] =
    "{'abslist':[{'ARTIST':'歌手','SONGNAME':'歌','ALBUM':'专辑',"
    "'MUSICRID':'MUSIC_77','FORMATS':'AAC48|MP3128|MP3H|ALFLAC',"
    "'web_albumpic_short':'120/1/77.jpg'}]}";

LookupOptions WithQuality(const std::string& quality) {
  LookupOptions options;
  options.quality = quality;
  return options;
}

TEST(KuwoTest, AsksForTheBestTierAtOrBelowTheQualityWanted) {
  LoopbackServer server(
      json::array({BodyRoute("/r.s", kAllTiers),
                   BodyRoute("/anti.s", "http://sycdn.kuwo.cn/77\n")}));
  LoopbackHosts hosts(server);
  struct Case {
    std::string quality, query, tier;
  };
  const std::string base = "type=convert_url&rid=MUSIC_77&format=";
  for (const Case& c : std::vector<Case>{
           {"", base + "flac&response=url&br=2000kflac", "flac"},
           {"best", base + "flac&response=url&br=2000kflac", "flac"},
           {"flac", base + "flac&response=url&br=2000kflac", "flac"},
           {"320", base + "mp3&response=url&br=320kmp3", "320"},
           {"128", base + "mp3&response=url", "128"}}) {
    LookupContext context(WithQuality(c.quality));
    KuwoLookup("歌", context);
    ASSERT_EQ(context.Hits().size(), 1u) << c.quality;
    Hit hit = context.Hits()[0];
    EXPECT_EQ(hit.quality, c.tier) << c.quality;
    EXPECT_EQ(hit.songId, "77");
    EXPECT_EQ(hit.album, "专辑");
    EXPECT_EQ(RequestsTo(server, "/anti.s").back()["query"], c.query)
        << c.quality;
  }
  // The item has its own picture: no picture request.
  EXPECT_TRUE(RequestsTo(server, "/pic.web").empty());
}

TEST(KuwoTest, WithoutAnAntiAddressTheSignedMobileFormOverHttps) {
  LoopbackServer server(json::array(
      {BodyRoute("/r.s", kAllTiers), BodyRoute("/anti.s", "res not found"),
       BodyRoute("/mobi.s",
                 R"({"code":200,"msg":"success","data":{"bitrate":320,)"
                 R"("format":"mp3","url":"http://sy.kuwo.cn/77-320.mp3"}})")}));
  LoopbackHosts hosts(server, {{"cookies", "kuwo", "kw_token=SECRET"}});
  LookupContext context(WithQuality("320"));
  std::string text = KuwoLookup("歌", context);
  EXPECT_EQ(SplitResultText(text).at(1), "http://sy.kuwo.cn/77-320.mp3");
  EXPECT_EQ(context.Hits().at(0).quality, "320");
  json mobile = RequestsTo(server, "/mobi.s").at(0);
  EXPECT_TRUE(mobile["tls"].get<bool>());
  EXPECT_EQ(RequestHeader(mobile, "Cookie"), "kw_token=SECRET");
  std::string query = mobile["query"];
  const std::string expected =
      "f=web&source=kwplayercar_ar_6.0.0.9_B_jiakong_vh.apk&from=PC"
      "&type=convert_url_with_sign&br=320kmp3&rid=77&user=";
  ASSERT_EQ(query.substr(0, expected.size()), expected);
  std::string user = query.substr(expected.size());
  EXPECT_EQ(user.size(), 9u);
  EXPECT_EQ(user.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(RequestHeader(RequestsTo(server, "/anti.s").at(0), "Cookie"), "");

  // Neither form gives an address: the hit keeps its page and says why.
  LoopbackServer refusing(json::array(
      {BodyRoute("/r.s", kAllTiers), BodyRoute("/anti.s", "res not found"),
       BodyRoute("/mobi.s", R"({"code":-1,"msg":"fail","data":{}})")}));
  LoopbackHosts refusing_hosts(refusing);
  LookupContext refused;
  KuwoLookup("歌", refused);
  ASSERT_EQ(refused.Hits().size(), 1u);
  EXPECT_EQ(refused.Hits()[0].song.audioUrl, "");
  EXPECT_FALSE(refused.Hits()[0].note.empty());
  // Its refusal is heard, though the hit with its page still wins.
  EXPECT_EQ(refused.Status(), LookupStatus::kHit);
  EXPECT_EQ(refused.Reason(), refused.Hits()[0].note);
}

TEST(KuwoTest, ListsTheChosenHitFirstAndFetchesEveryAddress) {
  // recorded search answer; the addresses are shaped, one per song
  json routes = json::array({FixtureRoute("/r.s", kRecorded)});
  for (const char* rid : {"51685512", "152809941", "190706031"}) {
    routes.push_back({{"path", "/anti.s"},
                      {"query_contains", std::string("MUSIC_") + rid + "&"},
                      {"body", std::string("http://sy.kuwo.cn/") + rid}});
  }
  routes.push_back(BodyRoute("/pic.web", "http://img.kuwo.cn/p.jpg"));
  LoopbackServer server(routes);
  LoopbackHosts hosts(server);
  LookupOptions options;
  options.listCount = 3;
  LookupContext context(options);
  KuwoLookup("晴天", context);
  std::vector<Hit> hits = context.Hits();
  ASSERT_EQ(hits.size(), 3u);
  const std::vector<std::string> order = {"152809941", "51685512",
                                          "190706031"};
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(hits[i].songId, order[i]);
    EXPECT_EQ(hits[i].song.audioUrl, "http://sy.kuwo.cn/" + order[i]);
    EXPECT_EQ(hits[i].song.coverUrl, "http://img.kuwo.cn/p.jpg");
  }
  EXPECT_NE(RequestsTo(server, "/r.s").at(0)["query"].get<std::string>().find(
                "&rn=10&"),
            std::string::npos);
  // Listing 30 asks for 30 items.
  options.listCount = 30;
  LookupContext many(options);
  KuwoLookup("晴天", many);
  EXPECT_NE(RequestsTo(server, "/r.s").back()["query"].get<std::string>().find(
                "&rn=30&"),
            std::string::npos);
  // With skipping off the recorded first item is the hit.
  LookupOptions plain;
  plain.skipAccompaniment = false;
  LookupContext first(plain);
  KuwoLookup("晴天", first);
  EXPECT_EQ(first.Hits().at(0).songId, "51685512");
}

}  // namespace
}  // namespace ambertide
