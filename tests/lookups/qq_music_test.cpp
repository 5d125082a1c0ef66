#include "lookups/qq_music.h"

#include <gtest/gtest.h>

#include "lookups/platform_table.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "support/fixtures.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"

namespace ambertide {
namespace {

// The QQ lookup with a context of its own.
std::string QqText(std::string_view keyword, int answerKind = 0) {
  LookupContext context;
  return QqMusicLookup(keyword, context, answerKind);
}

using ::ambertide::testing::BodyRoute;
using ::ambertide::testing::LoopbackHosts;
using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::ReadFixture;
using ::ambertide::testing::RequestsTo;
using json = nlohmann::json;

constexpr char kKeyPath[] = "/base/fcgi-bin/fcg_musicexpress.fcg";
constexpr char kFallbackPath[] = "/fcgi-bin/fcg_musicexpress.fcg";
constexpr char kSearchPath[] = "/soso/fcgi-bin/client_search_cp";
constexpr char kZard[] =
    "qq-search-client_search_cp-newjson1-2018-zard-envelope-reconstructed.json";
constexpr char kVkey[] =
    "ADAD1F88255BD4D2EA287E3C5CEBB8836EBBC0585E88AC8D7355647EDE79187B1B7C1B5"
    "087F0BE3FBF0540CDDB2BF260B7F7B2BF00B9AECF";

json KeyRoute() {
  return BodyRoute(kKeyPath,
                   ReadFixture("qq-musicexpress-2017-unwrapped.json"));
}

// The recorded zard answer with its item changed by `edit`.
std::string ZardWith(const std::function<void(json&)>& edit) {
  json answer = json::parse(ReadFixture(kZard));
  edit(answer["data"]["song"]["list"][0]);
  return answer.dump();
}

// The classic path: `gateway = classic`.
class QqMusicTest : public ::testing::Test {
 protected:
  void SetUp() override { SetQqGatewayOverride("classic"); }
  void TearDown() override {
    SetQqGatewayOverride("");
    ResetProcessValues();
  }
};

TEST_F(QqMusicTest, RecordedHitGivesFiveFields) {
  LoopbackServer server(
      json::array({KeyRoute(),
                   {{"path", kSearchPath},
                    {"body_file", std::string("fixtures/") + kZard}}}));
  LoopbackHosts hosts(server);
  std::string result = QqText("MIND GAMES zard");
  std::vector<std::string> f = SplitResultText(result);
  ASSERT_EQ(f.size(), 5u) << result;
  std::string h = server.host();
  EXPECT_EQ(f[0], "http://" + h +
                      "/v8/playsong.html?_wv=1&#38;songid=2565642&#38;souce="
                      "qqaio&#38;ADTAG=aiodiange");
  std::string audio_start =
      "http://" + h + "/M500002LliVp2D2Dyu.mp3?vkey=" + kVkey + "&#38;guid=";
  EXPECT_EQ(f[1].substr(0, audio_start.size()), audio_start);
  EXPECT_TRUE(f[1].ends_with("&#38;uin=0&#38;fromtag=53"));
  EXPECT_EQ(f[2], "Hypnosis");
  EXPECT_EQ(f[3], "ZARD (ザード)");
  EXPECT_EQ(f[4], "https://" + h +
                      "/music/photo_new/T002R500x500M000002I5ewH2gtM7o.jpg?"
                      "max_age=2592000");
  // The key came from the first host; no fallback was asked.
  EXPECT_EQ(static_cast<int>(RequestsTo(server, kFallbackPath).size()), 0);
  json search = server.Requests().back();
  for (const json& r : server.Requests()) {
    if (r["path"] == kSearchPath) search = r;
  }
  EXPECT_TRUE(search["tls"].get<bool>());
  EXPECT_EQ(search["query"],
            "format=json&p=1&n=1&aggr=1&lossless=0&cr=1&new_json=1&w="
            "%4D%49%4E%44%20%47%41%4D%45%53%20%7A%61%72%64");
}

TEST_F(QqMusicTest, HitDetailsAndTheServicesRefusal) {
  json zard = BodyRoute(kSearchPath, ReadFixture(kZard));
  zard["query_contains"] = "w=z";
  LoopbackServer server(
      json::array({KeyRoute(), zard,
                   // Shaped: a refusal in QQ's own words.
                   BodyRoute(kSearchPath, R"({"code":2001,"data":{}})")}));
  LoopbackHosts hosts(server);
  LookupOutcome found = RunPlatformLookupReport(0, "z");
  ASSERT_EQ(found.hits.size(), 1u);
  EXPECT_EQ(found.hits[0].songId, "2565642");
  EXPECT_EQ(found.hits[0].album, "Mind Games");
  EXPECT_EQ(found.hits[0].quality, "128");
  LookupOutcome refused = RunPlatformLookupReport(0, "x");
  EXPECT_EQ(refused.text, EmptyResultMessage());
  EXPECT_EQ(refused.status, LookupStatus::kRefused);
  EXPECT_EQ(refused.reason, server.host() + ": code 2001");
}

TEST_F(QqMusicTest, SizeTable) {
  struct Case {
    long long flac, s320, s128;
    int mode;
    std::string expected;
  } cases[] = {
      {1, 1, 1, 4, "/F000002LliVp2D2Dyu.flac?vkey="},
      {1, 1, 1, 1, "/M800002LliVp2D2Dyu.mp3?vkey="},
      {0, 7, 1, 4, "/M800002LliVp2D2Dyu.mp3?vkey="},
      {0, 0, 9, 4, "/M500002LliVp2D2Dyu.mp3?vkey="},
      {0, 0, 0, 4, "/C200002LliVp2D2Dyu.m4a?vkey="},
      {1, 0, 0, 5, "/C200002LliVp2D2Dyu.m4a?vkey="},
  };
  for (const Case& c : cases) {
    LoopbackServer server(json::array(
        {KeyRoute(), BodyRoute(kSearchPath, ZardWith([&](json& item) {
                                 item["file"]["size_flac"] = c.flac;
                                 item["file"]["size_320"] = c.s320;
                                 item["file"]["size_128"] = c.s128;
                               }))}));
    LoopbackHosts hosts(server);
    SetOutputMode(c.mode);
    EXPECT_NE(QqText("x").find(c.expected), std::string::npos)
        << c.flac << c.s320 << c.s128 << " mode " << c.mode;
  }
  // Newer answers name the sizes size_320mp3 and size_128mp3.
  LoopbackServer server(
      json::array({KeyRoute(), BodyRoute(kSearchPath, ZardWith([](json& item) {
                                           item["file"].erase("size_320");
                                           item["file"].erase("size_128");
                                           item["file"]["size_320mp3"] = 0;
                                           item["file"]["size_128mp3"] = 123;
                                         }))}));
  LoopbackHosts hosts(server);
  EXPECT_NE(QqText("x").find("/M500"), std::string::npos);
}

TEST_F(QqMusicTest, SingersAnswerKindsAndCqCode) {
  LoopbackServer server(json::array(
      {KeyRoute(),
       BodyRoute(
           kSearchPath, ZardWith([](json& item) {
             item["singer"] = json::array({{{"title", "A"}}, {{"title", "B"}}});
           }))}));
  LoopbackHosts hosts(server);
  EXPECT_EQ(SplitResultText(QqText("x"))[3], "A/B");
  std::string stream = QqText("x", 1);
  std::string start = "http://" + server.host() +
                      "/C100002LliVp2D2Dyu.m4a?vkey=" + kVkey + "&guid=";
  EXPECT_EQ(stream.substr(0, start.size()), start);
  EXPECT_TRUE(stream.ends_with("&uin=0&fromtag=53"));
  EXPECT_EQ(QqText("x", 2), "2565642");
  SetOutputMode(2);
  EXPECT_EQ(QqText("x"), "[CQ:music,id=2565642,type=qq]");
}

// Shaped from the recorded zard item: values that look URL-encoded stay as
// they are (no recorded answer carries an encoded value), and a long id goes
// into the page address in plain decimal.
TEST_F(QqMusicTest, ValuesAreReadAsAnswered) {
  struct Case {
    json title, id;
    std::string expectedTitle, expectedId;
  } cases[] = {
      {"100%25 Love %22x", 2565642, "100%25 Love %22x", "2565642"},
      {"a%2Cb", 1234567890123456, "a%2Cb", "1234567890123456"},
      // Beyond 2^53: a double would read ...568.
      {"x", 12345678901234567ULL, "x", "12345678901234567"},
      {"Hypnosis", "0012", "Hypnosis", "0012"},
  };
  for (const Case& c : cases) {
    LoopbackServer server(json::array(
        {KeyRoute(), BodyRoute(kSearchPath, ZardWith([&](json& item) {
                                 item["title"] = c.title;
                                 item["id"] = c.id;
                               }))}));
    LoopbackHosts hosts(server);
    std::vector<std::string> f = SplitResultText(QqText("x"));
    ASSERT_EQ(f.size(), 5u) << c.expectedTitle;
    EXPECT_EQ(f[2], c.expectedTitle);
    EXPECT_NE(f[0].find("songid=" + c.expectedId + "&#38;"), std::string::npos)
        << f[0];
    EXPECT_EQ(QqText("x", 2), c.expectedId);
  }
}

TEST_F(QqMusicTest, KeywordEncoding) {
  struct Case {
    std::string keyword, sent;
  } cases[] = {
      {"ab", "w=%61%62"},
      {"晚安喵", "w=%E6%99%9A%E5%AE%89%E5%96%B5"},
      {"a\"'&%+😀", "w=%61%22%27%26%25%2B%F0%9F%98%80"},
  };
  LoopbackServer server(
      json::array({KeyRoute(), BodyRoute(kSearchPath, "{}")}));
  LoopbackHosts hosts(server);
  for (const Case& c : cases) {
    EXPECT_EQ(QqText(c.keyword), EmptyResultMessage());
    json last;
    for (const json& r : server.Requests()) {
      if (r["path"] == kSearchPath) last = r;
    }
    std::string query = last["query"];
    EXPECT_TRUE(query.ends_with("&" + c.sent)) << query;
  }
  std::string long_keyword(10000, 'k');
  EXPECT_EQ(QqText(long_keyword), EmptyResultMessage());
}

TEST_F(QqMusicTest, FallbackKeyOnlyWhenTheFirstIsEmpty) {
  std::string empty_key = R"({"code":0,"key":""})";
  LoopbackServer server(
      json::array({BodyRoute(kKeyPath, empty_key),
                   BodyRoute(kFallbackPath, R"({"key":"FALLBACKKEY"})"),
                   BodyRoute(kSearchPath, ReadFixture(kZard))}));
  LoopbackHosts hosts(server);
  EXPECT_NE(QqText("x").find("vkey=FALLBACKKEY&#38;"),
            std::string::npos);
  EXPECT_EQ(static_cast<int>(RequestsTo(server, kKeyPath).size()), 1);
  ASSERT_EQ(static_cast<int>(RequestsTo(server, kFallbackPath).size()), 1);
  for (const json& r : server.Requests()) {
    if (r["path"] == kFallbackPath) {
      EXPECT_EQ(r["query"],
                "json=3&loginUin={0}&format=json&inCharset=GB2312&outCharset="
                "GB2312&notice=0&platform=yqq&needNewCode=0");
    }
    if (r["path"] == kKeyPath) {
      std::string query = r["query"];
      EXPECT_EQ(query.substr(0, 24), "json=3&format=json&guid=");
      EXPECT_EQ(query.size(), 34u);  // a ten-digit guid
    }
  }
  // Both keys failing still gives an address, with an empty key.
  LoopbackServer keyless(
      json::array({BodyRoute(kSearchPath, ReadFixture(kZard))}));
  LoopbackHosts keyless_hosts(keyless);
  EXPECT_NE(QqText("x").find(".mp3?vkey=&#38;guid="), std::string::npos);
}

TEST_F(QqMusicTest, BadAnswersGiveTheEmptyResult) {
  std::vector<json> searches = {
      {{"path", kSearchPath},
       {"status", 500},
       {"reason", "Internal Server Error"},
       {"body", "<html><body>500</body></html>"}},
      BodyRoute(kSearchPath, ReadFixture(kZard).substr(0, 300)),
      BodyRoute(kSearchPath, ZardWith([](json& item) {
                  item["id"] = {{"x", 1}};
                })),
      BodyRoute(kSearchPath, ""),
      {{"path", kSearchPath}, {"mode", "close"}},
      {{"path", kSearchPath}, {"mode", "hang"}, {"hang_s", 5}},
      BodyRoute(kSearchPath,
                ReadFixture("qq-search-jsonp-oldformat-2020-subcode10003.txt")),
      BodyRoute(
          kSearchPath,
          ReadFixture("qq-search-oldformat-2020-subcode10003-unwrapped.json")),
      BodyRoute(
          kSearchPath,
          ReadFixture("qq-search-oldformat-2021-womendege-unwrapped.json")),
  };
  for (const json& search : searches) {
    LoopbackServer server(json::array({KeyRoute(), search}));
    LoopbackHosts hosts(server);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(QqText("x"), EmptyResultMessage())
        << search.dump().substr(0, 120);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(3));
  }
}

TEST(UnixTimeTextTest, ThirteenOrTenDigitsOfTheRealClock) {
  std::string ms = UnixTimeText(false);
  std::string s = UnixTimeText(true);
  EXPECT_EQ(ms.size(), 13u);
  EXPECT_EQ(s.size(), 10u);
  long long now = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  EXPECT_LE(std::llabs(std::stoll(s) - now), 2);
  EXPECT_EQ(ms.substr(0, 9), s.substr(0, 9));
}

}  // namespace
}  // namespace ambertide
