// How the client writes its request headers and reads the response's header
// block, against a loopback server. All answers are shaped here.
#include <gtest/gtest.h>

#include "support/loopback_server.h"
#include "web/http_client.h"

namespace ambertide {
namespace {

using ::ambertide::testing::LoopbackServer;
using json = nlohmann::json;

// Every value the server received for `name` (case ignored), in order.
std::vector<std::string> SentValues(const json& request,
                                    const std::string& name) {
  std::vector<std::string> values;
  for (const auto& pair : request["headers"]) {
    std::string key = pair[0];
    if (key.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < key.size(); ++i) {
      same = same && std::tolower(static_cast<unsigned char>(key[i])) ==
                         std::tolower(static_cast<unsigned char>(name[i]));
    }
    if (same) values.push_back(pair[1]);
  }
  return values;
}

using Values = std::vector<std::string>;

TEST(HeaderRulesTest, ALaterLineReplacesAnEarlierOneOfTheSameName) {
  LoopbackServer server(json::array({{{"path", "/echo"}, {"mode", "echo"}}}));
  struct Case {
    int method;
    std::string extraHeaders;
    std::string name;
    Values expected;
  } cases[] = {
      // The default Content-Type of a POST comes after the caller's line.
      {1, "content-type: text/plain", "Content-Type",
       {"application/x-www-form-urlencoded"}},
      {0, "X-Token: 1\r\nx-token: 2", "X-Token", {"2"}},
      {0, "X-Token: 1\r\nX-Other: a\r\nX-TOKEN: 3", "X-Token", {"3"}},
      // "accept:" without its blank does not suppress the default.
      {0, "accept:text/plain", "Accept",
       {"text/html, application/xhtml+xml, */*"}},
      {0, "User-Agent: Mine/1.0", "User-Agent", {"Mine/1.0"}},
  };
  for (const Case& c : cases) {
    FetchRequest request;
    request.url = server.Url("/echo");
    request.method = c.method;
    request.postData = c.method == 1 ? "a=1" : "";
    request.extraHeaders = c.extraHeaders;
    request.timeoutSeconds = 5;
    FetchResult result;
    WinHttpFetch(request, &result);
    EXPECT_EQ(SentValues(server.Requests().back(), c.name), c.expected)
        << c.extraHeaders;
  }
}

TEST(HeaderRulesTest, HeaderBlocksWithBareLineFeedsAreRead) {
  const std::string lf =
      "HTTP/1.1 302 Found\nSet-Cookie: a=1; path=/\nSet-Cookie: b=2\n"
      "Location: /next\nConnection: close\n\nbody";
  const std::string crlf =
      "HTTP/1.1 302 Found\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n"
      "Location: /next\r\nConnection: close\r\n\r\nbody";
  const std::string mixed =
      "HTTP/1.1 302 Found\r\nSet-Cookie: a=1; path=/\nSet-Cookie: b=2\r\n"
      "Location: /next\nConnection: close\r\n\nbody";
  // "garbage" sends the body as the whole answer, header block included.
  LoopbackServer server(json::array(
      {{{"path", "/lf"}, {"mode", "garbage"}, {"body", lf}},
       {{"path", "/crlf"}, {"mode", "garbage"}, {"body", crlf}},
       {{"path", "/mixed"}, {"mode", "garbage"}, {"body", mixed}}}));
  for (const char* path : {"/lf", "/crlf", "/mixed"}) {
    FetchRequest request;
    request.url = server.Url(path);
    request.noRedirect = true;
    request.timeoutSeconds = 5;
    FetchResult result;
    std::string text = WinHttpFetch(request, &result);
    EXPECT_EQ(result.FetchStatus, "302 Found") << path;
    EXPECT_EQ(result.cookiesOut, "a=1; b=2") << path;
    EXPECT_EQ(result.locationOut, "/next") << path;
    EXPECT_EQ(text, "body") << path;
  }
}

}  // namespace
}  // namespace ambertide
