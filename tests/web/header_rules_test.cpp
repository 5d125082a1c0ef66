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

}  // namespace
}  // namespace ambertide
