// The service against the loopback platform server. The QQ and NetEase
// answers are recorded ones (tests/fixtures: the 2018 zard search, the 2017
// key, the Bad Apple search); the empty "{}" answers, the delays and every
// OneBot event are shaped from the OneBot v11 notes.

// clang-format off
// Before Boost.Asio: 1.74 uses std::exchange without including <utility>.
#include <utility>
// clang-format on

#include <gtest/gtest.h>
#include <openssl/hmac.h>
#include <signal.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <thread>

#include "serve/serve_harness.h"
#include "support/fixtures.h"
#include "support/lookup_env.h"

namespace ambertide {
namespace {

using ::ambertide::testing::HttpCall;
using ::ambertide::testing::HttpGet;
using ::ambertide::testing::HttpReply;
using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::RawExchange;
using ::ambertide::testing::RequestsTo;
using ::ambertide::testing::ServeProcess;
using ::ambertide::testing::TempDir;
using ::ambertide::testing::WriteLoopbackConfig;
using json = nlohmann::json;
using Rows = std::vector<std::vector<std::string>>;

constexpr char kZard[] =
    "fixtures/qq-search-client_search_cp-newjson1-2018-zard-envelope-"
    "reconstructed.json";

// QQ (classic) and NetEase; "NONE" finds nothing on either. `qqDelay` and
// `neteaseDelay` hold their search answers back.
json PlatformRoutes(int qqDelay = 0, int neteaseDelay = 0) {
  // The rows with query_contains stand ahead of the general row for the same path, which would fit
  // their requests too; keep that order when adding one. QQLESS has a row for QQ only, so the same
  // keyword still finds the NetEase recording. The delays apply to the general rows, and the "{}"
  // answers come at once.
  return json::array(
      {{{"path", "/base/fcgi-bin/fcg_musicexpress.fcg"},
        {"body_file", "fixtures/qq-musicexpress-2017-unwrapped.json"}},
       {{"path", "/soso/fcgi-bin/client_search_cp"},
        {"query_contains", "w=NONE"},
        {"body", "{}"}},
       {{"path", "/soso/fcgi-bin/client_search_cp"},
        {"query_contains", "w=QQLESS"},
        {"body", "{}"}},
       {{"path", "/soso/fcgi-bin/client_search_cp"},
        {"delay_ms", qqDelay},
        {"body_file", kZard}},
       {{"path", "/api/search/get/web"},
        {"query_contains", "s=NONE"},
        {"body", "{}"}},
       {{"path", "/api/search/get/web"},
        {"delay_ms", neteaseDelay},
        {"body_file", "fixtures/netease-search-get-web-badapple.json"}},
       {{"path", "/api/song/detail/"},
        {"body_file", "fixtures/netease-api-song-detail-2017-chengdu.json"}}});
}

// A settings file for the platform server plus `extra` rows; no rate limit
// unless a test asks for one.
std::string Config(const TempDir& dir, const LoopbackServer& server,
                   Rows extra = {}) {
  // The extra rows come last on purpose: a test that passes its own serve rate relies on the later
  // row winning over the "0" here.
  Rows rows = {{"qq", "gateway", "classic"}, {"serve", "rate", "0"}};
  rows.insert(rows.end(), extra.begin(), extra.end());
  return WriteLoopbackConfig(dir, server, rows);
}

// Builds the X-Signature value of OneBot v11: "sha1=" and the digest in lower-case hex, 20 bytes
// as 40 digits. It must be computed over the exact bytes that are posted, since dumping the same
// JSON with another key order or spacing would give another digest.
std::string Hmac(const std::string& secret, const std::string& body) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(body.data()), body.size(), mac,
       &length);
  std::string hex = "sha1=";
  // Two digits and the terminating null. The %02x keeps the leading zero, so the byte 10 becomes
  // "0a".
  char digits[3];
  for (unsigned i = 0; i < length; ++i) {
    std::snprintf(digits, sizeof(digits), "%02x", mac[i]);
    hex += digits;
  }
  return hex;
}

