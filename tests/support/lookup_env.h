// Points every host setting at a loopback server for one test.
#ifndef AMBERTIDE_TESTS_SUPPORT_LOOKUP_ENV_H_
#define AMBERTIDE_TESTS_SUPPORT_LOOKUP_ENV_H_

#include <string>
#include <utility>
#include <vector>

#include "support/loopback_server.h"

namespace ambertide::testing {

class LoopbackHosts {
 public:
  // Every [hosts] key becomes the server's "127.0.0.1:PORT", its CA is
  // trusted, and `extra` (section, key, value) rows are set on top.
  explicit LoopbackHosts(
      const LoopbackServer& server,
      const std::vector<std::vector<std::string>>& extra = {});
  ~LoopbackHosts();
  LoopbackHosts(const LoopbackHosts&) = delete;
  LoopbackHosts& operator=(const LoopbackHosts&) = delete;
};

// A settings file for the command line with the same content.
std::string WriteLoopbackConfig(
    const TempDir& dir, const LoopbackServer& server,
    const std::vector<std::vector<std::string>>& extra = {});

}  // namespace ambertide::testing

#endif  // AMBERTIDE_TESTS_SUPPORT_LOOKUP_ENV_H_
