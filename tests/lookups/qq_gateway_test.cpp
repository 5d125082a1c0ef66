// QQ Music's `auto` and `musicu` interfaces against a loopback server that
// answers as the service does in 2026. Recorded answers (tests/fixtures):
// the old-form search (我们的歌, 15 items), the 2026 gateway item (晴天) and
// the 2021 play-key answer. Shaped from the platform notes: the empty
// new-form search, the mobile search's envelope around the recorded item,
// the desktop search's 2001 refusal, the empty GET key, the POSTed key's
// envelope (`req_1`) and its per-tier entries, the paid song and the VIP
// tiers that open only with a login cookie.
#include <gtest/gtest.h>

#include "lookups/platform_table.h"
#include "lookups/qq_music.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "support/fixtures.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"
#include "text/text.h"

namespace ambertide {
namespace {

using ::ambertide::testing::LoopbackHosts;
using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::ReadFixture;
using ::ambertide::testing::RequestHeader;
using json = nlohmann::json;

constexpr char kGatewayPath[] = "/cgi-bin/musicu.fcg";
constexpr char kSearchPath[] = "/soso/fcgi-bin/client_search_cp";
constexpr char kKeyPath[] = "/base/fcgi-bin/fcg_musicexpress.fcg";
// 晴天 (the gateway item) and 我们的歌 (the old form's first item).
constexpr char kQingtianMedia[] = "003Qui1q2u1Zho";
constexpr char kWomendegeMedia[] = "0009QnRd4czHGM";
constexpr char kSip[] = "http://ws.stream.qqmusic.qq.com/";
constexpr char kCookie[] = "uin=o0123456; qqmusic_key=Q_VIP_KEY; pgv_pvid=1";

json Route(const std::string& path, const std::string& body) {
  return testing::BodyRoute(path, body);
}

json Post(const std::string& contains, const std::string& body) {
  json route = Route(kGatewayPath, body);
  route["method"] = "POST";
  route["body_contains"] = contains;
  return route;
}

// The recorded 2026 items (晴天), as the mobile method answers them.
json GatewayItems() {
  json answer = json::parse(ReadFixture("qq-musicu-search-unwrapped.json"));
  return answer["req_0"]["data"]["body"]["song"]["list"];
}

std::string MobileAnswer(const json& items) {
  return json{
      {"code", 0},
      {"req", {{"code", 0}, {"data", {{"body", {{"item_song", items}}}}}}}}
      .dump();
}

json MobileRoute(const json& items = GatewayItems()) {
  return Post("DoSearchForQQMusicMobile", MobileAnswer(items));
}

std::string EmptySearch() {
  return R"({"code":0,"data":{"song":{"curnum":0,"list":[]}},"subcode":0})";
}

// The new form (new_json=1) empty, the old form answering the recorded list.
std::vector<json> ClassicRoutes(bool oldFormAnswers) {
  json empty = Route(kSearchPath, EmptySearch());
  empty["query_contains"] = "new_json=1";
  return {empty, Route(kSearchPath,
                       oldFormAnswers
                           ? ReadFixture("qq-search-oldformat-2021-womendege-"
                                         "unwrapped.json")
                           : EmptySearch())};
}

// What the retired forms answer: the desktop search refused, the GET key
// empty. Nothing should ask them.
std::vector<json> RetiredRoutes() {
  json desktop =
      Route(kGatewayPath,
            R"({"code":0,"req_0":{"code":2001,"data":{"feedbackURL":)"
            R"("https://y.qq.com/m/login","body":{"song":{"list":[]}}}}})");
  desktop["method"] = "GET";
  desktop["query_contains"] = "DoSearchForQQMusicDesktop";
  json get_key = Route(kGatewayPath, R"({"code":0,"req_0":{"code":0,"data":)"
                                     R"({"midurlinfo":[{"purl":""}]}}})");
  get_key["method"] = "GET";
  get_key["query_contains"] = "GetVkey";
  return {desktop, get_key};
}

// The recorded key answer under `req_1`, one entry per tier of both songs;
// `open` lists the tier prefixes that get a purl.
std::string KeyAnswer(const std::vector<std::string>& open) {
  json answer = json::parse(ReadFixture("qq-musicu-vkey-2021.json"));
  json data = answer["req_0"]["data"];
  json entry = data["midurlinfo"][0];
  data["midurlinfo"] = json::array();
  for (const char* media : {kWomendegeMedia, kQingtianMedia}) {
    for (const auto& [prefix, ext] :
         std::vector<std::pair<std::string, std::string>>{{"F000", ".flac"},
                                                          {"M800", ".mp3"},
                                                          {"M500", ".mp3"},
                                                          {"C400", ".m4a"}}) {
      std::string name = prefix + media + ext;
      bool opens = std::find(open.begin(), open.end(), prefix) != open.end();
      entry["filename"] = name;
      entry["purl"] = opens ? name + "?guid=1&vkey=K" + prefix + "&uin=0" : "";
      entry["result"] = opens ? 0 : 104003;
      data["midurlinfo"].push_back(entry);
    }
  }
  return json{{"code", 0}, {"req_1", {{"code", 0}, {"data", data}}}}.dump();
}

// Anonymous callers get M500 and C400; the VIP login all four.
std::vector<json> KeyRoutes(const std::vector<std::string>& anonymous = {
                                "M500", "C400"}) {
  json vip = Post("GetVkey", KeyAnswer({"F000", "M800", "M500", "C400"}));
  vip["header"] = {"Cookie", kCookie};
  return {vip, Post("GetVkey", KeyAnswer(anonymous))};
}

json World(bool oldFormAnswers, std::vector<json> keys = KeyRoutes(),
           const json& mobile = MobileRoute()) {
  json routes = json::array();
  for (const json& r : RetiredRoutes()) routes.push_back(r);
  for (const json& r : ClassicRoutes(oldFormAnswers)) routes.push_back(r);
  routes.push_back(mobile);
  for (const json& r : keys) routes.push_back(r);
  return routes;
}

std::vector<json> Matching(const LoopbackServer& server,
                           const std::string& method, const std::string& path,
                           const std::string& contains = "") {
  std::vector<json> found;
  for (const json& r : server.Requests()) {
    if (r["method"] != method || r["path"] != path) continue;
    std::string text =
        UrlDecode(r["query"].get<std::string>()) + r["body"].get<std::string>();
    if (text.find(contains) != std::string::npos) found.push_back(r);
  }
  return found;
}

// The logged body holds each byte as one latin-1 character.
json Body(const json& request) {
  std::string logged = request["body"];
  std::string bytes;
  for (size_t i = 0; i < logged.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(logged[i]);
    if (c >= 0xC0 && i + 1 < logged.size()) {
      bytes += static_cast<char>(
          ((c & 0x03) << 6) | (static_cast<unsigned char>(logged[++i]) & 0x3F));
    } else {
      bytes += static_cast<char>(c);
    }
  }
  return json::parse(bytes);
}

LookupOutcome Qq(std::string_view keyword, LookupOptions options = {}) {
  return RunPlatformLookupReport(0, keyword, std::move(options));
}

class QqGatewayTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetQqGatewayOverride("");
    ResetProcessValues();
  }
};

TEST_F(QqGatewayTest, AutoFindsAPlayableLinkInThe2026World) {
  struct Case {
    std::string name;
    bool oldFormAnswers;
    std::string cookie, setting, option;
    std::string title, media, tier, quality;
  } cases[] = {
      {"old form preferred", true, "", "", "", "我们的歌", kWomendegeMedia,
       "M500", "128"},
      {"mobile when both classic forms are empty", false, "", "", "", "晴天",
       kQingtianMedia, "M500", "128"},
      {"login opens lossless", false, kCookie, "", "", "晴天", kQingtianMedia,
       "F000", "flac"},
      {"setting 320 with login", false, kCookie, "320", "", "晴天",
       kQingtianMedia, "M800", "320"},
      {"option over setting", false, kCookie, "320", "m4a", "晴天",
       kQingtianMedia, "C400", "m4a"},
      {"best at or below flac anonymously", false, "", "", "flac", "晴天",
       kQingtianMedia, "M500", "128"},
  };
  for (const Case& c : cases) {
    LoopbackServer server(World(c.oldFormAnswers));
    LoopbackHosts hosts(
        server, {{"cookies", "qq", c.cookie}, {"qq", "quality", c.setting}});
    LookupOptions options;
    options.quality = c.option;
    LookupOutcome outcome = Qq(c.title, options);
    std::vector<std::string> f = SplitResultText(outcome.text);
    ASSERT_EQ(f.size(), 5u) << c.name << ": " << outcome.text;
    std::string file = c.tier + c.media +
                       (c.tier == "F000"   ? ".flac"
                        : c.tier == "C400" ? ".m4a"
                                           : ".mp3");
    EXPECT_EQ(f[1], std::string(kSip) + file + "?guid=1&#38;vkey=K" + c.tier +
                        "&#38;uin=0")
        << c.name;
    EXPECT_EQ(f[2], c.title) << c.name;
    EXPECT_EQ(outcome.status, LookupStatus::kHit) << c.name;
    ASSERT_EQ(outcome.hits.size(), 1u) << c.name;
    EXPECT_EQ(outcome.hits[0].quality, c.quality) << c.name;
    EXPECT_TRUE(outcome.hits[0].note.empty()) << c.name;
    bool oldForm = c.title == "我们的歌";
    EXPECT_EQ(outcome.hits[0].songId, oldForm ? "102193483" : "97773");
    EXPECT_EQ(outcome.hits[0].album, oldForm ? "改变自己" : "叶惠美");
    EXPECT_EQ(f[3], oldForm ? "王力宏" : "周杰伦");
    EXPECT_EQ(f[0], "http://" + server.host() +
                        "/v8/playsong.html?_wv=1&#38;songid=" +
                        outcome.hits[0].songId +
                        "&#38;souce=qqaio&#38;ADTAG=aiodiange");
    EXPECT_NE(f[4].find(oldForm ? "M000002Zwh5p4HgecI.jpg"
                                : "M000000MkMni19ClKG.jpg"),
              std::string::npos);
  }
}

TEST_F(QqGatewayTest, ClassicFailuresFallBackToTheGateway) {
  std::vector<json> classic_answers = {
      {{"path", kSearchPath},
       {"status", 500},
       {"reason", "Internal Server Error"},
       {"body", "<html>500</html>"}},
      Route(kSearchPath, R"({"code":0,"data":{"song":{"list":[]}}})"),
      Route(
          kSearchPath,
          ReadFixture("qq-search-oldformat-2020-subcode10003-unwrapped.json")),
      {{"path", kSearchPath}, {"mode", "close"}},
  };
  for (const json& classic : classic_answers) {
    json routes = json::array({classic, MobileRoute()});
    for (const json& r : KeyRoutes()) routes.push_back(r);
    LoopbackServer server(routes);
    LoopbackHosts hosts(server);
    std::vector<std::string> f = SplitResultText(Qq("晴天").text);
    ASSERT_EQ(f.size(), 5u) << classic.dump().substr(0, 80);
    EXPECT_NE(f[0].find("songid=97773&#38;"), std::string::npos);
    EXPECT_EQ(f[1], std::string(kSip) + "M500" + kQingtianMedia +
                        ".mp3?guid=1&#38;vkey=KM500&#38;uin=0");
    EXPECT_EQ(f[2], "晴天");
  }
}

TEST_F(QqGatewayTest, ClassicHitStillGetsThePerSongKey) {
  json routes = json::array(
      {Route(kSearchPath, ReadFixture("qq-search-client_search_cp-newjson1-"
                                      "2018-zard-envelope-reconstructed.json")),
       MobileRoute()});
  for (const json& r : KeyRoutes()) routes.push_back(r);
  LoopbackServer server(routes);
  LoopbackHosts hosts(server);
  LookupOutcome outcome = Qq("zard");
  EXPECT_EQ(SplitResultText(outcome.text).at(2), "Hypnosis");  // classic wins
  std::vector<json> keys = Matching(server, "POST", kGatewayPath, "GetVkey");
  ASSERT_EQ(keys.size(), 2u);  // the recorded answer names no zard file
  EXPECT_EQ(Body(keys[0])["req_1"]["param"]["songmid"][0], "002LliVp2D2Dyu");
  EXPECT_EQ(Body(keys[0])["req_1"]["param"]["filename"][2],
            "M500002LliVp2D2Dyu.mp3");
  EXPECT_EQ(outcome.hits.at(0).note, "付费歌曲，需要登录");
}

TEST_F(QqGatewayTest, RequestsHaveTheShapesThatAnswer) {
  struct Case {
    std::string cookie, uin, authst;
  } cases[] = {
      {"", "0", ""},
      {kCookie, "0123456", "Q_VIP_KEY"},
      {"p_uin=o987; qm_keyst=KEYST", "987", "KEYST"},
      {"uin=abc; qqmusic_key=K2", "0", "K2"},
  };
  for (const Case& c : cases) {
    LoopbackServer server(World(true));
    LoopbackHosts hosts(server, {{"cookies", "qq", c.cookie}});
    ASSERT_EQ(Qq("我们的歌").status, LookupStatus::kHit) << c.cookie;

    // The classic single-item search, and the old answer form.
    std::vector<json> classic = Matching(server, "GET", kSearchPath);
    ASSERT_EQ(classic.size(), 2u);
    std::string w = "w=" + UrlEncode("我们的歌", true);
    std::vector<std::string> queries;
    for (const json& r : classic) {
      EXPECT_TRUE(r["tls"].get<bool>());
      EXPECT_EQ(RequestHeader(r, "Cookie"), "");
      std::string query = r["query"];
      if (query.find("new_json") != std::string::npos) {
        EXPECT_EQ(query,
                  "format=json&p=1&n=1&aggr=1&lossless=0&cr=1&new_json=1&" + w);
      } else {
        EXPECT_EQ(query, "format=json&p=1&n=10&" + w + "&cr=1&t=0");
        EXPECT_EQ(RequestHeader(r, "Referer"), "https://y.qq.com");
      }
    }
    // The mobile search method, POSTed.
    std::vector<json> mobile =
        Matching(server, "POST", kGatewayPath, "SearchCgiService");
    ASSERT_EQ(mobile.size(), 1u);
    EXPECT_TRUE(mobile[0]["tls"].get<bool>());
    EXPECT_EQ(RequestHeader(mobile[0], "User-Agent"),
              "QQMusic 14090508(android 12)");
    EXPECT_EQ(RequestHeader(mobile[0], "Cookie"), "");
    json search = Body(mobile[0]);
    EXPECT_EQ(search["comm"]["ct"], "11");
    EXPECT_EQ(search["comm"]["cv"], "14090508");
    EXPECT_EQ(search["req"]["method"], "DoSearchForQQMusicMobile");
    EXPECT_EQ(search["req"]["param"]["query"], "我们的歌");
    EXPECT_EQ(search["req"]["param"]["num_per_page"], 10);
    std::string searchid = search["req"]["param"]["searchid"];
    EXPECT_FALSE(searchid.empty());
    EXPECT_EQ(searchid.find_first_not_of("0123456789"), std::string::npos);

    // One key request for every tier, with the login only when set.
    std::vector<json> keys = Matching(server, "POST", kGatewayPath, "GetVkey");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_TRUE(keys[0]["tls"].get<bool>());
    EXPECT_EQ(RequestHeader(keys[0], "Referer"), "https://y.qq.com/");
    EXPECT_EQ(RequestHeader(keys[0], "Cookie"), c.cookie);
    json key = Body(keys[0]);
    json param = key["req_1"]["param"];
    EXPECT_EQ(key["req_1"]["module"], "vkey.GetVkeyServer");
    EXPECT_EQ(key["req_1"]["method"], "CgiGetVkey");
    EXPECT_EQ(
        param["filename"],
        json::array({"F0000009QnRd4czHGM.flac", "M8000009QnRd4czHGM.mp3",
                     "M5000009QnRd4czHGM.mp3", "C4000009QnRd4czHGM.m4a"}));
    EXPECT_EQ(param["songmid"],
              json::array({"000NqZLy2lfXjT", "000NqZLy2lfXjT", "000NqZLy2lfXjT",
                           "000NqZLy2lfXjT"}));
    EXPECT_EQ(param["songtype"], json::array({0, 0, 0, 0}));
    EXPECT_EQ(param["uin"], c.uin);
    EXPECT_EQ(param["guid"].get<std::string>().size(), 10u);
    EXPECT_EQ(key["loginUin"], c.uin);
    EXPECT_EQ(key["comm"]["uin"], c.uin);
    EXPECT_EQ(key["comm"].value("authst", ""), c.authst);

    // Nothing asks the retired forms or the global key.
    EXPECT_TRUE(Matching(server, "GET", kGatewayPath).empty());
    EXPECT_TRUE(Matching(server, "GET", kKeyPath).empty());
    for (const json& r : server.Requests()) {
      if (!r["tls"].get<bool>()) {
        EXPECT_EQ(RequestHeader(r, "Cookie"), "");
      }
    }
  }
}

TEST_F(QqGatewayTest, PaidSongIsAHitWithoutALink) {
  LoopbackServer server(World(false, {Post("GetVkey", KeyAnswer({}))}));
  LoopbackHosts hosts(server);
  LookupOutcome outcome = Qq("晴天");
  std::vector<std::string> f = SplitResultText(outcome.text);
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[1], "");
  EXPECT_EQ(f[2], "晴天");
  EXPECT_NE(f[0].find("songid=97773"), std::string::npos);
  EXPECT_EQ(outcome.status, LookupStatus::kHit);
  ASSERT_EQ(outcome.hits.size(), 1u);
  EXPECT_EQ(outcome.hits[0].note, "付费歌曲，需要登录");
  EXPECT_EQ(outcome.reason, "付费歌曲，需要登录");
  // The older key module first, the newer one once.
  std::vector<json> keys = Matching(server, "POST", kGatewayPath, "GetVkey");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(Body(keys[0])["req_1"]["module"], "vkey.GetVkeyServer");
  EXPECT_EQ(Body(keys[1])["req_1"]["module"], "music.vkey.GetVkey");
  EXPECT_EQ(Body(keys[1])["req_1"]["method"], "UrlGetVkey");
  EXPECT_EQ(Body(keys[1])["req_1"]["param"], Body(keys[0])["req_1"]["param"]);
}

