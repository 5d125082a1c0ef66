// 5sing, 1ting, Ximalaya, Qingting FM, Lizhi FM and the closed services.
// Only Ximalaya's refusal is recorded (tests/fixtures); every other answer
// here is shaped from the platform notes.
#include <gtest/gtest.h>

#include "lookups/fivesing.h"
#include "lookups/lookup_context.h"
#include "lookups/lizhi.h"
#include "lookups/platform_table.h"
#include "lookups/qingting.h"
#include "lookups/result_text.h"
#include "lookups/ximalaya.h"
#include "sharecode/process_values.h"
#include "support/run_lookup.h"
#include "support/fixtures.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"
#include "support/tinyproxy.h"
#include "text/digest.h"
#include "text/text.h"

namespace ambertide {
namespace {

using ::ambertide::testing::RunLookup;
using ::ambertide::testing::BodyRoute;
using ::ambertide::testing::LoopbackHosts;
using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::RequestHeader;
using ::ambertide::testing::RequestsTo;
using ::ambertide::testing::RunCliBinary;
using ::ambertide::testing::TempDir;
using ::ambertide::testing::Tinyproxy;
using ::ambertide::testing::WriteLoopbackConfig;
using json = nlohmann::json;
using Fields = std::vector<std::string>;

constexpr char kXimalayaSearch[] = "/revision/search/main";
constexpr char kXimalayaHit[] =
    R"({"ret":200,"data":{"track":{"docs":[{"id":456789,"title":"晚安故事",)"
    R"("nickname":"主播","coverPath":"storages/a1/cover.jpg"}]}}})";

TEST(MorePlatformsTest, Fivesing) {
  LoopbackServer server(json::array(
      {BodyRoute(
           "/home/json",
           R"({"list":[{"songId":3445232,"songName":"<em>晚安</em>喵",)"
           R"("singer":"<em>歌</em>手","typeEname":"yc","image":"http://img.5sing/c.jpg"}]})"),
       BodyRoute(
           "/song/getSongUrl",
           R"({"code":0,"data":{"squrl":"","hqurl":"http://data.5sing/hq.mp3","lqurl":"http://data.5sing/lq.mp3"}})")}));
  LoopbackHosts hosts(server);
  EXPECT_EQ(SplitResultText(RunLookup(FivesingLookup, "晚安喵")),
            (Fields{"http://" + server.host() + "/yc/3445232.html",
                    "http://data.5sing/hq.mp3", "晚安喵", "歌手",
                    "http://img.5sing/c.jpg"}));
  EXPECT_EQ(RequestsTo(server, "/song/getSongUrl")[0]["query"],
            "songid=3445232&songtype=yc");
}

// The answers are shaped from the notes; only the cookie's way matters.
TEST(MorePlatformsTest, ALoginCookieNeverTravelsOverPlainHttp) {
  LoopbackServer server(json::array(
      {BodyRoute("/home/json", R"({"list":[]})"),
       BodyRoute("/vodapi/search/voice", R"({"data":[]})")}));
  LoopbackHosts hosts(server, {{"cookies", "fivesing", "sid=plain-secret"},
                               {"cookies", "lizhi", "sid=tls-secret"}});
  // 5sing answers only plain HTTP: its request goes without the cookie and
  // its record says so.
  LookupContext plain;
  FivesingLookup("晚安", plain);
  EXPECT_EQ(RequestHeader(RequestsTo(server, "/home/json")[0], "Cookie"), "");
  ASSERT_EQ(plain.Requests().size(), 1u);
  EXPECT_EQ(plain.Requests()[0].note, "cookies not sent over plain HTTP");
  // Lizhi is asked over TLS, and its cookie goes with it.
  LookupContext tls;
  LizhiLookup("晚安", tls);
  auto sent = RequestsTo(server, "/vodapi/search/voice");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0]["tls"].get<bool>());
  EXPECT_EQ(RequestHeader(sent[0], "Cookie"), "sid=tls-secret");
  EXPECT_EQ(tls.Requests()[0].note, "");
}

TEST(MorePlatformsTest, ACookieSettingWithALineBreakIsNeverSent) {
  LoopbackServer server(
      json::array({BodyRoute("/vodapi/search/voice", R"({"data":[]})")}));
  LoopbackHosts hosts(server,
                      {{"cookies", "lizhi", "sid=1\rX-Injected: yes"}});
  LookupContext context;
  LizhiLookup("晚安", context);
  auto sent = RequestsTo(server, "/vodapi/search/voice");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(RequestHeader(sent[0], "Cookie"), "");
  EXPECT_EQ(RequestHeader(sent[0], "X-Injected"), "");
  EXPECT_EQ(context.Requests()[0].note,
            "the cookie setting holds a line break; not sent");
}

// Shaped: an answer far larger than any real one.
TEST(MorePlatformsTest, AnAnswerPastTheSizeLimitIsARefusal) {
  LoopbackServer server(json::array(
      {{{"path", "/home/json"},
        {"body_repeat", R"({"list":[{"songId":1,"songName":"x"}]})"},
        {"repeat", 300000}}}));
  LoopbackHosts hosts(server);
  LookupOutcome outcome = RunPlatformLookupReport(6, "晚安");
  EXPECT_EQ(outcome.text, EmptyResultMessage());
  EXPECT_EQ(outcome.status, LookupStatus::kRefused);
  EXPECT_EQ(outcome.reason, server.host() + ": answer larger than 8 MiB");
}

// Shaped: addresses an uploader or a hostile server might put in an answer.
TEST(MorePlatformsTest, OnlyWebAddressesLeaveALookup) {
  struct Case {
    std::string address;
    bool kept;
  } cases[] = {
      {"http://img.5sing/c.jpg", true},
      {"HTTPS://img.5sing/c.jpg", true},
      {"http://127.0.0.1:8080/c.jpg", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:image/png;base64,AAAA", false},
      {"ftp://img.5sing/c.jpg", false},
      {"http://169.254.169.254/latest/meta-data", false},
      {"http://[fe80::1]/c.jpg", false},
      {"http://", false},
      {"//img.5sing/c.jpg", false},
  };
  for (const Case& c : cases) {
    json item = {{"songId", 1},   {"songName", "t"}, {"singer", "s"},
                 {"typeEname", "yc"}, {"image", c.address}};
    LoopbackServer server(json::array(
        {BodyRoute("/home/json", json({{"list", {item}}}).dump()),
         BodyRoute("/song/getSongUrl",
                   json({{"data", {{"lqurl", c.address}}}}).dump())}));
    LoopbackHosts hosts(server);
    LookupContext context;
    Fields fields = SplitResultText(FivesingLookup("t", context));
    ASSERT_GE(fields.size(), 4u) << c.address;
    std::string expected = c.kept ? c.address : "";
    EXPECT_EQ(fields[1], expected) << c.address;
    EXPECT_EQ(fields.size() > 4 ? fields[4] : "", expected) << c.address;
    ASSERT_EQ(context.Hits().size(), 1u) << c.address;
    EXPECT_EQ(context.Hits()[0].song.coverUrl, expected) << c.address;
  }
  // Listed hits after the first are held to the same rule.
  json listed = json::array();
  for (int id : {1, 2, 3}) {
    listed.push_back({{"songId", id}, {"songName", "t"}, {"singer", "s"},
                      {"typeEname", "yc"}, {"image", "file:///etc/passwd"}});
  }
  LoopbackServer server(json::array(
      {BodyRoute("/home/json", json({{"list", listed}}).dump()),
       BodyRoute("/song/getSongUrl",
                 json({{"data", {{"lqurl", "http://127.0.0.1:9/a.mp3"}}}})
                     .dump())}));
  LoopbackHosts hosts(server);
  LookupOptions options;
  options.listCount = 3;
  LookupContext context(options);
  FivesingLookup("t", context);
  ASSERT_EQ(context.Hits().size(), 3u);
  for (const Hit& hit : context.Hits()) {
    EXPECT_EQ(hit.song.coverUrl, "");
    EXPECT_EQ(hit.song.audioUrl, "http://127.0.0.1:9/a.mp3");
  }
}

TEST(MorePlatformsTest, XimalayaRefusesAnonymousCallersAndTakesTheUsersCookie) {
  LoopbackServer refusing(json::array(
      {{{"path", kXimalayaSearch},
        {"body_file",
         "fixtures/ximalaya-revision-search-main-risk-invalid-2026.json"}}}));
  {
    // Without a cookie the service refuses anyway: nothing is asked.
    LoopbackHosts refusing_hosts(refusing);
    LookupContext context;
    EXPECT_EQ(XimalayaLookup("晚安", context), EmptyResultMessage());
    EXPECT_TRUE(refusing.Requests().empty());
    EXPECT_EQ(context.Status(), LookupStatus::kRefused);
    EXPECT_EQ(context.Reason(), refusing.host() + ": 需要登录cookie");
  }
  {
    // The recorded risk-control answer, to a cookie the service does not
    // take, is the platform's refusal.
    LoopbackHosts refusing_hosts(refusing,
                                 {{"cookies", "ximalaya", "1&_token=stale"}});
    LookupContext context;
    EXPECT_EQ(XimalayaLookup("晚安", context), EmptyResultMessage());
    EXPECT_EQ(context.Status(), LookupStatus::kRefused);
    EXPECT_EQ(context.Reason(), refusing.host() + ": risk invalid");
  }

  // The base information has no answer here: the older audio form remains.
  LoopbackServer server(json::array(
      {BodyRoute(kXimalayaSearch, kXimalayaHit),
       BodyRoute(
           "/revision/play/v1/audio",
           R"({"ret":200,"data":{"src":"https://aod.xmcdn.com/x.m4a"}})")}));
  std::string cookie = "1&_token=SECRET-TOKEN-42";
  LoopbackHosts hosts(server, {{"cookies", "ximalaya", cookie}});
  EXPECT_EQ(SplitResultText(RunLookup(XimalayaLookup, "晚安")),
            (Fields{"https://" + server.host() + "/sound/456789",
                    "https://aod.xmcdn.com/x.m4a", "晚安故事", "主播",
                    "https://" + server.host() + "/storages/a1/cover.jpg"}));
  for (const json& r : server.Requests()) {
    EXPECT_EQ(RequestHeader(r, "Cookie"), cookie) << r["path"];
  }
  // On the command line the cookie reaches the platform and never the output.
  TempDir dir;
  std::string config =
      WriteLoopbackConfig(dir, server, {{"cookies", "ximalaya", cookie}});
  for (const char* mode : {"--json", "--mode", "--platform"}) {
    std::vector<std::string> args = {"search", "--platform", "10"};
    if (std::string(mode) == "--json") args.push_back("--json");
    if (std::string(mode) == "--mode") args.insert(args.end(), {"--mode", "1"});
    args.push_back("晚安");
    auto run = RunCliBinary(args, config);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("SECRET-TOKEN"), std::string::npos);
    EXPECT_EQ(run.err.find("SECRET-TOKEN"), std::string::npos);
  }
}

TEST(MorePlatformsTest, QingtingFindsTheProgrammeAndSignsWithTheKeySetting) {
  std::string search =
      R"({"data":{"data":[{"groupName":"节目","doclist":{"docs":[{"channel_id":1001,)"
      R"("program_id":2002,"title":"夜读","cover":"https://pic.qtfm/c.jpg","podcaster":"主持人"}]}}]}})";
  LoopbackServer server(json::array(
      {BodyRoute("/m-bff/v1/search/result", search),
       BodyRoute(
           "/m-bff/v1/audiostreams/channel/1001/program/2002",
           R"({"errorno":0,"data":{"url":"https://od.qtfm.cn/2002.m4a"}})")}));
  {
    // No login values in the cookie: no stream request, and the hit says why.
    LoopbackHosts hosts(server, {{"cookies", "qingting", "other=1"}});
    LookupContext context;
    Fields f = SplitResultText(QingtingLookup("夜读", context));
    EXPECT_EQ(
        f, (Fields{"https://" + server.host() + "/channels/1001/programs/2002/",
                   "", "夜读", "主持人", "https://pic.qtfm/c.jpg"}));
    EXPECT_NE(context.Hits().at(0).note.find("access_token"),
              std::string::npos);
    json sent = RequestsTo(server, "/m-bff/v1/search/result")[0];
    EXPECT_EQ(RequestHeader(sent, "User-Agent"), "QingTing-iOS/10.7.9.0");
    EXPECT_EQ(RequestHeader(sent, "QT-App-Version"), "10.7.9.0");
    EXPECT_TRUE(
        RequestsTo(server, "/m-bff/v1/audiostreams/channel/1001/program/2002")
            .empty());
  }
  // The older answer form, a single data.url, is still read.
  LoopbackHosts hosts(server,
                      {{"qingting", "sign_key", "test-key"},
                       {"cookies", "qingting", "access_token=AT; qingting_id=Q9"}});
  EXPECT_EQ(SplitResultText(RunLookup(QingtingLookup, "夜读"))[1],
            "https://od.qtfm.cn/2002.m4a");
  json stream =
      RequestsTo(server, "/m-bff/v1/audiostreams/channel/1001/program/2002")[0];
  std::string query = stream["query"];
  size_t sign = query.find("&sign=");
  ASSERT_NE(sign, std::string::npos);
  EXPECT_EQ(query.substr(sign + 6),
            HmacMd5Hex("test-key",
                       "/m-bff/v1/audiostreams/channel/1001/program/2002?" +
                           query.substr(0, sign)));
}

TEST(MorePlatformsTest, LizhiWantsAnIphoneAndPaidVoicesHaveNoTrack) {
  auto answer = [](const std::string& play) {
    return R"({"code":0,"data":[{"voiceInfo":{"voiceId":"5001","name":"睡前电台",)"
           R"("imageUrl":"https://cdn.lizhi/c.jpg"},"userInfo":{"name":"主播","band":"12345"},)"
           R"("voicePlayProperty":)" +
           play + "}]}";
  };
  LoopbackServer server(json::array(
      {BodyRoute("/vodapi/search/voice",
                 answer(R"({"trackUrl":"https://cdn.lizhi/a.mp3"})"))}));
  LoopbackHosts hosts(server);
  EXPECT_EQ(SplitResultText(RunLookup(LizhiLookup, "睡前")),
            (Fields{"https://" + server.host() + "/12345/5001",
                    "https://cdn.lizhi/a.mp3", "睡前电台", "主播",
                    "https://cdn.lizhi/c.jpg"}));
  json sent = RequestsTo(server, "/vodapi/search/voice")[0];
  EXPECT_NE(RequestHeader(sent, "User-Agent").find("iPhone"),
            std::string::npos);
  EXPECT_EQ(RequestHeader(sent, "Referer"), "https://m.lizhi.fm");
  EXPECT_EQ(sent["query"].get<std::string>().substr(0, 12), "deviceId=h5-");

  LoopbackServer paid(
      json::array({BodyRoute("/vodapi/search/voice", answer("{}"))}));
  LoopbackHosts paid_hosts(paid);
  EXPECT_EQ(SplitResultText(RunLookup(LizhiLookup, "睡前"))[1], "");
}

// Shaped from the notes: a page of voices whose first is a fragment.
TEST(MorePlatformsTest, LizhiSkipsAFragmentAndListsTheRest) {
  auto voice = [](const std::string& id, const std::string& name) {
    return R"({"voiceInfo":{"voiceId":")" + id + R"(","name":")" + name +
           R"(","imageUrl":"https://cdn.lizhi/c.jpg"},"userInfo":{"name":"主播",)"
           R"("band":"1"},"voicePlayProperty":{"trackUrl":"https://cdn.lizhi/)" +
           id + R"(.mp3"}})";
  };
  LoopbackServer server(json::array({BodyRoute(
      "/vodapi/search/voice",
      R"({"code":0,"data":[)" + voice("1", "晚安 (片段)") + "," +
          voice("2", "晚安") + "," + voice("3", "晚安 II") + "]}")}));
  LoopbackHosts hosts(server);
  EXPECT_EQ(SplitResultText(RunLookup(LizhiLookup, "晚安"))[2], "晚安");
  EXPECT_EQ(SplitResultText(RunLookup(LizhiLookup, "晚安 片段"))[2],
            "晚安 (片段)");
  LookupOptions options;
  options.listCount = 3;
  LookupContext context(options);
  LizhiLookup("晚安", context);
  std::vector<std::string> ids;
  for (const Hit& hit : context.Hits()) ids.push_back(hit.songId);
  EXPECT_EQ(ids, (std::vector<std::string>{"2", "1", "3"}));
}

TEST(MorePlatformsTest, ClosedServicesAnswerWithoutAnyRequest) {
  LoopbackServer server(json::array());
  LoopbackHosts hosts(server);
  TempDir dir;
  std::string config = WriteLoopbackConfig(dir, server);
  for (int platform : {3, 7, 13}) {
    EXPECT_TRUE(FindPlatform(platform)->closed);
    EXPECT_EQ(RunPlatformLookup(platform, "x"), EmptyResultMessage());
    auto run = RunCliBinary(
        {"search", "--platform", std::to_string(platform), "x"}, config);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("has closed"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST(MorePlatformsTest, TheProxySettingCarriesEveryRequest) {
  LoopbackServer server(json::array(
      {{{"path", "/api/search/get/web"},
        {"body_file", "fixtures/netease-search-get-web-badapple.json"}},
       {{"path", "/api/song/detail/"},
        {"body_file", "fixtures/netease-api-song-detail-2017-chengdu.json"}},
       {{"path", "/base/fcgi-bin/fcg_musicexpress.fcg"},
        {"body_file", "fixtures/qq-musicexpress-2017-unwrapped.json"}},
       {{"path", "/soso/fcgi-bin/client_search_cp"},
        {"body_file",
         "fixtures/"
         "qq-search-client_search_cp-newjson1-2018-zard-envelope-reconstructed."
         "json"}}}));
  Tinyproxy proxy("puser", "ppass");
  ASSERT_TRUE(proxy.started());
  TempDir dir;
  std::string config =
      WriteLoopbackConfig(dir, server,
                          {{"network", "proxy", proxy.address()},
                           {"network", "proxy_user", "puser"},
                           {"network", "proxy_password", "ppass"},
                           {"qq", "gateway", "classic"}});
  auto netease =
      RunCliBinary({"search", "--platform", "1", "--json", "x"}, config);
  ASSERT_EQ(netease.exitCode, 0) << netease.err;
  // NetEase's requests carry cookies, so all go over HTTPS, through the
  // proxy's tunnel (which adds no header); a plain request shows the proxy.
  ASSERT_FALSE(server.Requests().empty());
  for (const json& r : server.Requests()) {
    EXPECT_TRUE(r["tls"]) << r["path"];
  }
  // QQ's search is HTTPS: it goes through the proxy's tunnel.
  auto qq = RunCliBinary({"search", "--json", "x"}, config);
  ASSERT_EQ(qq.exitCode, 0) << qq.err;
  // Its key request is a plain GET, the kind the cover fetch makes too.
  auto keys = RequestsTo(server, "/base/fcgi-bin/fcg_musicexpress.fcg");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_NE(RequestHeader(keys[0], "Via").find("tinyproxy"), std::string::npos);
  for (const std::string& stream : {netease.out, netease.err, qq.out, qq.err}) {
    EXPECT_EQ(stream.find("ppass"), std::string::npos);
  }
  // With the proxy gone nothing reaches the platform: no request bypasses it,
  // and the search says the platform could not be reached.
  size_t before = server.Requests().size();
  std::string dead = WriteLoopbackConfig(
      dir, server,
      {{"network", "proxy",
        "127.0.0.1:" + std::to_string(testing::FreeLoopbackPort())}});
  EXPECT_EQ(RunCliBinary({"search", "--json", "x"}, dead).exitCode, 3);
  EXPECT_EQ(RunCliBinary({"search", "--platform", "1", "x"}, dead).exitCode, 3);
  EXPECT_EQ(server.Requests().size(), before);
}

}  // namespace
}  // namespace ambertide
