// Starts Debian's tinyproxy on a free loopback port for one test.
#ifndef AMBERTIDE_TESTS_SUPPORT_TINYPROXY_H_
#define AMBERTIDE_TESTS_SUPPORT_TINYPROXY_H_

#include <string>

#include "support/loopback_server.h"

namespace ambertide::testing {

class Tinyproxy {
 public:
  // With a user, the proxy demands Basic credentials.
  explicit Tinyproxy(const std::string& user = "",
                     const std::string& password = "");
  ~Tinyproxy();
  Tinyproxy(const Tinyproxy&) = delete;
  Tinyproxy& operator=(const Tinyproxy&) = delete;

  bool started() const { return pid_ > 0; }
  // "127.0.0.1:PORT".
  std::string address() const;

 private:
  TempDir dir_;
  int port_ = 0;
  int pid_ = -1;
};

// A loopback port nobody listens on right now.
int FreeLoopbackPort();

}  // namespace ambertide::testing

#endif  // AMBERTIDE_TESTS_SUPPORT_TINYPROXY_H_