TEST_F(QqGatewayTest, TheServicesOwnRefusalIsReported) {
  std::vector<json> refusals = {
      Post(
          "DoSearchForQQMusicMobile",
          R"({"code":0,"req":{"code":2001,"data":{"body":{"item_song":[]}}}})"),
      Post("DoSearchForQQMusicMobile", R"({"code":2001})"),
  };
  for (const json& mobile : refusals) {
    LoopbackServer server(World(false, KeyRoutes(), mobile));
    LoopbackHosts hosts(server);
    LookupOutcome outcome = Qq("晴天");
    EXPECT_EQ(outcome.text, EmptyResultMessage());
    EXPECT_EQ(outcome.status, LookupStatus::kRefused);
    EXPECT_EQ(outcome.reasonHost, server.host());
    EXPECT_NE(outcome.reason.find("code 2001"), std::string::npos)
        << outcome.reason;
  }
  // Another search's hit still wins.
  LoopbackServer server(World(true, KeyRoutes(), refusals[0]));
  LoopbackHosts hosts(server);
  EXPECT_EQ(Qq("我们的歌").status, LookupStatus::kHit);
}

TEST_F(QqGatewayTest, CqCodeNeedsNoKeyAndTakesTheFirstHit) {
  json routes = World(false);
  // The old form answers late; the mobile search first.
  for (json& r : routes) {
    if (r["path"] == kSearchPath && !r.contains("query_contains")) {
      r["body"] =
          ReadFixture("qq-search-oldformat-2021-womendege-unwrapped.json");
      r["delay_ms"] = 600;
    }
  }
  LoopbackServer server(routes);
  LoopbackHosts hosts(server);
  SetOutputMode(2);
  EXPECT_EQ(Qq("x").text, "[CQ:music,id=97773,type=qq]");
  EXPECT_TRUE(Matching(server, "POST", kGatewayPath, "GetVkey").empty());
  // The field list waits for the preferred search.
  SetOutputMode(4);
  EXPECT_EQ(SplitResultText(Qq("x").text)[2], "我们的歌");
}

