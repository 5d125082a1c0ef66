// What `ambertide-cli search` and `check` say about how a lookup ended:
// exit status, the stderr line, --json status, --verbose, --probe, --list.
// Recorded answers: the Kugou lyrics search and download. The 5sing and
// Lizhi answers are shaped from the platform notes.
#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"
#include "support/tinyproxy.h"

namespace ambertide {
namespace {

using ::ambertide::testing::BodyRoute;
using ::ambertide::testing::FixtureRoute;
using ::ambertide::testing::FreeLoopbackPort;
using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::RunCliBinary;
using ::ambertide::testing::TempDir;
using ::ambertide::testing::WriteLoopbackConfig;
using json = nlohmann::json;
using Rows = std::vector<std::vector<std::string>>;

// Media files: one answers as a file, the other with a web page.
json FileRoutes() {
  // The audio route is a fixed 206 with one byte, the answer a server gives to a one-byte range
  // request. The page route names no status and the probe test sees it as HTTP 200, so neither its
  // status nor its ".mp3" address gives it away: the content type has to.
  return json::array({
      {{"path", "/song.mp3"},
       {"status", 206},
       {"reason", "Partial Content"},
       {"headers", json::array({json::array({"Content-Type", "audio/mpeg"})})},
       {"body", "I"}},
      {{"path", "/page.mp3"},
       {"headers", json::array({json::array(
                       {"Content-Type", "text/html; charset=utf-8"})})},
       {"body", "<html>verify</html>"}},
  });
}

// 5sing finds three songs, whose media addresses are on `files`; Lizhi
// refuses; the lyrics are found.
json PlatformRoutes(const std::string& files) {
  // Order matters for the two `/song/getSongUrl` routes. The one that also needs `songid=2` stands
  // first and sends song 2 to the web page; songs 1 and 3 fall through to the general one and get
  // the audio. `files` is spliced between raw string pieces because the media server's port is
  // known only at run time.
  return json::array({
      BodyRoute(
          "/home/json",
          R"({"list":[{"songId":1,"songName":"<em>甲</em>","singer":"S1","typeEname":"yc","image":"http://i/1.jpg"},)"
          R"({"songId":2,"songName":"乙","singer":"S2","typeEname":"fc","image":"http://i/2.jpg"},)"
          R"({"songId":3,"songName":"丙","singer":"S3","typeEname":"yc","image":"http://i/3.jpg"}]})"),
      {{"path", "/song/getSongUrl"},
       {"query_contains", "songid=2"},
       {"body",
        R"({"code":0,"data":{"hqurl":"http://)" + files + R"(/page.mp3"}})"}},
      {{"path", "/song/getSongUrl"},
       {"body",
        R"({"code":0,"data":{"hqurl":"http://)" + files + R"(/song.mp3"}})"}},
      {{"path", "/vodapi/search/voice"},
       {"status", 500},
       {"reason", "Internal Server Error"},
       {"body", "<html>500</html>"}},
      FixtureRoute("/search", "kugou-lyrics-search-jiuer.json"),
      FixtureRoute("/download", "kugou-lyrics-download-lrc-jiuer.json"),
  });
}

// Holds two servers, one for the platforms' own answers and one for media, so a test can count
// media requests apart from lookups. Both are started anew for each test, so their request logs
// begin empty.
class CliDiagnosticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The media server has to be up first: its host goes into the play addresses that the platform
    // server hands out.
    files_ = std::make_unique<LoopbackServer>(FileRoutes());
    platform_ =
        std::make_unique<LoopbackServer>(PlatformRoutes(files_->host()));
    // The cookie value is a marker that the verbose test looks for in the output, so the two have
    // to keep the same "COOKIE-SECRET" text.
    config_ = WriteLoopbackConfig(
        dir_, *platform_, {{"cookies", "fivesing", "sid=COOKIE-SECRET-1"}});
  }
  std::unique_ptr<LoopbackServer> files_;
  std::unique_ptr<LoopbackServer> platform_;
  TempDir dir_;
  std::string config_;
};

TEST_F(CliDiagnosticsTest, ExitStatusLineAndJsonStatusPerClass) {
  // Nothing listens on this port, so a connection to it fails at once instead of waiting for a
  // timeout.
  std::string closed = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
  TempDir closed_dir;
  // Moves just the 5sing search host to the closed port. Each extra configuration gets a directory
  // of its own, which keeps it apart from the fixture's `config_`.
  std::string unreachable = WriteLoopbackConfig(
      closed_dir, *platform_, {{"hosts", "fivesing_search", closed}});
  TempDir none_dir;
  // A well-formed answer with an empty list: the platform worked and found nothing, which has to
  // be told apart from a refusal.
  LoopbackServer empty(
      json::array({BodyRoute("/home/json", R"({"list":[]})")}));
  std::string no_hit = WriteLoopbackConfig(none_dir, empty);
  // One row per class of ending: 0 for a hit, 1 for no hit, 3 when the platform refused or could
  // not be reached. Platform 12 meets the HTTP 500 route, so it is the refused row.
  struct Case {
    std::string platform, config, status;
    int exit;
    std::string err;
  } cases[] = {
      {"6", config_, "hit", 0, ""},
      {"6", no_hit, "no_hit", 1, "结果为空，请换个搜索词\n"},
      {"12", config_, "refused", 3,
       "ambertide-cli: 荔枝FM (" + platform_->host() + ") refused: HTTP 500\n"},
      {"6", unreachable, "unreachable", 3,
       "ambertide-cli: 5sing (" + closed +
           ") unreachable: 711 发送请求失败!\n"},
  };
  // Each row runs twice, since `--json` may change what is printed but not the exit status. The
  // stderr text is compared whole, so a hit has to leave it empty.
  for (const Case& c : cases) {
    auto plain =
        RunCliBinary({"search", "--platform", c.platform, "x"}, c.config);
    EXPECT_EQ(plain.exitCode, c.exit) << c.status << plain.err;
    EXPECT_EQ(plain.err, c.err) << c.status;
    auto as_json = RunCliBinary(
        {"search", "--platform", c.platform, "--json", "x"}, c.config);
    EXPECT_EQ(as_json.exitCode, c.exit) << c.status;
    // With exceptions turned off, bad JSON becomes a discarded value that is not an object, and
    // the assertion below can then show the raw output.
    json report = json::parse(as_json.out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << c.status << as_json.out;
    EXPECT_EQ(report["status"], c.status);
    if (c.exit == 3) {
      // Takes the first three bytes of the reason out of the expected stderr line. "ambertide-cli:
      // " is 15 bytes long, so the search from 15 skips that colon; the colon in the host and port
      // has no space after it. What is left is "HTT" for the refusal and "711" for the failed
      // connection.
      EXPECT_NE(report["reason"].get<std::string>().find(
                    c.err.substr(c.err.find(": ", 15) + 2, 3)),
                std::string::npos)
          << report.dump();
    }
  }
}

TEST_F(CliDiagnosticsTest, VerboseLinesShowNoCookie) {
  auto run = RunCliBinary({"search", "--platform", "6", "-v", "x"}, config_);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string h = platform_->host();
  EXPECT_NE(
      run.err.find("GET http://" + h +
                   "/home/json?keyword=x&sort=1&page=1&filter=0&type=0 200 "),
      std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("GET http://" + h +
                         "/song/getSongUrl?songid=1&songtype=yc 200 "),
            std::string::npos);
  // Every line: method, address, status, bytes, milliseconds.
  size_t lines = 0;
  // Steps from line to line by moving just past each newline; after the last one `at` equals the
  // size and the loop ends.
  for (size_t at = 0; at < run.err.size(); at = run.err.find('\n', at) + 1) {
    std::string line = run.err.substr(at, run.err.find('\n', at) - at);
    EXPECT_NE(line.find(" bytes "), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(" ms") ||
                line.ends_with(" ms (cookies not sent over plain HTTP)"))
        << line;
    ++lines;
  }
  // One search and one play address. Although three songs were found, a plain search resolves the
  // first alone.
  EXPECT_EQ(lines, 2u);
  EXPECT_EQ(run.err.find("COOKIE-SECRET"), std::string::npos);
  EXPECT_EQ(run.out.find("COOKIE-SECRET"), std::string::npos);
  // Over plain HTTP the cookie stays home, and the line says so.
  auto sent = ::ambertide::testing::RequestsTo(*platform_, "/home/json");
  // Guards `back()` below, and shows that the request whose headers are examined did reach the
  // server.
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(::ambertide::testing::RequestHeader(sent.back(), "Cookie"), "");
  EXPECT_NE(run.err.find("(cookies not sent over plain HTTP)"),
            std::string::npos);
}

TEST_F(CliDiagnosticsTest, ProbeAsksForTheFirstByte) {
  // The play address leads to the one-byte audio route, so the probe passes and stderr stays
  // empty.
  auto good = RunCliBinary(
      {"search", "--platform", "6", "--probe", "--json", "x"}, config_);
  ASSERT_EQ(good.exitCode, 0) << good.err;
  EXPECT_EQ(json::parse(good.out)["audio_ok"], true);
  EXPECT_EQ(good.err, "");
  auto asked = ::ambertide::testing::RequestsTo(*files_, "/song.mp3");
  // Exactly one request: the probe neither repeats itself nor goes on to fetch the rest of the
  // file.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(::ambertide::testing::RequestHeader(asked[0], "Range"),
            "bytes=0-0");

  auto listed = RunCliBinary(
      {"search", "--platform", "6", "--list", "3", "--probe", "--json", "x"},
      config_);
  // A hit that fails its probe does not fail the run. The exit status is still 0, and the bad
  // address shows in `audio_ok` and in a stderr line that starts with the hit's rank.
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  json items = json::parse(listed.out);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["audio_ok"], true);
  EXPECT_EQ(items[1]["audio_ok"], false);  // a web page at a ".mp3" address
  EXPECT_NE(listed.err.find("2: the media address does not answer as a media "
                            "file (HTTP 200 text/html; charset=utf-8)"),
            std::string::npos)
      << listed.err;
}

TEST_F(CliDiagnosticsTest, ListPrintsOneBlockPerHit) {
  auto plain =
      RunCliBinary({"search", "--platform", "6", "--list", "3", "x"}, config_);
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  std::string h = platform_->host();
  // Compared whole, so field order and spacing count: one empty line between blocks and none after
  // the last. The page address is built from `typeEname` and `songId`, so song 2 becomes
  // `/fc/2.html`, and the `<em>` markup is gone from the first title. Without `--probe`, song 2's
  // web page is still listed as its download link.
  EXPECT_EQ(plain.out,
            "#1\n页面: http://" + h + "/yc/1.html\n下载链接: http://" +
                files_->host() +
                "/song.mp3\n标题: 甲\n歌手: S1\n封面: http://i/1.jpg\n"
                "\n#2\n页面: http://" +
                h + "/fc/2.html\n下载链接: http://" + files_->host() +
                "/page.mp3\n标题: 乙\n歌手: S2\n封面: http://i/2.jpg\n"
                "\n#3\n页面: http://" +
                h + "/yc/3.html\n下载链接: http://" + files_->host() +
                "/song.mp3\n标题: 丙\n歌手: S3\n封面: http://i/3.jpg\n");
  auto as_json = RunCliBinary(
      {"search", "--platform", "6", "--list", "2", "--json", "x"}, config_);
  json items = json::parse(as_json.out);
  // `--list` is an upper bound: three songs are on offer and two are taken. Ranks count from 1,
  // while the array counts from 0.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["rank"], 1);
  EXPECT_EQ(items[1]["rank"], 2);
  EXPECT_EQ(items[1]["title"], "乙");
  EXPECT_EQ(items[1]["status"], "hit");
  EXPECT_EQ(items[1]["platform"], 6);
  // A platform that finds one hit lists that one.
  auto lyrics_kugou = RunCliBinary(
      {"search", "--platform", "6", "--list", "30", "--json", "x"}, config_);
  EXPECT_EQ(json::parse(lyrics_kugou.out).size(), 3u);
  // 30 was accepted just above, so 31 is the first value past the upper end and 0 the first below
  // the lower; "x" is not a number. Usage errors exit with 2, apart from the lookup results 0, 1
  // and 3.
  for (const char* bad : {"0", "31", "x"}) {
    EXPECT_EQ(RunCliBinary({"search", "--list", bad, "x"}, config_).exitCode, 2)
        << bad;
  }
  // `--list` together with `--mode 4` is turned down as a usage error too.
  EXPECT_EQ(RunCliBinary({"search", "--list", "2", "--mode", "4", "x"}, config_)
                .exitCode,
            2);
}

TEST_F(CliDiagnosticsTest, CheckPrintsATableOfEveryPlatformAsked) {
  auto run = RunCliBinary({"check", "--platform", "6", "--platform", "lizhi",
                           "--platform", "9", "--probe"},
                          config_);
  // `check` sums up several platforms, so one refusal among them gives 1, where `search` gives 3
  // for the same refusal.
  EXPECT_EQ(run.exitCode, 1) << run.err;  // Lizhi refused
  std::vector<std::string> lines;
  for (size_t at = 0; at < run.out.size(); at = run.out.find('\n', at) + 1) {
    lines.push_back(run.out.substr(at, run.out.find('\n', at) - at));
  }
  // A heading and three rows, in the order the platforms were asked for. `--platform` takes a
  // number or a name, and both kinds are mixed here.
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[0].substr(0, 8), "platform");
  EXPECT_NE(lines[0].find("class"), std::string::npos);
  EXPECT_NE(lines[0].find("media"), std::string::npos);
  EXPECT_EQ(lines[1].substr(0, 11), "5sing 5sing");
  EXPECT_NE(lines[1].find(" hit "), std::string::npos);
  EXPECT_NE(lines[1].find(" 甲 "), std::string::npos);
  EXPECT_NE(lines[1].find(" ok"), std::string::npos);
  // Lengths are in bytes: "lizhi " is 6, the two Chinese characters are 3 each and "FM" is 2,
  // which makes 14.
  EXPECT_EQ(lines[2].substr(0, 14), "lizhi 荔枝FM");
  EXPECT_NE(lines[2].find(" refused "), std::string::npos);
  EXPECT_TRUE(lines[2].ends_with(platform_->host() + ": HTTP 500")) << lines[2];
  EXPECT_NE(lines[3].find("lines of lyrics"), std::string::npos) << lines[3];
  // Each asked with its canary keyword.
  auto search = ::ambertide::testing::RequestsTo(*platform_, "/home/json");
  ASSERT_FALSE(search.empty());
  // The keyword is percent-encoded UTF-8, three bytes for each of its three characters.
  EXPECT_NE(search.back()["query"].get<std::string>().find(
                "keyword=%E7%89%B5%E4%B8%9D%E6%88%8F"),  // 牵丝戏
            std::string::npos);

  auto one = RunCliBinary({"check", "--platform", "6", "--json"}, config_);
  EXPECT_EQ(one.exitCode, 0) << one.err;
  json rows = json::parse(one.out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["name"], "5sing");
  EXPECT_EQ(rows[0]["status"], "hit");
  EXPECT_EQ(rows[0]["title"], "甲");
  EXPECT_EQ(RunCliBinary({"check", "--platform", "99"}, config_).exitCode, 2);
  EXPECT_EQ(RunCliBinary({"check", "--bogus"}, config_).exitCode, 2);
}

}  // namespace
}  // namespace ambertide
