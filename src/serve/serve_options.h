// The service's settings: the [serve] and [onebot] sections, with the
// command line's --listen over them.
#ifndef AMBERTIDE_SERVE_SERVE_OPTIONS_H_
#define AMBERTIDE_SERVE_SERVE_OPTIONS_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "config/settings.h"

namespace ambertide {

struct ServeOptions {
  std::string address = "127.0.0.1";
  unsigned short port = 8181;
  std::string token;  // required unless `address` is a loopback address
  int cacheSeconds = 600;
  int emptySeconds = 30;
  std::string redis;  // HOST:PORT of a shared cache, or ""
  int workers = 2;    // lookups at once
  size_t queue = 256;
  double rate = 5;  // requests a second per client; 0: no limit
  double burst = 10;
  bool jsonLog = false;
  std::string command = "点歌";
  std::string secret;  // OneBot HTTP-post signature secret
  size_t bodyLimit = 1 << 20;
  std::chrono::seconds ioTimeout{10};
  std::chrono::seconds grace{5};
};

// True for 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackAddress(std::string_view address);

// Reads `settings`; `listen` (ADDR:PORT, "" for the setting) wins. False with
// `error` set for a bad value or a non-loopback address without a token.
bool LoadServeOptions(const Settings& settings, std::string_view listen,
                      ServeOptions* options, std::string* error);

}  // namespace ambertide

#endif  // AMBERTIDE_SERVE_SERVE_OPTIONS_H_
