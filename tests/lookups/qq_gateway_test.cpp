// The musicu gateway behind the classic QQ Music interface. The gateway
// answers come from recorded items (see tests/fixtures/README.md); the
// request shapes follow the platform notes.
#include <gtest/gtest.h>

#include "lookups/qq_music.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "support/fixtures.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"
#include "text/text.h"

namespace ambertide {
namespace {

// The QQ lookup with a context of its own.
std::string QqText(std::string_view keyword, int answerKind = 0) {
  LookupContext context;
  return QqMusicLookup(keyword, context, answerKind);
}

using ::ambertide::testing::LoopbackHosts;
using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::ReadFixture;
using ::ambertide::testing::RequestHeader;
using json = nlohmann::json;

constexpr char kGatewayPath[] = "/cgi-bin/musicu.fcg";
constexpr char kSearchPath[] = "/soso/fcgi-bin/client_search_cp";
constexpr char kMediaMid[] = "003Qui1q2u1Zho";

json Route(const std::string& path, const std::string& body,
           const std::string& contains = "") {
  json route = testing::BodyRoute(path, body);
  if (!contains.empty()) route["query_contains"] = contains;
  return route;
}

json KeyRoute() {
  return Route("/base/fcgi-bin/fcg_musicexpress.fcg",
               ReadFixture("qq-musicexpress-2017-unwrapped.json"));
}

json GatewaySearchRoute() {
  return Route(kGatewayPath, ReadFixture("qq-musicu-search-unwrapped.json"),
               "SearchCgiService");
}

// The recorded per-song key answer, with its one entry naming the file the
// lookup asks for (`purl` empty for a song we may not play).
json VkeyRoute(bool opens) {
  json answer = json::parse(ReadFixture("qq-musicu-vkey-2021.json"));
  json& entry = answer["req_0"]["data"]["midurlinfo"][0];
  entry["filename"] = std::string("C400") + kMediaMid + ".m4a";
  if (!opens) {
    entry["purl"] = "";
    entry["result"] = 104003;
  }
  return Route(kGatewayPath, answer.dump(), "GetVkeyServer");
}

json ClassicFailure() {
  return {{"path", kSearchPath},
          {"status", 500},
          {"reason", "Internal Server Error"},
          {"body", "<html>500</html>"}};
}

std::vector<json> RequestsWith(const LoopbackServer& server,
                               const std::string& path,
                               const std::string& contains = "") {
  std::vector<json> found;
  for (const json& r : server.Requests()) {
    if (r["path"] != path) continue;
    std::string query = UrlDecode(r["query"].get<std::string>());
    if (query.find(contains) != std::string::npos) found.push_back(r);
  }
  return found;
}

json GatewayBody(const json& request) {
  std::string query = request["query"];
  return json::parse(UrlDecode(query.substr(query.find("data=") + 5)));
}

class QqGatewayTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetQqGatewayOverride("");
    ResetProcessValues();
  }
};

TEST_F(QqGatewayTest, ClassicFailuresFallBackToTheGateway) {
  std::vector<json> classic_answers = {
      ClassicFailure(),
      Route(kSearchPath, R"({"code":0,"data":{"song":{"list":[]}}})"),
      Route(
          kSearchPath,
          ReadFixture("qq-search-oldformat-2020-subcode10003-unwrapped.json")),
  };
  for (const json& classic : classic_answers) {
    LoopbackServer server(json::array(
        {KeyRoute(), classic, GatewaySearchRoute(), VkeyRoute(true)}));
    LoopbackHosts hosts(server);
    std::vector<std::string> f = SplitResultText(QqText("晴天"));
    ASSERT_EQ(f.size(), 5u) << classic.dump().substr(0, 80);
    EXPECT_EQ(f[0], "http://" + server.host() +
                        "/v8/playsong.html?_wv=1&#38;songid=97773&#38;souce="
                        "qqaio&#38;ADTAG=aiodiange");
    EXPECT_EQ(f[1].substr(0, 54),
              "http://ws.stream.qqmusic.qq.com/C400003QLRda0tLCuz.m4a");
    EXPECT_EQ(f[2], "晴天");
    EXPECT_EQ(f[3], "周杰伦");
    EXPECT_NE(f[4].find("T002R500x500M000000MkMni19ClKG.jpg"),
              std::string::npos);
  }
}

