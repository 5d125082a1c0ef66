// The update check against loopback version pages. All answers are shaped
// from the notes and the window's own version text (no version page answer
// is recorded); "/cut" announces more bytes than it sends.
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

// Every route sits at prefix + "/banben.php", so a version host of server.host() + prefix picks
// the answer the checker gets.
json Page(const std::string& prefix, int status, const std::string& body,
          const std::string& mode = "normal") {
  return {{"path", prefix + "/banben.php"},
          {"status", status},
          {"reason", status == 200 ? "OK" : "Error"},
          {"mode", mode},
          {"body", body}};
}

TEST(UpdateCheckTest, OnlyAWholeSuccessfulAnswerIsRead) {
  // The bodies of the bad answers start with digits too, so a checker that skipped the status
  // would report 404, 503 or 301 instead of the backup's 197. "/cut" has a 200 status but an
  // incomplete body, and its 199 must not count either.
  LoopbackServer server(json::array({
      Page("/missing", 404, "404 page not found"),
      Page("/broken", 500, "503"),
      Page("/moved", 301, "301 moved"),
      Page("/cut", 200, "199", "cut"),
      Page("/good", 200, "198"),
      Page("/backup", 200, "197"),
  }));
  struct Case {
    std::string primary;
    int expected;
    bool backupAsked;
  } cases[] = {
      {"/missing", 197, true}, {"/broken", 197, true}, {"/moved", 197, true},
      {"/cut", 197, true},     {"/good", 198, false},
  };
  for (const Case& c : cases) {
    LoopbackHosts hosts(
        server, {{"hosts", "version_primary", server.host() + c.primary},
                 {"hosts", "version_backup", server.host() + "/backup"}});
    // One server log serves all the cases and keeps growing, so a request to the backup shows only
    // as a rise over this count.
    size_t before = RequestsTo(server, "/backup/banben.php").size();
    UpdateChecker checker;
    checker.FetchRemoteVersion();
    EXPECT_EQ(checker.remoteVersion(), c.expected) << c.primary;
    EXPECT_EQ(RequestsTo(server, "/backup/banben.php").size() > before,
              c.backupAsked)
        << c.primary;
  }
}


TEST(UpdateCheckTest, AsksTheVersionPagesOverTlsUnlessTheSettingSaysHttp) {
  LoopbackServer server(json::array({BodyRoute("/banben.php", "197")}));
  struct Case {
    std::string scheme;  // "" leaves the default
    bool tls;
  } cases[] = {{"", true}, {"https", true}, {"HTTP", false}, {"ftp", true}};
  // Requests seen so far. Each check must add exactly one, which also makes sent.back() the
  // request of the current case.
  size_t asked = 0;
  for (const Case& c : cases) {
    std::vector<std::vector<std::string>> extra = {
        {"hosts", "version_backup", ""}};
    if (!c.scheme.empty()) extra.push_back({"update", "scheme", c.scheme});
    LoopbackHosts hosts(server, extra);
    UpdateChecker checker;
    // The page answers 197, one above the 196 passed in, so an offer proves the page was reached
    // and read over the chosen scheme.
    EXPECT_EQ(checker.Check(196), UpdateChecker::Outcome::kOffer) << c.scheme;
    auto sent = RequestsTo(server, "/banben.php");
    ASSERT_EQ(sent.size(), ++asked);
    // "HTTP" in capitals turns TLS off, while an unknown scheme such as "ftp" keeps it on.
    EXPECT_EQ(sent.back()["tls"].get<bool>(), c.tls) << c.scheme;
  }
}


}  // namespace
}  // namespace ambertide
