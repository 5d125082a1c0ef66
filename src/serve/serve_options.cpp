/*
 * Turns the [serve] and [onebot] settings into a checked ServeOptions and stops at the first bad
 * value with a message in `error`. The listen address is settled first, because the token rule
 * depends on its host; the numbers follow through ReadNumber, then the log format and the plain
 * strings. Fields are written as they are accepted, so after a false return `options` is only
 * partly filled.
 */
#include "serve/serve_options.h"

#include <algorithm>
#include <charconv>
#include <thread>

#include "text/text.h"

namespace ambertide {
namespace {

// Takes the text only when from_chars uses all of it, so "10s", " 10" and an empty setting fail.
// `*value` keeps its old content on failure.
bool ReadNumber(const Settings& settings, const char* section, const char* key,
                double low, double* value, std::string* error) {
  std::string text = settings.Get(section, key);
  double number = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || result.ec != std::errc() ||
      result.ptr != text.data() + text.size() || number < low) {
    *error = Concat({"[", section, "] ", key, " must be a number of at least ",
                     std::to_string(int(low)), ", not \"", text, "\""});
    return false;
  }
  *value = number;
  return true;
}

}  // namespace

bool IsLoopbackAddress(std::string_view address) {
  return address == "localhost" || address == "::1" || address == "[::1]" ||
         address.substr(0, 4) == "127.";
}

bool LoadServeOptions(const Settings& settings, std::string_view listen,
                      ServeOptions* options, std::string* error) {
  std::string where =
      listen.empty() ? settings.Get("serve", "listen") : std::string(listen);
  // The last colon splits host from port, since an IPv6 host has colons of its own: "[::1]:8181"
  // gives "[::1]" and "8181".
  size_t colon = where.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    *error = "the listen address must be ADDR:PORT, not \"" + where + "\"";
    return false;
  }
  std::string host = where.substr(0, colon);
  // The server parses the address without brackets, so "[::1]" becomes "::1".
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  // An empty port text fails in from_chars. Port 0 passes and lets the system pick a free port.
  int port = -1;
  std::string port_text = where.substr(colon + 1);
  auto parsed = std::from_chars(port_text.data(),
                                port_text.data() + port_text.size(), port);
  if (parsed.ec != std::errc() ||
      parsed.ptr != port_text.data() + port_text.size() || port < 0 ||
      port > 65535) {
    *error = "the listen port must be 0 to 65535, not \"" + port_text + "\"";
    return false;
  }
  // The server takes IP addresses and resolves no names, so this one name is replaced here.
  options->address = host == "localhost" ? "127.0.0.1" : host;
  options->port = static_cast<unsigned short>(port);
  options->token = settings.Get("serve", "token");
  if (!IsLoopbackAddress(host) && options->token.empty()) {
    *error = "listening on " + host +
             " lets other machines in; set [serve] token first (every "
             "request must then carry it)";
    return false;
  }
  double value = 0;
  if (!ReadNumber(settings, "serve", "cache_seconds", 0, &value, error)) {
    return false;
  }
  // The cast drops a fraction: "2.5" becomes 2.
  options->cacheSeconds = static_cast<int>(value);
  if (!ReadNumber(settings, "serve", "empty_cache_seconds", 0, &value, error)) {
    return false;
  }
  options->emptySeconds = static_cast<int>(value);
  if (!ReadNumber(settings, "serve", "workers", 0, &value, error)) return false;
  options->workers = static_cast<int>(value);
  // Zero means two workers per hardware thread, 16 on a machine with 8. hardware_concurrency may
  // return 0 when unknown; max turns that into 1, giving 2 workers.
  if (options->workers == 0) {
    options->workers =
        2 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }
  if (!ReadNumber(settings, "serve", "queue", 0, &value, error)) return false;
  options->queue = static_cast<size_t>(value);
  // These two stay doubles, so a rate of "0.5" is one request every two seconds.
  if (!ReadNumber(settings, "serve", "rate", 0, &options->rate, error) ||
      !ReadNumber(settings, "serve", "burst", 1, &options->burst, error)) {
    return false;
  }
  if (!ReadNumber(settings, "serve", "io_timeout_seconds", 1, &value, error)) {
    return false;
  }
  options->ioTimeout = std::chrono::seconds(static_cast<int>(value));
  options->redis = settings.Get("serve", "redis");
  std::string log = settings.Get("serve", "log");
  if (log != "plain" && log != "json") {
    *error = "[serve] log must be plain or json, not \"" + log + "\"";
    return false;
  }
  options->jsonLog = log == "json";
  options->command = settings.Get("onebot", "command");
  options->secret = settings.Get("onebot", "secret");
  return true;
}

}  // namespace ambertide
