/*
 * Exercises the HTTP client end to end against one loopback server shared by the suite, whose
 * routes script the answers. A test builds a request, mostly with Get, runs it, and checks both
 * sides: the FetchResult the client filled and the request the server recorded. That record grows
 * across tests, so LastRequest has to be read after the fetch it concerns and before the next one.
 * Fetches that get no usable response are told apart by numbered status texts, while an HTTP error
 * status counts as an ordinary answer.
 */
#include "web/http_client.h"

#include <gtest/gtest.h>

#include <chrono>

#include "config/settings.h"
#include "support/loopback_server.h"
#include "support/tinyproxy.h"
#include "text/charset.h"

namespace ambertide {
namespace {

using ::ambertide::testing::FreeLoopbackPort;
using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::RequestHeader;
using ::ambertide::testing::Tinyproxy;
using json = nlohmann::json;

// Built once, on first use, and handed to the server when the suite starts. The two meta pages
// given as body_b64 contain GBK bytes, which are not valid UTF-8 and so could not stand in a JSON
// string directly.
const json& Routes() {
  static const json routes = json::array({
      {{"path", "/echo"}, {"mode", "echo"}},
      {{"path", "/"}, {"body", "root"}},
      {{"path", "/cookies"},
       {"headers", json::array({json::array({"Set-Cookie", "a=1; path=/"}),
                                json::array({"Set-Cookie", "b=2"})})},
       {"body", "ok"}},
      {{"path", "/moved"},
       {"status", 302},
       {"reason", "Found"},
       {"headers", json::array({json::array({"Location", "/target"})})}},
      {{"path", "/target"}, {"body", "arrived"}},
      {{"path", "/loop"},
       {"status", 302},
       {"reason", "Found"},
       {"headers", json::array({json::array({"Location", "/loop"})})}},
      {{"path", "/hang"}, {"mode", "hang"}, {"hang_s", 10}},
      {{"path", "/close"}, {"mode", "close"}},
      {{"path", "/cut"}, {"mode", "cut"}, {"body", "partial body"}},
      {{"path", "/status500"},
       {"status", 500},
       {"reason", "Internal Server Error"},
       {"body", "<html>oops</html>"}},
      {{"path", "/meta-utf8"},
       {"body", "<html><meta charset=\"utf-8\">晚安</html>"}},
      {{"path", "/meta-GBK"}, {"body_b64", "PG1ldGEgY2hhcnNldD1HQks+ze2wsg=="}},
      {{"path", "/meta-gbk"}, {"body_b64", "PG1ldGEgY2hhcnNldD1nYms+ze2wsg=="}},
      {{"path", "/secret"}, {"mode", "echo"}},
      {{"path", "/drip"},
       {"mode", "drip"},
       {"body", "abcdef"},
       {"interval_ms", 800}},
      {{"path", "/continue"}, {"mode", "continue"}},
      {{"path", "/to-plain"},
       {"status", 302},
       {"reason", "Found"},
       {"headers",
        json::array({json::array({"Location", "http://{self}/echo"})})}},
      {{"path", "/big"}, {"body_repeat", "0123456789"}, {"repeat", 100000}},
      {{"path", "/to-file"},
       {"status", 302},
       {"reason", "Found"},
       {"headers", json::array({json::array({"Location", "file:///etc/passwd"})})}},
      {{"path", "/to-ftp"},
       {"status", 301},
       {"reason", "Moved Permanently"},
       {"headers", json::array({json::array({"Location", "ftp://127.0.0.1/x"})})}},
  });
  return routes;
}

// The server is started once for the suite, but the CA bundle is set again before each test and
// cleared after it. The setting outlasts a single request, so a test may change it midway, as
// TlsIsVerified does, without affecting the next one.
class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new LoopbackServer(Routes()); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { SetCaBundle(server_->ca()); }
  void TearDown() override { SetCaBundle(""); }

  // The result may be null, for tests that look only at the returned text or at what the server
  // received.
  static std::string Fetch(FetchRequest request, FetchResult* result) {
    return WinHttpFetch(request, result);
  }
  // Leaves the other fields at their defaults, so a test sets just what it is about. Tests of the
  // time limits lower the five seconds to one.
  static FetchRequest Get(const std::string& path, bool tls = false) {
    FetchRequest request;
    request.url = server_->Url(path, tls);
    request.timeoutSeconds = 5;
    return request;
  }
  // At least one request must have reached the server, since back() on an empty list is undefined.
  // A fetch refused before sending leaves the previous request in this place.
  static json LastRequest() { return server_->Requests().back(); }

