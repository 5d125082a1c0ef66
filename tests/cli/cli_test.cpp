/*
 * Runs the ambertide-cli binary with real argument lists and checks its exit code, standard output
 * and standard error. Where a command goes to the network, a LoopbackServer plays the remote side:
 * its routes pick the answer, and a config file written into a TempDir points the platforms at it.
 * Exit code 0 stands for success, 1 for an empty search or a failed transfer and 2 for a usage
 * error. The CliSearchTest cases share one server and config, so they must leave both unchanged;
 * the other network tests build their own. Variables set with setenv reach the binary and have to
 * be unset again.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/fixtures.h"

namespace ambertide {
namespace {

using ::ambertide::testing::RunCliBinary;

TEST(CliTest, HelpVersionAndUsageErrors) {
  auto help = RunCliBinary({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Usage: ambertide-cli"), std::string::npos);
  // As `curl --version`: the program first, then one library per line.
  auto version = RunCliBinary({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // Cuts at the first newline, so the library lines below can change freely while the program's
  // own line must match exactly. The number is spelled out here and has to move with the program's
  // version.
  EXPECT_EQ(version.out.substr(0, version.out.find('\n')),
            "ambertide-cli 1.9.6");
  // The leading newline lets a name match only at the start of a later line. "Duktape 2." fixes
  // the major version and leaves the rest open.
  for (const char* line : {"\nlibcurl ", "\nTLS ", "\nDuktape 2."}) {
    EXPECT_NE(version.out.find(line), std::string::npos) << line;
  }
  // No command, an unknown command and an option without its value all end in 2, which scripts can
  // tell from the 1 of a search that found nothing.
  EXPECT_EQ(RunCliBinary({}).exitCode, 2);
  EXPECT_EQ(RunCliBinary({"frobnicate"}).exitCode, 2);
  EXPECT_EQ(RunCliBinary({"--config"}).exitCode, 2);
}

TEST(CliTest, EachCommandHasItsOwnHelp) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  // Help wins wherever it stands: after other options, and also where a required argument such as
  // the keyword or the address is still absent. "help" without a topic falls back to the general
  // usage.
  const Case cases[] = {
      {{"search", "--help"}, "Usage: ambertide-cli search"},
      {{"search", "-h"}, "Usage: ambertide-cli search"},
      {{"search", "--platform", "1", "--help"}, "Usage: ambertide-cli search"},
      {{"help", "search"}, "Usage: ambertide-cli search"},
      {{"fetch", "--help"}, "Usage: ambertide-cli fetch"},
      {{"fetch", "--method", "1", "--help"}, "Usage: ambertide-cli fetch"},
      {{"help", "fetch"}, "Usage: ambertide-cli fetch"},
      {{"check", "--help"}, "Usage: ambertide-cli check"},
      {{"help", "check"}, "Usage: ambertide-cli check"},
      {{"get", "-o", "/tmp", "--help"}, "Usage: ambertide-cli get"},
      {{"help", "get"}, "Usage: ambertide-cli get"},
      {{"serve", "--help"}, "Usage: ambertide-cli serve"},
      {{"help", "serve"}, "Usage: ambertide-cli serve"},
      {{"help"}, "Usage: ambertide-cli [--config FILE]"},
  };
  for (const Case& c : cases) {
    auto run = RunCliBinary(c.args);
    EXPECT_EQ(run.exitCode, 0) << c.args[0] << " " << c.args.back();
    // A prefix test: compare looks at no more than the length of first_line, and an output shorter
    // than that simply compares unequal.
    EXPECT_EQ(run.out.compare(0, c.first_line.size(), c.first_line), 0)
        << run.out;
    // Help that was asked for is a result, so it belongs on standard output and leaves standard
    // error empty, unlike the usage errors in the next test.
    EXPECT_EQ(run.err, "");
  }
  // The search help lists the platforms by number and short name.
  auto search = RunCliBinary({"search", "--help"});
  // Numbers are right-aligned in two columns, " 1" against "13", so a change in the padding breaks
  // these searches too.
  EXPECT_NE(search.out.find(" 1  netease"), std::string::npos) << search.out;
  EXPECT_NE(search.out.find("13  yinyuetai"), std::string::npos);
}

TEST(CliTest, UsageErrorsNameTheOptionAndPointToHelp) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Where a case needs a keyword or address, one is given, so the option is the only thing wrong.
  // "--bogus=1" must be reported by its name alone, without the value after the equals sign.
  const Case cases[] = {
      {{"search", "--bogus", "x"}, "unknown option --bogus"},
      {{"search", "--bogus=1", "x"}, "unknown option --bogus"},
      {{"search", "--platform"}, "--platform needs a value"},
      {{"search", "--platform=nowhere", "x"}, "--platform takes 0 to 13"},
      {{"search", "--mode=x", "x"}, "--mode takes a whole number"},
      {{"fetch", "--header"}, "--header needs a value"},
      {{"fetch", "--method=x", "http://a"}, "--method takes a whole number"},
      {{"help", "frobnicate"}, "no help for frobnicate"},
  };
  for (const Case& c : cases) {
    auto run = RunCliBinary(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.message;
    // rfind with position 0 can match only at the very start, so this checks that the message
    // begins with the program's name.
    EXPECT_EQ(run.err.rfind("ambertide-cli: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    // Standard output stays empty on a usage error, so a pipe that expects results never reads an
    // error text as one.
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace ambertide

#include "support/loopback_server.h"

namespace ambertide {
namespace {

using ::ambertide::testing::LoopbackServer;
using json = nlohmann::json;

TEST(CliFetchTest, PrintsOneJsonObjectAndNeverThePasswords) {
  // The echo route returns the request it received as the body. The report's text member therefore
  // shows what really went over the wire, and the checks below read the method, headers and cookie
  // from it.
  LoopbackServer server(json::array(
      {{{"path", "/echo"}, {"mode", "echo"}},
       {{"path", "/moved"},
        {"status", 302},
        {"reason", "Found"},
        {"headers", json::array({json::array({"Location", "/echo"})})}}}));
  auto run =
      RunCliBinary({"fetch", "--method", "1", "--data", "q=1", "--header",
                    "X-A: 1", "--header", "X-B: 2", "--user", "u", "--password",
                    "hunter2", "--cookies", "c=3", server.Url("/echo")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  json report = json::parse(run.out);
  EXPECT_EQ(report["status"], "200 OK");
  std::string text = report["text"];
  EXPECT_NE(text.find("POST /echo HTTP/1.1"), std::string::npos);
  // One find over both lines shows that a repeated --header adds to the earlier one, and that the
  // headers go out next to each other in the order given.
  EXPECT_NE(text.find("X-A: 1\r\nX-B: 2\r\n"), std::string::npos);
  EXPECT_NE(text.find("Cookie: c=3"), std::string::npos);
  EXPECT_EQ(report["bodyLength"], text.size());
  // Basic credentials travel as Base64, so the echoed request does not hold the password in clear.
  // Finding it in either stream would mean the command had printed its own option.
  for (const std::string& stream : {run.out, run.err}) {
    EXPECT_EQ(stream.find("hunter2"), std::string::npos);
  }
  // With --no-redirect the 302 is itself the answer. Its Location is reported just as the server
  // sent it, still relative and not joined to the host.
  auto moved = RunCliBinary({"fetch", "--no-redirect", server.Url("/moved")});
  EXPECT_EQ(json::parse(moved.out)["location"], "/echo");

  // An address the fetch can't use is a failed transfer: exit 1, with a JSON report still on
  // standard output. Mistakes in the arguments themselves, as in the three lines after it, give 2.
  auto failed = RunCliBinary({"fetch", "--timeout", "1", "ftp://x"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(json::parse(failed.out)["status"], "701 解析URL地址失败!");
  EXPECT_EQ(RunCliBinary({"fetch", "--method", "x", "http://a"}).exitCode, 2);
  EXPECT_EQ(RunCliBinary({"fetch"}).exitCode, 2);
  EXPECT_EQ(RunCliBinary({"fetch", "--bogus", "1", "http://a"}).exitCode, 2);
}

TEST(CliFetchTest, PasswordsComeFromAFileOrTheEnvironment) {
  LoopbackServer server(json::array({{{"path", "/echo"}, {"mode", "echo"}}}));
  ::ambertide::testing::TempDir dir;
  // The second line is there to be ignored: the expected header encodes "u:file-secret", so the
  // password ends at the first newline and doesn't include it.
  std::string file = dir.Write("pw", "file-secret\nsecond line\n");
  // "u:file-secret", "u:env-secret", "u:given", "pu:file-secret".
  const std::string kFile = "Basic dTpmaWxlLXNlY3JldA==";
  const std::string kEnv = "Basic dTplbnYtc2VjcmV0";
  const std::string kGiven = "Basic dTpnaXZlbg==";
  const std::string kProxy = "Basic cHU6ZmlsZS1zZWNyZXQ=";
  // Set during all three cases, so they show the precedence as well: --password-file and
  // --password each win over the variable, which counts only when neither is given.
  setenv("AMBERTIDE_PASSWORD", "env-secret", 1);
  struct Case {
    std::vector<std::string> args;
    std::string authorization;
  } cases[] = {
      {{"--user", "u", "--password-file", file}, kFile},
      {{"--user", "u"}, kEnv},
      {{"--user", "u", "--password", "given"}, kGiven},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"fetch"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(server.Url("/echo"));
    auto run = RunCliBinary(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(json::parse(run.out)["text"].get<std::string>().find(
                  "Authorization: " + c.authorization + "\r\n"),
              std::string::npos)
        << c.args[2];
  }
  // Removed before the proxy check, so that neither it nor a later test in this process hands the
  // variable on to the binary.
  unsetenv("AMBERTIDE_PASSWORD");
  // Names under .invalid never resolve, so the request can reach the server only by way of
  // --proxy. The same file now serves as the proxy's password, giving "pu:file-secret".
  auto proxied = RunCliBinary({"fetch", "--proxy", server.host(),
                               "--proxy-user", "pu", "--proxy-password-file",
                               file, "http://elsewhere.invalid/echo"});
  ASSERT_EQ(proxied.exitCode, 0) << proxied.err;
  EXPECT_EQ(server.Requests().back()["via_proxy"], kProxy);
  // A password file that doesn't exist counts as a usage error, not as a failed transfer.
  EXPECT_EQ(RunCliBinary({"fetch", "--password-file", dir.path() + "/none",
                          server.Url("/echo")})
                .exitCode,
            2);
}

TEST(CliFetchTest, ABrokenAnswerIsAFailureWithItsNumber) {
  // /drip sends ten bytes 400 ms apart, about 4 s in all. No single gap reaches the 1 s of
  // --timeout, so 713 appears only if the limit covers the whole call. /cut breaks off inside its
  // body, and /to-file tries to lead from HTTP to a local file, which must end in 709 and not in
  // that file's content.
  LoopbackServer server(json::array(
      {{{"path", "/cut"}, {"mode", "cut"}, {"body", "partial"}},
       {{"path", "/drip"},
        {"mode", "drip"},
        {"interval_ms", 400},
        {"body", "0123456789"}},
       {{"path", "/continue"}, {"mode", "continue"}},
       {{"path", "/to-file"},
        {"status", 302},
        {"reason", "Found"},
        {"headers", json::array({json::array({"Location", "file:///x"})})}}}));
  struct Case {
    std::string path, member, number;
  } cases[] = {
      {"/cut", "status", "713"},
      {"/drip", "status", "713"},  // the whole call's time limit
      {"/continue", "status", "712"},
      {"/to-file", "status", "709"},
  };
  for (const Case& c : cases) {
    auto run = RunCliBinary({"fetch", "--timeout", "1", server.Url(c.path)});
    EXPECT_EQ(run.exitCode, 1) << c.path << run.out;
    json report = json::parse(run.out);
    // A status is a three-digit number followed by a text, as in "701 解析URL地址失败!". Comparing the
    // first three characters leaves the wording free.
    EXPECT_EQ(report[c.member].get<std::string>().substr(0, 3), c.number)
        << c.path << run.out;
  }
}

}  // namespace
}  // namespace ambertide

#include "support/lookup_env.h"

namespace ambertide {
namespace {

using ::ambertide::testing::TempDir;
using ::ambertide::testing::WriteLoopbackConfig;

// Starts one server and writes one config for the whole suite instead of once per test. The tests
// must not depend on each other's order or on how many requests the server has seen.
class CliSearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Two paths are listed twice, the narrower route first: the keyword NONE gets an empty object
    // where other keywords get the recorded search, and a POST that contains GetVkey gets the
    // refusal where other musicu.fcg requests get the empty list. Keep the narrower route ahead
    // when adding more.
    server_ = new LoopbackServer(json::array(
        {{{"path", "/base/fcgi-bin/fcg_musicexpress.fcg"},
          {"body_file", "fixtures/qq-musicexpress-2017-unwrapped.json"}},
         {{"path", "/soso/fcgi-bin/client_search_cp"},
          {"query_contains", "w=NONE"},
          {"body", "{}"}},
         {{"path", "/soso/fcgi-bin/client_search_cp"},
          {"body_file",
           "fixtures/qq-search-client_search_cp-newjson1-2018-zard-envelope-"
           "reconstructed.json"}},
         // Shaped from the platform notes: the POSTed key opens no tier.
         {{"path", "/cgi-bin/musicu.fcg"},
          {"method", "POST"},
          {"body_contains", "GetVkey"},
          {"body", R"({"code":0,"req_1":{"code":0,"data":{"sip":["http://s/"],)"
                   R"("midurlinfo":[{"purl":"","result":104003}]}}})"}},
         // Shaped: the gateway's normal answer with nothing in it.
         {{"path", "/cgi-bin/musicu.fcg"},
          {"body",
           R"({"code":0,"req_0":{"code":0,"data":{"body":{"song":{"list":[]}}}}})"}}}));
    dir_ = new TempDir();
    // The classic QQ path, whose stream address the checks below read.
    config_ =
        WriteLoopbackConfig(*dir_, *server_, {{"qq", "gateway", "classic"}});
  }
  // The suite owns both objects. They have to live until its last test has run, because config_
  // names a file inside dir_ and that file points at the address of server_.
  static void TearDownTestSuite() {
    delete server_;
    delete dir_;
  }
  static LoopbackServer* server_;
  static TempDir* dir_;
  static std::string config_;
};

LoopbackServer* CliSearchTest::server_ = nullptr;
TempDir* CliSearchTest::dir_ = nullptr;
std::string CliSearchTest::config_;

TEST_F(CliSearchTest, LabelledFieldsJsonAndModes) {
  auto plain = RunCliBinary({"search", "zard"}, config_);
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  std::string h = server_->host();
  // The page address carries the loopback host because the config redirects the platform's hosts.
  // The id 2565642 comes from the recorded search and returns in the mode 2 output below.
  EXPECT_EQ(
      plain.out.substr(0, plain.out.find('\n')),
      "页面: http://" + h +
          "/v8/playsong.html?_wv=1&songid=2565642&souce=qqaio&ADTAG=aiodiange");
  EXPECT_NE(
      plain.out.find("\n标题: Hypnosis\n歌手: ZARD (ザード)\n封面: https://"),
      std::string::npos);
  EXPECT_NE(plain.out.find("\n下载链接: http://" + h + "/M500"),
            std::string::npos);

  auto as_json = RunCliBinary({"search", "--json", "zard"}, config_);
  ASSERT_EQ(as_json.exitCode, 0);
  json report = json::parse(as_json.out);
  // The platform is a JSON number, the same one --platform takes, and 0 is what a search without
  // that option uses.
  EXPECT_EQ(report["platform"], 0);
  EXPECT_EQ(report["title"], "Hypnosis");
  EXPECT_EQ(report["singer"], "ZARD (ザード)");
  for (const char* member : {"page", "audio", "cover"}) {
    EXPECT_NE(report[member].get<std::string>().find(h), std::string::npos);
  }

  auto cq = RunCliBinary({"search", "--mode", "2", "zard"}, config_);
  EXPECT_EQ(cq.exitCode, 0);
  // Compared in full, so nothing may come before or after the one line: whoever pastes it gets the
  // code and no labels.
  EXPECT_EQ(cq.out, "[CQ:music,id=2565642,type=qq]\n");
  auto raw = RunCliBinary({"search", "--platform", "0", "--mode", "4", "zard"},
                          config_);
  EXPECT_EQ(raw.exitCode, 0);
  EXPECT_NE(raw.out.find(",Hypnosis,ZARD (ザード),https://"),
            std::string::npos);
  auto card = RunCliBinary({"search", "--mode", "1", "zard"}, config_);
  EXPECT_EQ(card.out.substr(0, 5), "<?xml");
}

// Asks for three hits from a lookup that has one. The result is still an array, of length 1 and
// not padded to 3, and its ranks count from 1.
TEST_F(CliSearchTest, AListOfALookupThatFindsOneHit) {
  auto listed = RunCliBinary({"search", "--list", "3", "--json", "zard"}, config_);
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  json items = json::parse(listed.out);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["rank"], 1);
  EXPECT_EQ(items[0]["title"], "Hypnosis");
  EXPECT_EQ(items[0]["status"], "hit");
  auto plain = RunCliBinary({"search", "--list", "3", "zard"}, config_);
  // Lengths are in bytes: "#1" and its newline take 3, and the label takes 8, made of two
  // characters of 3 bytes each, a colon and a space.
  EXPECT_EQ(plain.out.substr(0, 3 + 8), "#1\n页面: ");
  EXPECT_NE(plain.out.find("\n标题: Hypnosis\n"), std::string::npos);
}

TEST_F(CliSearchTest, NothingFoundAndUsage) {
  // The keyword NONE picks the route that answers with an empty object. In the default mode the
  // notice goes to standard error and standard output stays empty; in mode 4 the notice is itself
  // the output. Both exit with 1.
  auto none = RunCliBinary({"search", "NONE"}, config_);
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "结果为空，请换个搜索词\n");
  auto raw = RunCliBinary({"search", "--mode", "4", "NONE"}, config_);
  EXPECT_EQ(raw.exitCode, 1);
  EXPECT_EQ(raw.out, "结果为空，请换个搜索词\n");
  // "--" ends the options, so a keyword may start with "-".
  auto dash = RunCliBinary({"search", "--", "-zard"}, config_);
  EXPECT_EQ(dash.exitCode, 0) << dash.err;
  // The same keyword without "--" is read as an unknown option. The lines after it cover a number
  // above the highest platform, 13, an option without a value, no keyword, two keywords and an
  // unknown gateway.
  EXPECT_EQ(RunCliBinary({"search", "-zard"}, config_).exitCode, 2);
  EXPECT_EQ(RunCliBinary({"search", "--platform", "14", "x"}, config_).exitCode,
            2);
  EXPECT_EQ(RunCliBinary({"search", "--platform"}, config_).exitCode, 2);
  EXPECT_EQ(RunCliBinary({"search"}, config_).exitCode, 2);
  EXPECT_EQ(RunCliBinary({"search", "a", "b"}, config_).exitCode, 2);
  EXPECT_EQ(
      RunCliBinary({"search", "--gateway", "bogus", "x"}, config_).exitCode, 2);
  auto classic =
      RunCliBinary({"search", "--gateway", "classic", "zard"}, config_);
  EXPECT_EQ(classic.exitCode, 0) << classic.err;
  // "--name=value", numbers and short names (any case) name the same thing.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"search", "--platform=0", "--mode=2", "zard"},
        {"search", "--platform", "qq", "--mode", "2", "zard"},
        {"search", "--platform=QQ", "--mode", "2", "zard"},
        {"search", "--platform", "QQ音乐", "--mode=2", "--", "zard"}}) {
    auto named = RunCliBinary(args, config_);
    EXPECT_EQ(named.exitCode, 0) << args[1] << named.err;
    EXPECT_EQ(named.out, "[CQ:music,id=2565642,type=qq]\n") << args[1];
  }
  // After "--" nothing is an option, even with an "=".
  auto literal = RunCliBinary({"search", "--mode", "4", "--", "--x=zard"},
                              config_);
  // Any code but 2 will do: the point is that "--x=zard" was taken as a keyword, whatever the
  // search then finds.
  EXPECT_NE(literal.exitCode, 2) << literal.err;
  // A song no tier opens for us: a hit without a media address, and why.
  auto paid = RunCliBinary({"search", "--gateway", "auto", "zard"}, config_);
  EXPECT_EQ(paid.exitCode, 0) << paid.err;
  EXPECT_NE(paid.out.find("\n下载链接: \n标题: Hypnosis\n"), std::string::npos)
      << paid.out;
  EXPECT_EQ(paid.err, "付费歌曲，需要登录\n");
  // A closed platform is a valid number, so this isn't a usage error: the search ends with 1 and
  // says why.
  auto closed = RunCliBinary({"search", "--platform", "3", "x"}, config_);
  EXPECT_EQ(closed.exitCode, 1);
  EXPECT_NE(closed.err.find("虾米音乐 has closed"), std::string::npos);
}

}  // namespace
}  // namespace ambertide

namespace ambertide {
namespace {

TEST(CliPlatformsTest, EveryBuiltPlatformAnswersOnTheCommandLine) {
  auto file = [](const std::string& path, const std::string& fixture) {
    return json{{"path", path}, {"body_file", "fixtures/" + fixture}};
  };
  // One server can stand in for all these platforms because their paths differ. It answers by
  // path, so the keyword "x" used below has no influence on what is found.
  LoopbackServer server(json::array(
      {file("/api/search/get/web", "netease-search-get-web-badapple.json"),
       file("/api/song/detail/", "netease-api-song-detail-2017-chengdu.json"),
       file("/r.s", "kuwo-search-r.s-pc-nonstrict-2026-qingtian-fragment.txt"),
       {{"path", "/anti.s"}, {"body", "http://sycdn.kuwo.cn/a.mp3"}},
       file("/api/v3/search/song",
            "kugou-mobilecdn-api-v3-search-song-2017-maobuyi.json"),
       // shaped from the notes: the anonymous mobile play info
       {{"path", "/app/i/getSongInfo.php"},
        {"body",
         R"({"errcode":0,"url":"https://webfs.kugou.com/a.mp3","songName":"시작",)"
         R"("author_name":"Gaho","album_img":"http://imge.kugou.com/{size}/c.jpg"})"}},
       // shaped from the notes
       {{"path", "/pc/resource/song/item/search/v1.0"},
        {"body",
         R"([{"songName":"告白气球","singerList":[{"name":"周杰伦"}],)"
         R"("copyrightId":"60054704037","contentId":"600907000009041441",)"
         R"("img3":"/data/oss/c.jpg"}])"}},
       {{"path", "/MIGUM3.0/strategy/pc/listen/v1.0"},
        {"body", R"({"code":"000000","data":{"url":"//freetyst.nf.migu.cn/a.mp3"}})"}},
       file("/search", "kugou-lyrics-search-jiuer.json"),
       file("/download", "kugou-lyrics-download-lrc-jiuer.json")}));
  TempDir dir;
  std::string config = WriteLoopbackConfig(dir, server);
  struct Case {
    std::string platform, title;
  } cases[] = {{"1", "Bad Apple!!"}, {"5", "시작"}, {"8", "告白气球"}};
  for (const Case& c : cases) {
    auto run = RunCliBinary({"search", "--platform", c.platform, "--json", "x"},
                            config);
    ASSERT_EQ(run.exitCode, 0) << c.platform << run.err;
    EXPECT_EQ(json::parse(run.out)["title"], c.title);
  }
  // Kuwo's recorded fragment has no picture and the picture service has no
  // answer here: a hit all the same, with an empty cover field. Its hit is
  // the first item that is no accompaniment.
  auto kuwo =
      RunCliBinary({"search", "--platform", "4", "--mode", "4", "x"}, config);
  EXPECT_EQ(kuwo.exitCode, 0);
  // Two singers share one field here, and the ampersand between them is expected as the entity
  // &#38; and not as a bare character.
  EXPECT_NE(kuwo.out.find(",志明与春娇+晴天 (2013小巨蛋演唱会第三场),"
                          "周杰伦&#38;五月天,"),
            std::string::npos)
      << kuwo.out;

  // Several platforms at once: the first of the order with a media address
  // wins; a listing shows each platform's first hits.
  TempDir any_dir;
  // A second config on the same server, since any_order is a setting of the file. It limits "any"
  // to two platforms, netease (1) and kuwo (4).
  std::string any_config = WriteLoopbackConfig(
      any_dir, server, {{"search", "any_order", "netease,kuwo"}});
  auto any = RunCliBinary({"search", "--platform", "any", "--json", "x"},
                          any_config);
  ASSERT_EQ(any.exitCode, 0) << any.err;
  EXPECT_EQ(json::parse(any.out)["platform"], 1);
  EXPECT_EQ(json::parse(any.out)["status"], "hit");
  auto any_plain = RunCliBinary({"search", "--platform", "any", "x"}, any_config);
  // With several platforms in play, the labelled output has to say which one answered, so a
  // platform line comes before the page line.
  EXPECT_EQ(any_plain.out.rfind("平台: 网易音乐\n页面: ", 0), 0u) << any_plain.out;
  auto any_list = RunCliBinary(
      {"search", "--platform", "any", "--list", "2", "--json", "x"}, any_config);
  ASSERT_EQ(any_list.exitCode, 0) << any_list.err;
  json listed = json::parse(any_list.out);
  ASSERT_EQ(listed.size(), 4u) << any_list.out;
  std::vector<std::pair<int, int>> ranks;
  for (const json& item : listed) ranks.push_back({item["platform"], item["rank"]});
  // Two hits from each of two platforms make four items. They are grouped by platform in the
  // configured order, and the rank starts again at 1 for each platform instead of running on to 4.
  EXPECT_EQ(ranks, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {4, 1}, {4, 2}}));
  EXPECT_EQ(listed[0]["title"], "Bad Apple!!");
  // Mode 2 together with "any" is refused as a usage error, although both are valid alone.
  EXPECT_EQ(RunCliBinary({"search", "--platform", "any", "--mode", "2", "x"},
                         any_config)
                .exitCode,
            2);

  auto lyrics = RunCliBinary({"search", "--platform", "9", "九儿"}, config);
  ASSERT_EQ(lyrics.exitCode, 0) << lyrics.err;
  // The label and its newline take 8 bytes, with the newline at index 7. Searching from 9 skips it
  // and finds the end of the first lyric line, so the label and that line are compared together.
  EXPECT_EQ(lyrics.out.substr(0, lyrics.out.find('\n', 9)),
            "歌词:\n[00:00.72]谭晶 - 九儿(Live)");
  // The title and singer come from the play info route and not from the lyric, whose own first
  // line names another song. The two answers were put together for this test.
  EXPECT_NE(lyrics.out.find("\n标题: 시작\n歌手: Gaho\n"), std::string::npos);
  auto lyrics_json =
      RunCliBinary({"search", "--platform", "9", "--json", "九儿"}, config);
  json report = json::parse(lyrics_json.out);
  EXPECT_EQ(report["lyrics"].get<std::string>().substr(0, 10), "[00:00.72]");
  EXPECT_EQ(report["title"], "시작");
}

}  // namespace
}  // namespace ambertide

namespace ambertide {
namespace {

using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::TempDir;
using ::ambertide::testing::WriteLoopbackConfig;
using json = nlohmann::json;

// 5sing's empty list is shaped from the notes.
TEST(CliVerboseTest, NamesEachRequestAndTheCookieItLeftOut) {
  // An empty list is enough here: the search ends with exit 1, but its request has been made and
  // must be logged.
  LoopbackServer server(json::array(
      {{{"path", "/home/json"}, {"body", R"({"list":[]})"}}}));
  TempDir dir;
  std::string config = WriteLoopbackConfig(
      dir, server, {{"cookies", "fivesing", "sid=verbose-secret"}});
  auto run = RunCliBinary({"search", "--platform", "6", "--verbose", "晚安"},
                          config);
  EXPECT_EQ(run.exitCode, 1);
  // The search stops at the question mark, so the order and content of the query stay free.
  size_t line = run.err.find("GET http://" + server.host() + "/home/json?");
  ASSERT_NE(line, std::string::npos) << run.err;
  std::string shown = run.err.substr(line, run.err.find('\n', line) - line);
  // The loopback address is plain HTTP, so the configured cookie is held back and the request's
  // line must end by saying so. The next check makes sure that the log doesn't give away its value
  // either.
  EXPECT_TRUE(shown.ends_with(" (cookies not sent over plain HTTP)")) << shown;
  EXPECT_EQ(run.err.find("verbose-secret"), std::string::npos);
  auto quiet = RunCliBinary({"search", "--platform", "6", "晚安"}, config);
  EXPECT_EQ(quiet.err.find("GET "), std::string::npos);
}

}  // namespace
}  // namespace ambertide

#include <fstream>
#include <sstream>

namespace ambertide {
namespace {

using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::RunCliBinary;
using ::ambertide::testing::TempDir;
using ::ambertide::testing::WriteLoopbackConfig;
using json = nlohmann::json;

// The output of `args` run on a terminal (a pseudo-terminal from script(1)).
std::string RunOnTerminal(const TempDir& dir, const std::string& config,
                          const std::string& args) {
  std::string out = dir.path() + "/terminal.txt";
  // script(1) gives the program a pseudo-terminal, so it behaves as it would for a user at a
  // screen; the redirection then catches what the terminal would show, errors included. The paths
  // are quoted, but args goes in as it is and is split by the shell, so pass plain words only.
  std::string command = "AMBERTIDE_CONFIG='" + config + "' script -qec \"'" +
                        std::string(AMBERTIDE_CLI_PATH) + "' " + args +
                        "\" /dev/null > '" + out + "' 2>&1 < /dev/null";
  std::system(command.c_str());
  // Binary mode and a copy of the whole buffer keep control bytes exactly as they were written,
  // which is what the caller looks for.
  std::ifstream in(out, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A title an uploader chose, shaped from the 5sing notes.
TEST(CliTerminalTest, ControlCharactersFromAnswersNeverReachATerminal) {
  LoopbackServer server(json::array(
      {{{"path", "/home/json"},
        {"body",
         R"({"list":[{"songId":1,"songName":"T\u001bc\u0007x\u009b31m",)"
         R"("singer":"s\r","typeEname":"yc","image":"http://c/x.jpg"}]})"}},
       {{"path", "/song/getSongUrl"},
        {"body", R"({"data":{"lqurl":"http://a/x.mp3"}})"}}}));
  TempDir dir;
  std::string config = WriteLoopbackConfig(dir, server);
  // The UTF-8 bytes of U+FFFD, the replacement character.
  const std::string kFffd = "\xEF\xBF\xBD";
  for (const std::string& args :
       {std::string("search --platform 6 x"),
        std::string("search --platform 6 --mode 4 x")}) {
    std::string shown = RunOnTerminal(dir, config, args);
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << args << shown;
    EXPECT_EQ(shown.find('\x07'), std::string::npos) << args;
    EXPECT_EQ(shown.find("\xC2\x9B"), std::string::npos) << args;
    // Each control character becomes one replacement character and is not dropped. "31m", the rest
    // of the colour sequence, stays as ordinary text because nothing introduces it any more.
    EXPECT_NE(shown.find("T" + kFffd + "c" + kFffd + "x" + kFffd + "31m"),
              std::string::npos)
        << args << shown;
  }
  // Into a pipe the bytes go as they came; --json escapes them anyway.
  auto piped = RunCliBinary({"search", "--platform", "6", "--mode", "4", "x"},
                            config);
  // The literal is split because c is a hex digit: "\x1bc" would be read as a single escape. The x
  // after \x07 is no hex digit and needs no split.
  EXPECT_NE(piped.out.find("T\x1b" "c\x07x"), std::string::npos);
}

}  // namespace
}  // namespace ambertide

#include <sys/stat.h>

namespace ambertide {
namespace {

TEST(CliSettingsTest, WarnsWhenOthersMayReadTheSecrets) {
  ::ambertide::testing::TempDir dir;
  // A warning needs both a secret with a value and read permission for others: group access (0640)
  // is enough, while the last case names a cookie but leaves it empty and stays quiet even at
  // 0644.
  struct Case {
    std::string content;
    mode_t mode;
    bool warned;
  } cases[] = {
      {"[cookies]\nnetease = MUSIC_U=abc\n", 0644, true},
      {"[network]\nproxy_password = pw\n", 0640, true},
      {"[cookies]\nnetease = MUSIC_U=abc\n", 0600, false},
      {"[cookies]\nnetease =\n[hosts]\nqq_api = x\n", 0644, false},
  };
  for (const Case& c : cases) {
    std::string path = dir.Write("a.ini", c.content);
    // chmod sets the mode exactly, whatever the umask made of it when the file was written.
    chmod(path.c_str(), c.mode);
    // Platform 3 is closed, so the run reads its settings and ends without a server to answer it.
    // Its exit code doesn't matter here.
    auto run = RunCliBinary({"search", "--platform", "3", "x"}, path);
    std::string warning = path +
                          ": holds cookies or passwords but other users may "
                          "read it; chmod 600 it\n";
    size_t at = run.err.find(warning);
    EXPECT_EQ(at != std::string::npos, c.warned) << c.content << run.err;
    if (at != std::string::npos) {
      // Searching again from just past the first match shows that the warning is printed once per
      // run, and the next line that it doesn't quote the cookie.
      EXPECT_EQ(run.err.find(warning, at + 1), std::string::npos);
      EXPECT_EQ(run.err.find("abc"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace ambertide