TEST_F(QqGatewayTest, GatewayRequestsHaveTheShapeThatWorks) {
  LoopbackServer server(json::array(
      {KeyRoute(), ClassicFailure(), GatewaySearchRoute(), VkeyRoute(true)}));
  LoopbackHosts hosts(server);
  QqText("晴天");
  auto searches = RequestsWith(server, kGatewayPath, "SearchCgiService");
  ASSERT_EQ(searches.size(), 1u);
  EXPECT_EQ(RequestHeader(searches[0], "Referer"), "https://y.qq.com/");
  EXPECT_TRUE(searches[0]["tls"].get<bool>());
  json body = GatewayBody(searches[0]);
  EXPECT_EQ(body["comm"]["ct"], "19");
  const json& call = body["req_0"];
  EXPECT_EQ(call["method"], "DoSearchForQQMusicDesktop");
  EXPECT_EQ(call["param"]["query"], "晴天");
  EXPECT_EQ(call["param"]["num_per_page"], 10);
  EXPECT_FALSE(call["param"].contains("searchid"));

  auto keys = RequestsWith(server, kGatewayPath, "GetVkeyServer");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(RequestHeader(keys[0], "Referer"), "https://y.qq.com/");
  json param = GatewayBody(keys[0])["req_0"]["param"];
  EXPECT_EQ(param["songmid"][0], "0039MnYb0qxYhV");
  EXPECT_EQ(param["guid"].get<std::string>().size(), 10u);
  EXPECT_EQ(param["filename"],
            json::array({"F000003Qui1q2u1Zho.flac", "M800003Qui1q2u1Zho.mp3",
                         "M500003Qui1q2u1Zho.mp3", "C400003Qui1q2u1Zho.m4a"}));
  SetOutputMode(1);  // lossless only for the field list
  QqText("晴天");
  keys = RequestsWith(server, kGatewayPath, "GetVkeyServer");
  EXPECT_EQ(GatewayBody(keys.back())["req_0"]["param"]["filename"].size(), 3u);
}

TEST_F(QqGatewayTest, PaidSongKeepsTheClassicAddress) {
  LoopbackServer server(json::array(
      {KeyRoute(), ClassicFailure(), GatewaySearchRoute(), VkeyRoute(false)}));
  LoopbackHosts hosts(server);
  std::vector<std::string> f = SplitResultText(QqText("晴天"));
  ASSERT_EQ(f.size(), 5u);
  std::string expected =
      "http://" + server.host() + "/F000003Qui1q2u1Zho.flac?vkey=ADAD";
  EXPECT_EQ(f[1].substr(0, expected.size()), expected);
}

TEST_F(QqGatewayTest, ClassicHitStillGetsThePerSongKey) {
  LoopbackServer server(
      json::array({KeyRoute(),
                   Route(kSearchPath,
                         ReadFixture("qq-search-client_search_cp-newjson1-2018-"
                                     "zard-envelope-reconstructed.json")),
                   GatewaySearchRoute(), VkeyRoute(true)}));
  LoopbackHosts hosts(server);
  std::vector<std::string> f = SplitResultText(QqText("zard"));
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[2], "Hypnosis");  // the classic hit wins
  EXPECT_EQ(f[1].substr(0, 32), "http://ws.stream.qqmusic.qq.com/");
  auto keys = RequestsWith(server, kGatewayPath, "GetVkeyServer");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(GatewayBody(keys[0])["req_0"]["param"]["songmid"][0],
            "002LliVp2D2Dyu");
}

TEST_F(QqGatewayTest, ClassicNeverTouchesTheGatewayAndMusicuSkipsClassic) {
  LoopbackServer server(json::array(
      {KeyRoute(), ClassicFailure(), GatewaySearchRoute(), VkeyRoute(true)}));
  LoopbackHosts hosts(server, {{"qq", "gateway", "classic"}});
  EXPECT_EQ(QqText("晴天"), EmptyResultMessage());
  EXPECT_TRUE(RequestsWith(server, kGatewayPath).empty());

  SetQqGatewayOverride("musicu");
  std::vector<std::string> f = SplitResultText(QqText("晴天"));
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(RequestsWith(server, kSearchPath).size(), 1u);  // the classic run
  SetOutputMode(2);
  EXPECT_EQ(QqText("晴天"), "[CQ:music,id=97773,type=qq]");
}

}  // namespace
}  // namespace ambertide