TEST_F(QqGatewayTest, ListingAndSideTracks) {
  LoopbackServer server(World(true));
  LoopbackHosts hosts(server);
  LookupOptions options;
  options.listCount = 3;
  LookupOutcome outcome = Qq("我们的歌", options);
  ASSERT_EQ(outcome.hits.size(), 3u);
  EXPECT_EQ(outcome.hits[0].songId, "102193483");
  EXPECT_EQ(outcome.hits[1].songId, "291397478");
  EXPECT_EQ(outcome.hits[2].songId, "289711616");
  std::vector<json> keys = Matching(server, "POST", kGatewayPath, "GetVkey");
  ASSERT_EQ(keys.size(), 1u);  // every listed hit in the same request
  EXPECT_EQ(Body(keys[0])["req_1"]["param"]["filename"].size(), 12u);
  EXPECT_EQ(Body(keys[0])["req_1"]["param"]["songmid"][4], "001AGqzU3a3aHj");
  for (const json& r : Matching(server, "GET", kSearchPath)) {
    EXPECT_NE(r["query"].get<std::string>().find("&n=10&"), std::string::npos);
  }

  // An accompaniment first: the next item is the hit, unless asked for.
  json items = GatewayItems();
  json side = items[0];
  side["title"] = side["name"] = "晴天 (伴奏)";
  side["id"] = 1;
  items.insert(items.begin(), side);
  LoopbackServer sides(World(false, KeyRoutes(), MobileRoute(items)));
  LoopbackHosts side_hosts(sides);
  EXPECT_EQ(Qq("晴天").hits.at(0).songId, "97773");
  EXPECT_EQ(Qq("晴天 伴奏").hits.at(0).songId, "1");
}