// A group event whose numbers the tests depend on: self_id 10001 is the account an at code must
// name, user_id 20002 is the sender the rate limit counts, and group_id 123456 must come back in
// the action frame. The text fills both message and raw_message.
json GroupMessage(const std::string& text) {
  return {{"time", 1767225600},
          {"self_id", 10001},
          {"post_type", "message"},
          {"message_type", "group"},
          {"sub_type", "normal"},
          {"message_id", 7},
          {"group_id", 123456},
          {"user_id", 20002},
          {"message", text},
          {"raw_message", text},
          {"font", 0},
          {"sender", {{"user_id", 20002}}}};
}

class ServeTest : public ::testing::Test {
 protected:
  // As a fixture member it is destroyed after the test body's locals, so the settings file
  // outlives the service that was started with it.
  TempDir dir_;
};

// The metrics at the end count the requests made before them, so a request added anywhere in this
// test can change the expected numbers.
TEST_F(ServeTest, RoutesAndTheJsonShape) {
  LoopbackServer platforms(PlatformRoutes());
  ServeProcess serve(Config(dir_, platforms));
  ASSERT_TRUE(serve.started()) << serve.firstLine() << serve.Log();
  int port = serve.port();
  EXPECT_EQ(serve.firstLine(), "ambertide-cli serve: listening on 127.0.0.1:" +
                                   std::to_string(port));

  HttpReply health = HttpGet(port, "/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok");

  json list = json::parse(HttpGet(port, "/v1/platforms").body);
  ASSERT_EQ(list.size(), 14u);
  // The position in the list is also the number that the platform parameter takes: entry 1 is what
  // platform=1 selects below.
  EXPECT_EQ(list[1], (json{{"index", 1},
                           {"label", "网易音乐"},
                           {"name", "netease"},
                           {"open", true}}));
  EXPECT_EQ(list[3]["open"], false);

  // The same object as `search --json`, plus the CQ code.
  std::string h = platforms.host();
  for (std::string name : {"1", "netease", "网易音乐"}) {
    // A request target has to be ASCII, so the Chinese name goes as percent-encoded UTF-8, three
    // bytes for each character. The plus in the keyword stands for a space, which is why the
    // command line below gets "Bad Apple".
    HttpReply found = HttpGet(
        port, "/v1/search?keyword=Bad+Apple&platform=" +
                  (name == "网易音乐"
                       ? std::string("%E7%BD%91%E6%98%93%E9%9F%B3%E4%B9%90")
                       : name));
    ASSERT_EQ(found.status, 200) << name << found.body;
    EXPECT_EQ(found.headers["content-type"], "application/json");
    json object = json::parse(found.body);
    // This runs as a process of its own against the same platform server: it adds requests there,
    // but nothing to the service's metrics or log.
    auto cli = ::ambertide::testing::RunCliBinary(
        {"search", "--json", "--platform", "1", "Bad Apple"},
        Config(dir_, platforms));
    json expected = json::parse(cli.out);
    // Comparing whole objects means that a field added to only one of the two outputs fails here,
    // with cq as the single permitted difference.
    expected["cq"] = "[CQ:music,type=163,id=22645196]";
    EXPECT_EQ(object, expected);
    EXPECT_EQ(object["audio"],
              "https://" + h + "/song/media/outer/url?id=22645196.mp3");
  }
  // Listing: an array of hits, each with its rank.
  json listed = json::parse(
      HttpGet(port, "/v1/search?keyword=Bad+Apple&platform=1&limit=3").body);
  ASSERT_TRUE(listed.is_array());
  ASSERT_GE(listed.size(), 1u);
  EXPECT_EQ(listed[0]["rank"], 1);
  EXPECT_EQ(listed[0]["title"], "Bad Apple!!");
  EXPECT_EQ(listed[0]["cq"], "[CQ:music,type=163,id=22645196]");

  // With a mode: the lookup's own answer as text.
  HttpReply moded =
      HttpGet(port, "/v1/search?keyword=Bad+Apple&platform=1&mode=2");
  EXPECT_EQ(moded.status, 200);
  EXPECT_EQ(moded.headers["content-type"], "text/plain; charset=utf-8");
  // Here id stands before type, the reverse of the cq value above. The two texts are compared
  // literally, so neither order may be changed to match the other.
  EXPECT_EQ(moded.body, "[CQ:music,id=22645196,type=163]");

  // This lookup fails upstream, and it is the one Kugou failure that the metrics check below
  // expects.
  EXPECT_EQ(HttpGet(port, "/v1/search?keyword=x&platform=kugou").status, 404);
  HttpReply nothing = HttpGet(port, "/v1/search?keyword=NONE&platform=1");
  EXPECT_EQ(nothing.status, 404);
  // A search without a hit still answers with a JSON object, and cq is there but empty, so a
  // client can read the field without testing for it.
  EXPECT_EQ(json::parse(nothing.body)["cq"], "");

  struct Bad {
    const char* target;
    int status;
  };
  // Seven of these rows expect 400, all on /v1/search, and the metrics check below expects exactly
  // that number: adding such a row means raising it. The last search row shows that mode needs a
  // platform, since the same mode passed above together with platform=1.
  for (const Bad& bad :
       {Bad{"/v1/search", 400}, Bad{"/v1/search?keyword=", 400},
        Bad{"/v1/search?keyword=x&platform=99", 400},
        Bad{"/v1/search?keyword=x&platform=nope", 400},
        Bad{"/v1/search?keyword=x&quality=999", 400},
        Bad{"/v1/search?keyword=x&platform=1&limit=31", 400},
        Bad{"/v1/search?keyword=x&mode=2", 400}, Bad{"/nowhere", 404}}) {
    HttpReply reply = HttpGet(port, bad.target);
    EXPECT_EQ(reply.status, bad.status) << bad.target;
    if (bad.status == 400) {
      EXPECT_TRUE(json::parse(reply.body).contains("error")) << bad.target;
    }
  }

  // The lines are searched as substrings. One that ends in a value pins the value; one without
  // only asks that the series exists. The two cache hits fit the loop above, where three spellings
  // of one platform make one search: a miss, then two hits.
  std::string metrics = HttpGet(port, "/metrics").body;
  for (const char* line :
       {"ambertide_requests_total{route=\"/v1/search\",status=\"200\"}",
        "ambertide_requests_total{route=\"/v1/search\",status=\"400\"} 7",
        "ambertide_lookup_seconds_bucket{platform=\"netease\",le=\"+Inf\"}",
        "ambertide_lookups_total{platform=\"netease\",outcome=\"hit\"}",
        "ambertide_cache_hits_total 2", "ambertide_cache_misses_total",
        // Kugou's search path has no route here: the server answers 404.
        "ambertide_upstream_failures_total{platform=\"kugou\",class=\"http_"
        "4xx\"} 1"}) {
    EXPECT_NE(metrics.find(line), std::string::npos) << line << "\n" << metrics;
  }
  // One line per request, with the keyword and the cache's part in it.
  std::string log = serve.Log();
  EXPECT_NE(log.find("GET /v1/search?keyword=Bad+Apple&platform=1 200 "
                     "platform=netease outcome=hit"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("cache=hit"), std::string::npos);
}

TEST_F(ServeTest, AnyChoosesThePreferredPlatformAndDoesNotWaitForLowerOnes) {
  // QQ (first) finds nothing for QQLESS, so NetEase wins; Kugou, lower,
  // hangs and is not waited for.
  json routes = PlatformRoutes(/*qqDelay=*/400);
  // Without this row the path would answer 404 at once, and the test could not show that a slow
  // lower platform is left behind.
  routes.push_back({{"path", "/api/v3/search/song"}, {"mode", "hang"}});
  LoopbackServer platforms(routes);
  ServeProcess serve(Config(dir_, platforms));
  ASSERT_TRUE(serve.started()) << serve.Log();

  auto started = std::chrono::steady_clock::now();
  // QQ's empty answer to QQLESS has no delay, so the 400 ms do not count towards the time measured
  // here.
  json chosen = json::parse(
      HttpGet(serve.port(), "/v1/search?keyword=QQLESS&platform=any").body);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
          .count();
  EXPECT_EQ(chosen["platform"], 1);
  EXPECT_EQ(chosen["title"], "Bad Apple!!");
  // The hanging Kugou search would take its full time-out.
  EXPECT_LT(seconds, 0.9);

  // QQ has a hit with a media address: it wins although NetEase answered
  // 400 ms earlier.
  json preferred =
      json::parse(HttpGet(serve.port(), "/v1/search?keyword=zard").body);
  EXPECT_EQ(preferred["platform"], 0);
  EXPECT_EQ(preferred["title"], "Hypnosis");
  EXPECT_EQ(preferred["cq"], "[CQ:music,type=qq,id=2565642]");

  // The command line's any search chooses the same way.
  auto cli = ::ambertide::testing::RunCliBinary(
      {"search", "--json", "--platform", "any", "QQLESS"},
      Config(dir_, platforms));
  EXPECT_EQ(cli.exitCode, 0) << cli.err;
  EXPECT_EQ(json::parse(cli.out)["platform"], 1);
  // Combining any with a mode is a usage error with exit code 2, the counterpart of the service's
  // 400 for a mode without a platform.
  EXPECT_EQ(::ambertide::testing::RunCliBinary(
                {"search", "--platform", "any", "--mode", "2", "x"})
                .exitCode,
            2);
  auto plain = ::ambertide::testing::RunCliBinary(
      {"search", "--platform", "any", "QQLESS"}, Config(dir_, platforms));
  // The plain output has to open with the platform, since the user did not choose one. The title
  // is searched with a line break on both sides, so it must fill a whole line.
  EXPECT_EQ(plain.out.substr(0, plain.out.find('\n')), "平台: 网易音乐");
  EXPECT_NE(plain.out.find("\n标题: Bad Apple!!\n"), std::string::npos);
}

TEST_F(ServeTest, FiftyIdenticalSearchesShareOneLookupAndTheCacheKeepsIt) {
  // The 300 ms keep the first lookup running while the other threads connect, so they meet a
  // search in progress and not a finished one. Lower values would let more of them be answered
  // from the cache, and the count of 1 could not show the difference.
  LoopbackServer platforms(PlatformRoutes(0, /*neteaseDelay=*/300));
  ServeProcess serve(Config(dir_, platforms));
  ASSERT_TRUE(serve.started()) << serve.Log();
  std::vector<std::thread> clients;
  // Atomic because all client threads raise it. It is compared only after every thread has been
  // joined.
  std::atomic<int> ok{0};
  for (int i = 0; i < 50; ++i) {
    clients.emplace_back([&] {
      HttpReply reply =
          HttpGet(serve.port(), "/v1/search?keyword=Bad+Apple&platform=1");
      if (reply.status == 200) ++ok;
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(ok, 50);
  EXPECT_EQ(RequestsTo(platforms, "/api/search/get/web").size(), 1u);
  // The shared lookup has ended by now, so an unchanged count means that its result was kept.
  EXPECT_EQ(
      HttpGet(serve.port(), "/v1/search?keyword=Bad+Apple&platform=1").status,
      200);
  EXPECT_EQ(RequestsTo(platforms, "/api/search/get/web").size(), 1u);
  // Another quality is another search.
  HttpGet(serve.port(), "/v1/search?keyword=Bad+Apple&platform=1&quality=128");
  EXPECT_EQ(RequestsTo(platforms, "/api/search/get/web").size(), 2u);
}

TEST_F(ServeTest, AnEmptyResultIsKeptOnlyBriefly) {
  LoopbackServer platforms(PlatformRoutes());
  ServeProcess serve(
      Config(dir_, platforms, {{"serve", "empty_cache_seconds", "1"}}));
  ASSERT_TRUE(serve.started()) << serve.Log();
  auto searches = [&] {
    return RequestsTo(platforms, "/api/search/get/web").size();
  };
  // Both requests have to fall within the one second set above. The single upstream search proves
  // that the empty answer was kept at all, before the sleep shows that it expires.
  EXPECT_EQ(HttpGet(serve.port(), "/v1/search?keyword=NONE&platform=1").status,
            404);
  EXPECT_EQ(HttpGet(serve.port(), "/v1/search?keyword=NONE&platform=1").status,
            404);
  EXPECT_EQ(searches(), 1u);
  // 1200 ms is past the one-second lifetime with some margin for a slow machine.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  HttpGet(serve.port(), "/v1/search?keyword=NONE&platform=1");
  EXPECT_EQ(searches(), 2u);
}

TEST_F(ServeTest, FullQueueRateBodyAndSlowClientLimits) {
  // The 600 ms must outlast the arrival of all five clients. They start 30 ms apart, so the last
  // one comes after about 120 ms, while the first lookup still holds the only worker.
  LoopbackServer platforms(PlatformRoutes(0, /*neteaseDelay=*/600));
  ServeProcess serve(Config(dir_, platforms,
                            {{"serve", "workers", "1"},
                             {"serve", "queue", "1"},
                             {"serve", "io_timeout_seconds", "1"}}));
  ASSERT_TRUE(serve.started()) << serve.Log();
  int port = serve.port();

  // One lookup runs, one waits, the rest are turned away at once.
  std::vector<std::thread> clients;
  // Sized before the threads start, and each thread writes only its own element, so no lock is
  // needed.
  std::vector<int> statuses(5);
  for (int i = 0; i < 5; ++i) {
    clients.emplace_back([&, i] {
      // Every client has its own keyword. With equal ones the requests would share one lookup, and
      // none would be turned away.
      statuses[i] =
          HttpGet(port, "/v1/search?platform=1&keyword=k" + std::to_string(i))
              .status;
    });
    // The pause gives the worker time to take the first lookup out of the queue before the next
    // arrives. One running and one waiting make two answers of 200, and the other three get 503.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 2);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 503), 3);

  // A body over 1 MiB is refused by its length alone.
  bool closed = false;
  // 1048577 is 1 MiB plus one byte. No body follows the headers, so the answer can come only from
  // the announced length.
  std::string answer =
      RawExchange(port,
                  "POST /onebot/v11/ HTTP/1.1\r\nHost: x\r\nContent-Type: "
                  "application/json\r\nContent-Length: 1048577\r\n\r\n",
                  1, 0, 5, &closed);
  // The first 12 characters are the HTTP version, a space and the three digits of the status.
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413") << answer;
  // The same for headers: one field of 20000 characters is more than the service accepts, and gets
  // 431.
  answer = RawExchange(port,
                       "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Long: " +
                           std::string(20000, 'a') + "\r\n\r\n",
                       1, 0, 5, &closed);
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 431") << answer;

  // A client that dribbles its request is cut off after the read time-out,
  // while others are served.
  auto started = std::chrono::steady_clock::now();
  std::thread slow([&] {
    bool cut = false;
    // The 50 bytes go out two at a time every 200 ms, so sending them all would take about 4.8
    // seconds, and the request lacks its final blank line even then.
    RawExchange(port, "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: aaaaaaaaaa",
                40, 200, 6, &cut);
    EXPECT_TRUE(cut);
  });
  // Lets the slow client connect and send its first bytes before the healthy request is made.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(HttpGet(port, "/healthz").status, 200);
  slow.join();
  // The read time-out is one second. A timer restarted by every piece would hold the connection
  // beyond the 4.8 seconds of sending, so the bound of 4 tells a limit on the whole request from a
  // limit on each read.
  EXPECT_LT(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
          .count(),
      4.0);
}

TEST_F(ServeTest, EachClientAddressHasItsRate) {
  LoopbackServer platforms(PlatformRoutes());
  ServeProcess serve(Config(dir_, platforms,
                            {{"serve", "rate", "1"}, {"serve", "burst", "3"}}));
  ASSERT_TRUE(serve.started()) << serve.Log();
  std::vector<int> statuses;
  // The burst of 3 pays for three requests, and the fourth finds nothing left. The four must
  // follow quickly, since one request per second is given back.
  for (int i = 0; i < 4; ++i) {
    statuses.push_back(HttpGet(serve.port(), "/v1/platforms").status);
  }
  EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 429}));
  // The health check is answered although this address has just used up its allowance.
  EXPECT_EQ(HttpGet(serve.port(), "/healthz").status, 200);
  // At one per second, 1100 ms restore enough for a single request.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(HttpGet(serve.port(), "/v1/platforms").status, 200);
}

TEST_F(ServeTest, TheToken) {
  LoopbackServer platforms(PlatformRoutes());
  std::string config =
      Config(dir_, platforms,
             {{"serve", "token", "s3cret-token"}, {"serve", "log", "json"}});
  {
    // Other machines may reach it only with a token.
    TempDir other;
    // The refused start prints no listening line, so the constructor returns with port 0 as soon
    // as the child ends. The separate directory keeps this settings file apart from the one that
    // holds the token.
    ServeProcess open(Config(other, platforms), {"--listen", "0.0.0.0:0"});
    EXPECT_FALSE(open.started());
    EXPECT_EQ(open.Wait(5), 2);
    EXPECT_NE(open.Log().find("set [serve] token"), std::string::npos);
  }
  ServeProcess serve(config);
  ASSERT_TRUE(serve.started()) << serve.Log();
  int port = serve.port();
  struct Case {
    std::string target;
    std::string authorization;
    int status;
  };
  // The wrong tokens include one that differs only in the case of its last letter and one that is
  // a mere beginning of the right one. %5F is an encoded underscore, so parameter names must be
  // decoded before they are compared. With a token set, even the health check asks for it.
  for (const Case& c : std::vector<Case>{
           {"/v1/platforms", "", 401},
           {"/v1/platforms", "Bearer s3cret-token", 200},
           {"/v1/platforms", "Bearer s3cret-tokeN", 401},
           {"/v1/platforms", "Bearer s3cret", 401},
           {"/v1/platforms?access_token=s3cret-token", "", 200},
           {"/v1/platforms?access_token=wrong", "", 401},
           {"/v1/platforms?x=1&access%5Ftoken=s3cret-token", "", 200},
           {"/healthz", "", 401},
       }) {
    std::vector<std::pair<std::string, std::string>> headers;
    if (!c.authorization.empty()) {
      headers.push_back({"Authorization", c.authorization});
    }
    EXPECT_EQ(HttpCall(port, "GET", c.target, headers).status, c.status)
        << c.target << " " << c.authorization;
  }
  // JSON log lines, without the token.
  std::string log = serve.Log();
  // Some of the requests above carried the token in their query, so a log that copied the whole
  // target would fail here.
  EXPECT_EQ(log.find("s3cret-token"), std::string::npos) << log;
  size_t lines = 0;
  // Takes one finished line at a time. json::parse throws on a line that is not JSON, so a plain
  // text line on stderr fails the test as well.
  for (size_t start = 0, end; (end = log.find('\n', start)) != log.npos;
       start = end + 1) {
    json line = json::parse(log.substr(start, end - start));
    EXPECT_TRUE(line.contains("status") && line.contains("ms") &&
                line.contains("cache"));
    ++lines;
  }
  // One line for each of the eight cases above, the refused ones included; a new case raises this
  // number.
  EXPECT_EQ(lines, 8u);
  EXPECT_NE(log.find(R"("path":"/v1/platforms")"), std::string::npos);
}

TEST_F(ServeTest, OneBotQuickRepliesAndTheSignature) {
  LoopbackServer platforms(PlatformRoutes());
  ServeProcess serve(Config(
      dir_, platforms, {{"onebot", "secret", "k3y"}, {"serve", "rate", "5"}}));
  ASSERT_TRUE(serve.started()) << serve.Log();
  // The event is dumped once, and the same string is signed and sent. "right" asks for the correct
  // signature, an empty string leaves the header out, and other text is sent as it stands.
  auto post = [&](const json& event, const std::string& signature) {
    std::string body = event.dump();
    std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Type", "application/json"}};
    if (signature == "right") {
      headers.push_back({"X-Signature", Hmac("k3y", body)});
    } else if (!signature.empty()) {
      headers.push_back({"X-Signature", signature});
    }
    return HttpCall(serve.port(), "POST", "/onebot/v11/", headers, body);
  };
  struct Case {
    std::string text;
    int status;
    std::string reply;
  };
  // Without a platform word the song comes from QQ, the first choice. An at code naming the bot's
  // own number 10001 is skipped before the command is read, while one naming 999 is meant for
  // somebody else and gets 204, like text that is no command.
  for (const Case& c : std::vector<Case>{
           {"点歌 晴天", 200, "[CQ:music,type=qq,id=2565642]"},
           {"点歌 网易 晴天", 200, "[CQ:music,type=163,id=22645196]"},
           // A trailing number: that hit of the list (recorded answer).
           {"点歌 网易 晴天 2", 200, "[CQ:music,type=163,id=33599494]"},
           {"[CQ:at,qq=10001] 点歌 netease 晴天", 200,
            "[CQ:music,type=163,id=22645196]"},
           {"点歌 NONE", 200, "没有找到：NONE"},
           {"晴天真好", 204, ""},
           {"[CQ:at,qq=999] 点歌 晴天", 204, ""},
       }) {
    HttpReply reply = post(GroupMessage(c.text), "right");
    EXPECT_EQ(reply.status, c.status) << c.text;
    if (c.status == 200) {
      // The whole object is compared, so at_sender has to be absent from the "nothing found"
      // reply. auto_escape is false because the CQ code must be interpreted and not shown as text.
      json quick = {{"reply", c.reply}, {"auto_escape", false}};
      // A group's music code goes without an at of the sender.
      if (c.reply.rfind("[CQ:music", 0) == 0) quick["at_sender"] = false;
      EXPECT_EQ(json::parse(reply.body), quick) << c.text;
    }
  }
  json heartbeat = {{"post_type", "meta_event"},
                    {"meta_event_type", "heartbeat"},
                    {"self_id", 10001}};
  // An event that needs no reply is answered with 204, the same as chat that is no song request.
  EXPECT_EQ(post(heartbeat, "right").status, 204);
  EXPECT_EQ(post(GroupMessage("点歌 晴天"), "sha1=0000").status, 403);
  // One implementation posts for every chat user: the limit is per user,
  // and only song requests count.
  for (int i = 0; i < 12; ++i) post(GroupMessage("今天天气不错"), "right");
  // Twelve requests in a row outrun a rate of 5 per second. How many are refused depends on the
  // speed of the machine, so the test asks for at least one.
  int limited = 0;
  for (int i = 0; i < 12; ++i) {
    if (post(GroupMessage("点歌 晴天"), "right").status == 429) ++limited;
  }
  EXPECT_GE(limited, 1);
  // A second user behind the same connection address still has a full allowance, which shows that
  // the address is not what is counted.
  json other_user = GroupMessage("点歌 晴天");
  other_user["user_id"] = 30003;
  EXPECT_EQ(post(other_user, "right").status, 200);
  // With a secret configured, a missing signature is refused just like a wrong one.
  EXPECT_EQ(post(GroupMessage("点歌 晴天"), "").status, 403);
  EXPECT_EQ(serve.Log().find("k3y"), std::string::npos);
}

TEST_F(ServeTest, ReverseWebSocketAnswersWithActionFrames) {
  namespace net = boost::asio;
  namespace beast = boost::beast;
  namespace websocket = beast::websocket;
  LoopbackServer platforms(PlatformRoutes());
  ServeProcess serve(Config(dir_, platforms, {{"serve", "token", "wstoken"}}));
  ASSERT_TRUE(serve.started()) << serve.Log();

  net::io_context io;
  // Opens a connection as a OneBot implementation does. A refused handshake throws, and the tests
  // for bad tokens rely on that.
  auto connect = [&](const std::string& token,
                     const std::string& path = "/onebot/v11/ws") {
    auto ws = std::make_unique<websocket::stream<beast::tcp_stream>>(io);
    beast::get_lowest_layer(*ws).connect(
        net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"),
                               static_cast<unsigned short>(serve.port())));
    beast::get_lowest_layer(*ws).expires_after(std::chrono::seconds(10));
    // The decorator adds its headers to the handshake request. It is kept in the stream, so the
    // token is copied into the lambda and not referenced.
    ws->set_option(websocket::stream_base::decorator(
        [token](websocket::request_type& request) {
          request.set("X-Self-ID", "10001");
          request.set("X-Client-Role", "Universal");
          if (!token.empty()) {
            request.set(beast::http::field::authorization, "Bearer " + token);
          }
        }));
    ws->handshake("127.0.0.1", path);
    ws->text(true);
    return ws;
  };
  EXPECT_THROW(connect("wrong"), beast::system_error);
  auto first = connect("wstoken");
  // Refused while the first connection is open; that connection must go on working afterwards.
  EXPECT_THROW(connect(""), beast::system_error);
  // The other spelling of the address, with the token in the query.
  auto second = connect("", "/onebot/v11/ws/?access_token=wstoken");
  // Blocks until one whole message has arrived, so it may be called only where an answer is due.
  auto read = [](websocket::stream<beast::tcp_stream>& ws) {
    beast::flat_buffer buffer;
    ws.read(buffer);
    return json::parse(beast::buffers_to_string(buffer.data()));
  };
  json lifecycle = {{"post_type", "meta_event"},
                    {"meta_event_type", "lifecycle"},
                    {"sub_type", "connect"},
                    {"self_id", 10001}};
  first->write(net::buffer(lifecycle.dump()));
  first->write(net::buffer(json({{"post_type", "meta_event"},
                                 {"meta_event_type", "heartbeat"},
                                 {"self_id", 10001}})
                               .dump()));
  first->write(net::buffer(GroupMessage("点歌 网易 晴天").dump()));
  json private_message = GroupMessage("点歌 晴天");
  // A private message has no group_id, so the answer has to be addressed to user_id with the other
  // action.
  private_message["message_type"] = "private";
  private_message.erase("group_id");
  second->write(net::buffer(private_message.dump()));

  // The meta events got no answer: the first frame is the action.
  json group_action = read(*first);
  EXPECT_EQ(group_action["action"], "send_group_msg");
  EXPECT_EQ(group_action["params"]["group_id"], 123456);
  EXPECT_EQ(group_action["params"]["message"],
            "[CQ:music,type=163,id=22645196]");
  json private_action = read(*second);
  EXPECT_EQ(private_action["action"], "send_private_msg");
  EXPECT_EQ(private_action["params"]["user_id"], 20002);
  EXPECT_EQ(private_action["params"]["message"],
            "[CQ:music,type=qq,id=2565642]");
  ASSERT_TRUE(group_action["echo"].is_string());
  EXPECT_FALSE(group_action["echo"].get<std::string>().empty());
  // The echo ties an answer to its action, so two actions must not share one, not even on
  // different connections.
  EXPECT_NE(group_action["echo"], private_action["echo"]);
  // The implementation's answers to the actions are read and accepted.
  first->write(net::buffer(json({{"status", "ok"},
                                 {"retcode", 0},
                                 {"data", {{"message_id", 1}}},
                                 {"echo", group_action["echo"]}})
                               .dump()));
  // Sent right after the answer to the action. If the service replied to that answer, the next
  // read would return the reply instead of the text for NONE.
  first->write(net::buffer(GroupMessage("点歌 NONE").dump()));
  EXPECT_EQ(read(*first)["params"]["message"], "没有找到：NONE");
  // One log line per song request, on the frames' own route.
  EXPECT_NE(serve.Log().find("WS /onebot/v11/ws?keyword=NONE 200 "
                             "platform=qq outcome=no_hit"),
            std::string::npos)
      << serve.Log();
  // Closes both connections with a proper close handshake while the service is still running.
  first->close(websocket::close_code::normal);
  second->close(websocket::close_code::normal);
}

TEST_F(ServeTest, SigtermLetsRunningLookupsFinishAndExitsZero) {
  // The signal is sent after 250 ms, well inside the 700 ms, so all three requests are under way
  // but unanswered when it arrives.
  LoopbackServer platforms(PlatformRoutes(0, /*neteaseDelay=*/700));
  ServeProcess serve(Config(dir_, platforms));
  ASSERT_TRUE(serve.started()) << serve.Log();
  std::vector<std::thread> clients;
  std::vector<int> statuses(3);
  for (int i = 0; i < 3; ++i) {
    clients.emplace_back([&, i] {
      statuses[i] = HttpGet(serve.port(), "/v1/search?platform=1&keyword=s" +
                                              std::to_string(i))
                        .status;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  serve.Signal(SIGTERM);
  // The clients are joined first: their answers must arrive although the service has already been
  // told to stop.
  for (auto& client : clients) client.join();
  EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200})) << serve.Log();
  EXPECT_EQ(serve.Wait(6), 0);
  // Status 0 means that no answer came: once the process has ended, nothing listens on its port.
  EXPECT_EQ(HttpGet(serve.port(), "/healthz").status, 0);
}

}  // namespace
}  // namespace ambertide