  static LoopbackServer* server_;
};

LoopbackServer* HttpClientTest::server_ = nullptr;

// The three numbers mark how far a fetch came: 701 for an address with an unsupported scheme, no
// scheme or no host, 711 when nobody listens on the port, and 712 when the connection was made but
// ended without an answer.
TEST_F(HttpClientTest, NumberedFailures) {
  struct Case {
    std::string url;
    std::string status;
  } cases[] = {
      {"ftp://127.0.0.1/x", "701 解析URL地址失败!"},
      {"not an address", "701 解析URL地址失败!"},
      {"http://", "701 解析URL地址失败!"},
      {"//127.0.0.1/x", "701 解析URL地址失败!"},
      {"http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/",
       "711 发送请求失败!"},
      {server_->Url("/close"), "712 服务器未响应!"},
  };
  for (const Case& c : cases) {
    FetchRequest request;
    request.url = c.url;
    request.timeoutSeconds = 2;
    FetchResult result;
    EXPECT_EQ(WinHttpFetch(request, &result), "") << c.url;
    EXPECT_EQ(result.FetchStatus, c.status) << c.url;
    EXPECT_TRUE(IsNumberedFailure(result.FetchStatus));
  }
}

TEST_F(HttpClientTest, SilentServerTimesOutPerPhase) {
  FetchRequest request = Get("/hang");
  request.timeoutSeconds = 1;
  FetchResult result;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WinHttpFetch(request, &result), "");
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  EXPECT_EQ(result.FetchStatus, "712 服务器未响应!");
  // One limit of 1 s should run out while waiting for the answer. More than 0.9 s shows that the
  // client did wait, and less than 2.6 s rules out three whole limits in a row; the route itself
  // would hang for 10 s.
  EXPECT_LT(seconds, 2.6);
  EXPECT_GT(seconds, 0.9);
}

TEST_F(HttpClientTest, BodyCutShortKeepsTheBytesRead) {
  FetchResult result;
  EXPECT_EQ(Fetch(Get("/cut"), &result), "partial body");
  EXPECT_EQ(result.FetchStatus, "200 OK");
  // The status line arrived, so the fetch keeps the server's status, and only bodyComplete tells
  // that the text is partial.
  EXPECT_FALSE(result.bodyComplete);
  EXPECT_EQ(result.bodyOut, "partial body");
}