TEST_F(QqGatewayTest, ClassicAndMusicuStayOnTheirPaths) {
  json routes = World(true);
  routes.push_back(
      Route(kKeyPath, ReadFixture("qq-musicexpress-2017-unwrapped.json")));
  LoopbackServer server(routes);
  LoopbackHosts hosts(server, {{"qq", "gateway", "classic"}});
  // The classic search is empty in 2026; classic asks nothing else.
  EXPECT_EQ(Qq("晴天").text, EmptyResultMessage());
  EXPECT_TRUE(Matching(server, "POST", kGatewayPath).empty());
  EXPECT_TRUE(Matching(server, "GET", kGatewayPath).empty());
  EXPECT_EQ(Matching(server, "GET", kSearchPath).size(), 1u);
  EXPECT_EQ(Matching(server, "GET", kKeyPath).size(), 1u);

  SetQqGatewayOverride("musicu");
  std::vector<std::string> f = SplitResultText(Qq("晴天").text);
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[2], "晴天");
  EXPECT_EQ(Matching(server, "GET", kSearchPath).size(), 1u);  // classic's
  EXPECT_EQ(Matching(server, "GET", kKeyPath).size(), 1u);
  EXPECT_EQ(Matching(server, "POST", kGatewayPath, "GetVkey").size(), 1u);
  SetOutputMode(2);
  EXPECT_EQ(Qq("晴天").text, "[CQ:music,id=97773,type=qq]");
}

}  // namespace
}  // namespace ambertide
