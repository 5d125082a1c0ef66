// The version pages on loopback; their answers are shaped from the window's
// own version text.
#include "dispatch/update_check.h"

#include <gtest/gtest.h>

#include "support/lookup_env.h"
#include "support/loopback_server.h"

namespace ambertide {
namespace {

using ::ambertide::testing::BodyRoute;
using ::ambertide::testing::LoopbackHosts;
using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::RequestsTo;
using json = nlohmann::json;

TEST(UpdateCheckTest, AsksTheVersionPagesOverTlsUnlessTheSettingSaysHttp) {
  LoopbackServer server(json::array({BodyRoute("/banben.php", "197")}));
  struct Case {
    std::string scheme;  // "" leaves the default
    bool tls;
  } cases[] = {{"", true}, {"https", true}, {"HTTP", false}, {"ftp", true}};
  size_t asked = 0;
  for (const Case& c : cases) {
    std::vector<std::vector<std::string>> extra = {
        {"hosts", "version_backup", ""}};
    if (!c.scheme.empty()) extra.push_back({"update", "scheme", c.scheme});
    LoopbackHosts hosts(server, extra);
    UpdateChecker checker;
    EXPECT_EQ(checker.Check(196), UpdateChecker::Outcome::kOffer) << c.scheme;
    auto sent = RequestsTo(server, "/banben.php");
    ASSERT_EQ(sent.size(), ++asked);
    EXPECT_EQ(sent.back()["tls"].get<bool>(), c.tls) << c.scheme;
  }
}

}  // namespace
}  // namespace ambertide