TEST_F(HttpClientTest, StreamingBodyHasOnlyTheWaitLimit) {
  // Six bytes 0.8 s apart: longer than three per-phase limits in all, but
  // never a second without data.
  FetchRequest lookup = Get("/drip");
  lookup.timeoutSeconds = 1;
  FetchResult cut;
  // Without a receiver the transfer as a whole is limited too. Six bytes with five gaps of 0.8 s
  // take about 4 s, which is too long here, so the body is cut.
  WinHttpFetch(lookup, &cut);
  EXPECT_FALSE(cut.bodyComplete);

  // The same request with a receiver is limited only in how long it waits for data. Each gap of
  // 0.8 s stays below 1 s, so all six bytes arrive.
  FetchRequest download = lookup;
  std::string received;
  std::string headers_seen;
  download.onBody = [&](std::string_view piece, const std::string& headers) {
    // The body may come in several pieces, so they are appended; the response's header block is
    // passed along with each.
    received.append(piece);
    headers_seen = headers;
    return true;
  };
  FetchResult streamed;
  // The receiver gets the body instead of the caller: both the returned text and bodyOut stay
  // empty.
  EXPECT_EQ(WinHttpFetch(download, &streamed), "");
  EXPECT_TRUE(streamed.bodyComplete);
  EXPECT_EQ(received, "abcdef");
  EXPECT_EQ(streamed.bodyOut, "");
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix.
  EXPECT_EQ(headers_seen.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_NE(headers_seen.find("Content-Length: 6\r\n"), std::string::npos);

  // The receiver ends the transfer by returning false.
  FetchRequest stopped = Get("/cut");
  int calls = 0;
  stopped.onBody = [&](std::string_view, const std::string&) {
    ++calls;
    return false;
  };
  FetchResult result;
  WinHttpFetch(stopped, &result);
  // No further piece is delivered after the refusal. The stop shows as an incomplete body, while
  // the status stays the server's own.
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(result.bodyComplete);
  EXPECT_EQ(result.FetchStatus, "200 OK");
}

TEST_F(HttpClientTest, PathlessAddressRequestsRoot) {
  FetchRequest request;
  // No slash follows the host, so the client has to supply the path that the server records as the
  // target.
  request.url = "http://" + server_->host();
  FetchResult result;
  EXPECT_EQ(WinHttpFetch(request, &result), "root");
  EXPECT_EQ(LastRequest()["target"], "/");
  EXPECT_EQ(result.FetchStatus, "200 OK");
  EXPECT_TRUE(result.bodyComplete);
  EXPECT_EQ(result.responseHeaders.substr(0, 17), "HTTP/1.1 200 OK\r\n");
  // The header block is kept whole, from the status line to the blank line that ends it.
  EXPECT_TRUE(result.responseHeaders.ends_with("\r\n\r\n"));
}

TEST_F(HttpClientTest, DefaultHeadersAndProbes) {
  FetchResult result;
  Fetch(Get("/echo"), &result);
  json sent = LastRequest();
  EXPECT_EQ(sent["version"], "HTTP/1.1");
  // A current desktop browser's, from the settings: some platforms refuse
  // the old Internet Explorer one.
  EXPECT_EQ(RequestHeader(sent, "User-Agent"),
            Setting("network", "user_agent"));
  EXPECT_NE(RequestHeader(sent, "User-Agent").find("Chrome/"),
            std::string::npos);
  EXPECT_EQ(RequestHeader(sent, "Accept"),
            "text/html, application/xhtml+xml, */*");
  EXPECT_EQ(RequestHeader(sent, "Accept-Encoding"), "gbk, GB2312");
  EXPECT_EQ(RequestHeader(sent, "Accept-Language"), "zh-cn");
  EXPECT_EQ(RequestHeader(sent, "Cache-Control"), "no-cache");
  EXPECT_EQ(RequestHeader(sent, "Cookie"), "");
  EXPECT_EQ(RequestHeader(sent, "Content-Type"), "");
  EXPECT_EQ(sent["headers"].size(), 6u);  // the five above and Host

  FetchRequest custom = Get("/echo");
  // The names differ from the defaults in case here and there, yet each caller's line takes the
  // place of the default one.
  custom.extraHeaders =
      "user-agent: Mine/1.0\r\nACCEPT: */*\r\naccept-encoding: identity\r\n"
      "Accept-Language: en\r\ncache-control: max-age=0\r\nX-Extra: 1";
  custom.cookies = "k=v";
  Fetch(custom, &result);
  sent = LastRequest();
  EXPECT_EQ(RequestHeader(sent, "User-Agent"), "Mine/1.0");
  EXPECT_EQ(RequestHeader(sent, "Accept"), "*/*");
  EXPECT_EQ(RequestHeader(sent, "Accept-Encoding"), "identity");
  EXPECT_EQ(RequestHeader(sent, "Accept-Language"), "en");
  EXPECT_EQ(RequestHeader(sent, "Cache-Control"), "max-age=0");
  EXPECT_EQ(RequestHeader(sent, "X-Extra"), "1");
  EXPECT_EQ(RequestHeader(sent, "Cookie"), "k=v");
  // Five replaced defaults, X-Extra, Cookie and Host make eight. A default sent beside the
  // caller's line would raise the count even where the lookups by name still pass.
  EXPECT_EQ(sent["headers"].size(), 8u);
}

TEST_F(HttpClientTest, MethodsAndThePostContentTypeRule) {
  // The numbers 0 to 7 select a method; others, such as 9 and -1, fall back to GET.
  struct Case {
    int method;
    std::string sent;
  } cases[] = {{0, "GET"},     {1, "POST"},   {2, "HEAD"},  {3, "PUT"},
               {4, "OPTIONS"}, {5, "DELETE"}, {6, "TRACE"}, {7, "CONNECT"},
               {9, "GET"},     {-1, "GET"}};
  for (const Case& c : cases) {
    FetchRequest request = Get("/echo");
    request.method = c.method;
    FetchResult result;
    Fetch(request, &result);
    EXPECT_EQ(LastRequest()["method"], c.sent) << c.method;
  }
  FetchRequest post = Get("/echo");
  post.method = 1;
  post.postData = "a=1&b=晚安";
  std::string echoed = Fetch(post, nullptr);
  json sent = LastRequest();
  // The record shows each byte of the body as one character, so the UTF-8 bytes E6 99 9A of the
  // first Chinese character appear as U+00E6, U+0099 and U+009A, written here in UTF-8 again. The
  // body itself went out unchanged, as the echoed text below confirms.
  EXPECT_EQ(sent["body"],
            "a=1&b=\xc3\xa6\xc2\x99\xc2\x9a\xc3\xa5\xc2\xae\xc2\x89");
  EXPECT_NE(echoed.find("a=1&b=晚安"), std::string::npos);
  EXPECT_EQ(RequestHeader(sent, "Content-Type"),
            "application/x-www-form-urlencoded");
  EXPECT_EQ(RequestHeader(sent, "Expect"), "");

  // A lower-case Content-Type does not suppress the default one, which,
  // coming later, replaces it.
  post.extraHeaders = "content-type: application/json";
  echoed = Fetch(post, nullptr);
  EXPECT_EQ(echoed.find("content-type: application/json\r\n"),
            std::string::npos);
  EXPECT_NE(echoed.find("Content-Type: application/x-www-form-urlencoded"),
            std::string::npos);
  // The exact spelling does.
  post.extraHeaders = "Content-Type: application/json";
  echoed = Fetch(post, nullptr);
  EXPECT_EQ(echoed.find("x-www-form-urlencoded"), std::string::npos);

  // A PUT with a body gets no Content-Type of curl's own.
  FetchRequest put = Get("/echo");
  put.method = 3;
  put.postData = "x";
  Fetch(put, nullptr);
  EXPECT_EQ(RequestHeader(LastRequest(), "Content-Type"), "");
  EXPECT_EQ(LastRequest()["body"], "x");
}

TEST_F(HttpClientTest, SetCookieLinesAndMerging) {
  FetchResult result;
  Fetch(Get("/cookies"), &result);
  // Only the name and value of each Set-Cookie line are taken; attributes such as path are
  // dropped.
  EXPECT_EQ(result.cookiesOut, "a=1; b=2");

  FetchRequest request = Get("/cookies");
  request.cookies = "x=1; a=0";
  FetchResult merged;
  Fetch(request, &merged);
  // The server's a=1 replaces the caller's a=0, and x=1 is kept behind the new items. The item b=2
  // keeps its own leading blank when joined, hence the two blanks.
  EXPECT_EQ(merged.cookiesOut, "a=1;  b=2; x=1");
  EXPECT_EQ(RequestHeader(LastRequest(), "Cookie"), "x=1; a=0");

  // The caller's cookies are still set on the request, but now the result holds the server's
  // alone.
  request.mergeCookies = false;
  FetchResult unmerged;
  Fetch(request, &unmerged);
  EXPECT_EQ(unmerged.cookiesOut, "a=1; b=2");

  // No Set-Cookie line leaves the caller's text alone.
  FetchResult kept;
  kept.cookiesOut = "z=9";
  Fetch(Get("/target"), &kept);
  EXPECT_EQ(kept.cookiesOut, "z=9");
}

TEST_F(HttpClientTest, Redirects) {
  FetchRequest request = Get("/moved");
  request.noRedirect = true;
  FetchResult stopped;
  EXPECT_EQ(Fetch(request, &stopped), "");
  EXPECT_EQ(stopped.FetchStatus, "302 Found");
  EXPECT_EQ(stopped.locationOut, "/target");

  // After a followed redirect the result describes the final response only: no Location and no
  // trace of the 302 remain in it.
  FetchResult followed;
  EXPECT_EQ(Fetch(Get("/moved"), &followed), "arrived");
  EXPECT_EQ(followed.FetchStatus, "200 OK");
  EXPECT_EQ(followed.locationOut, "");
  EXPECT_EQ(followed.responseHeaders.find("302"), std::string::npos);

  // A redirect that leads to itself ends in a numbered failure with no text, not in the last 302.
  FetchResult looped;
  EXPECT_EQ(Fetch(Get("/loop"), &looped), "");
  EXPECT_EQ(looped.FetchStatus, "712 服务器未响应!");
}

TEST_F(HttpClientTest, AnswersThatAreNoWholeResponseAreNumberedFailures) {
  // Endless interim answers: no final response ever came.
  FetchRequest interim = Get("/continue");
  interim.timeoutSeconds = 1;
  FetchResult continued;
  EXPECT_EQ(Fetch(interim, &continued), "");
  EXPECT_EQ(continued.FetchStatus, "712 服务器未响应!");
  // A redirect to another scheme is refused, and that is the redirect's
  // failure, not the redirect's answer.
  for (const char* path : {"/to-file", "/to-ftp"}) {
    FetchResult refused;
    EXPECT_EQ(Fetch(Get(path), &refused), "") << path;
    EXPECT_EQ(refused.FetchStatus, "709 重定向设置失败!") << path;
  }
  // A body past the request's limit is cut there and says so.
  FetchRequest capped = Get("/big");
  // The route's body is 10 bytes repeated 100000 times, so 4096 cuts it early. The second fetch
  // shows that the default limit lets all 1000000 bytes through.
  capped.maxBodyBytes = 4096;
  FetchResult cut;
  Fetch(capped, &cut);
  EXPECT_TRUE(cut.bodyTooLarge);
  EXPECT_FALSE(cut.bodyComplete);
  EXPECT_LE(cut.bodyOut.size(), 4096u);
  FetchResult whole;
  EXPECT_EQ(Fetch(Get("/big"), &whole).size(), 1000000u);
  EXPECT_FALSE(whole.bodyTooLarge);
  EXPECT_TRUE(whole.bodyComplete);
}

TEST_F(HttpClientTest, CookiesSentOverTlsAreNotSentAgainInTheClear) {
  // The same host, redirected from https to http: the request is followed,
  // without the cookies or the credentials.
  for (bool as_header : {false, true}) {
    FetchRequest secure = Get("/to-plain", true);
    (as_header ? secure.extraHeaders : secure.cookies) =
        as_header ? "Cookie: sid=tls-only" : "sid=tls-only";
    secure.userName = "u";
    secure.password = "secret";
    FetchResult result;
    std::string text = Fetch(secure, &result);
    EXPECT_EQ(result.FetchStatus, "200 OK");
    EXPECT_FALSE(LastRequest()["tls"].get<bool>());
    // The text is the plain server's echo of the request it got, so a cookie sent along by either
    // way would show up in it.
    EXPECT_EQ(text.find("tls-only"), std::string::npos) << text;
    EXPECT_EQ(RequestHeader(LastRequest(), "Authorization"), "");
  }
}

// CR LF is the separator between extra headers, so only a CR or LF standing alone is refused. In
// the last case the line ends properly, and the single CR after it is what fails.
TEST_F(HttpClientTest, ALineBreakInsideAHeaderValueIsRefused) {
  struct Case {
    std::string cookies, headers;
  } cases[] = {
      {"a=1\rX-Injected: 1", ""},
      {"a=1\nX-Injected: 1", ""},
      {"", "X-A: 1\rX-Injected: 1"},
      {"", "X-A: 1\nX-Injected: 1"},
      {"", "X-A: 1\r\n\r"},
  };
  size_t before = server_->Requests().size();
  for (const Case& c : cases) {
    FetchRequest request = Get("/echo");
    request.cookies = c.cookies;
    request.extraHeaders = c.headers;
    FetchResult result;
    EXPECT_EQ(Fetch(request, &result), "");
    EXPECT_EQ(result.FetchStatus, "710 设置协议头失败!") << c.cookies << c.headers;
  }
  // An unchanged count shows that the refusal came before anything was sent.
  EXPECT_EQ(server_->Requests().size(), before);
}

TEST_F(HttpClientTest, ErrorStatusIsNoFailure) {
  FetchResult result;
  EXPECT_EQ(Fetch(Get("/status500"), &result), "<html>oops</html>");
  EXPECT_EQ(result.FetchStatus, "500 Internal Server Error");
  EXPECT_FALSE(IsNumberedFailure(result.FetchStatus));
}

TEST_F(HttpClientTest, BasicCredentialsOnlyWhenBothAreGiven) {
  FetchRequest request = Get("/secret");
  request.userName = "user";
  request.password = "p@ss";
  Fetch(request, nullptr);
  EXPECT_EQ(RequestHeader(LastRequest(), "Authorization"),
            "Basic dXNlcjpwQHNz");
  // An empty password counts as not given, so the user name alone sends no Authorization header.
  request.password = "";
  Fetch(request, nullptr);
  EXPECT_EQ(RequestHeader(LastRequest(), "Authorization"), "");
}

TEST_F(HttpClientTest, MetaCharset) {
  FetchResult result;
  EXPECT_EQ(Fetch(Get("/meta-utf8"), &result),
            "<html><meta charset=\"utf-8\">晚安</html>");
  // The returned text is decoded to UTF-8 while bodyOut keeps the bytes as received. The
  // declaration inside the page is not rewritten, so the decoded text still names GBK.
  EXPECT_EQ(Fetch(Get("/meta-GBK"), &result), "<meta charset=GBK>晚安");
  EXPECT_EQ(result.bodyOut, "<meta charset=GBK>\xcd\xed\xb0\xb2");
  EXPECT_EQ(Fetch(Get("/meta-gbk"), &result), "<meta charset=gbk>晚安");
}

TEST_F(HttpClientTest, TlsIsVerified) {
  FetchResult result;
  EXPECT_EQ(Fetch(Get("/target", true), &result), "arrived");
  EXPECT_EQ(LastRequest()["tls"], true);
  SetCaBundle("");  // the system's CAs do not know the test CA
  FetchResult refused;
  EXPECT_EQ(Fetch(Get("/target", true), &refused), "");
  // A certificate that fails verification counts as a failure to send, with the same number as a
  // refused connection.
  EXPECT_EQ(refused.FetchStatus, "711 发送请求失败!");
}

// Unlike WinHttpFetch, this call speaks HTTP/1.0 and sends none of the browser-like defaults; Host
// is the second of the two headers. Redirects are still followed, and a failure gives an empty
// string.
TEST_F(HttpClientTest, HttpGetBytesSendsOnlyAccept) {
  EXPECT_EQ(HttpGetBytes(server_->Url("/echo")).substr(0, 14),
            "GET /echo HTTP");
  json sent = LastRequest();
  EXPECT_EQ(sent["version"], "HTTP/1.0");
  ASSERT_EQ(sent["headers"].size(), 2u);
  EXPECT_EQ(RequestHeader(sent, "Accept"), "*/*");
  EXPECT_NE(RequestHeader(sent, "Host"), "");
  EXPECT_EQ(HttpGetBytes(server_->Url("/moved")), "arrived");
  EXPECT_EQ(HttpGetBytes(server_->Url("/close")), "");
  EXPECT_EQ(HttpGetBytes("nonsense"), "");
  EXPECT_EQ(HttpGetBytes(server_->Url("/target", true)), "arrived");
}

// The returned bytes alone cannot tell an empty body from a failure, so the optional result
// carries the status. It uses the same numbered texts as WinHttpFetch, and a 404 is reported as
// the server's answer.
TEST_F(HttpClientTest, HttpGetBytesReportsItsStatus) {
  const std::pair<std::string, std::string> cases[] = {
      {server_->Url("/moved"), "200 OK"},
      {server_->Url("/no-such-path"), "404 Not Found"},
      {server_->Url("/close"), "712 服务器未响应!"},
      {"http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/",
       "711 发送请求失败!"},
      {"nonsense", "701 解析URL地址失败!"},
  };
  for (const auto& [url, status] : cases) {
    FetchResult result;
    std::string body = HttpGetBytes(url, 2, &result);
    EXPECT_EQ(result.FetchStatus, status) << url;
    EXPECT_EQ(result.bodyOut, body) << url;
  }
}

TEST_F(HttpClientTest, ThroughTinyproxy) {
  for (bool with_auth : {false, true}) {
    // Lives for one round of the loop, so each setting gets a proxy with a config of its own and
    // the old process is gone before the next starts.
    Tinyproxy proxy(with_auth ? "puser" : "", with_auth ? "ppass" : "");
    ASSERT_TRUE(proxy.started());
    for (bool tls : {false, true}) {
      FetchRequest request = Get("/echo", tls);
      request.proxy = proxy.address();
      if (with_auth) {
        request.proxyUser = "puser";
        request.proxyPassword = "ppass";
      }
      FetchResult result;
      std::string text = Fetch(request, &result);
      EXPECT_EQ(result.FetchStatus, "200 OK") << with_auth << tls;
      EXPECT_EQ(LastRequest()["tls"], tls);
      // Over TLS the proxy only passes on an encrypted tunnel and cannot add a header, so Via is
      // looked for in the plain case alone.
      if (!tls) {
        // The proxy forwarded it: it adds its Via line and strips ours.
        EXPECT_NE(RequestHeader(LastRequest(), "Via").find("tinyproxy"),
                  std::string::npos);
      }
    }
    if (with_auth) {
      FetchRequest request = Get("/echo");
      request.proxy = proxy.address();
      request.proxyUser = "puser";
      request.proxyPassword = "wrong";
      FetchResult result;
      Fetch(request, &result);
      // tinyproxy refuses wrong credentials with its own status page.
      EXPECT_NE(result.FetchStatus, "200 OK");
      // The proxy's refusal is itself an HTTP response, so it carries an ordinary status and no
      // numbered one.
      EXPECT_FALSE(IsNumberedFailure(result.FetchStatus));
    }
  }
}

}  // namespace
}  // namespace ambertide
