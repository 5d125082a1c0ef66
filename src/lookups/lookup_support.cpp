#include "lookups/lookup_support.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "config/settings.h"
#include "lookups/result_text.h"
#include "text/text.h"

namespace ambertide {

std::string LookupHost(std::string_view key) { return Setting("hosts", key); }

std::string AddressHost(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == url.npos) return std::string();
  url.remove_prefix(scheme + 3);
  size_t end = url.find_first_of("/?#");
  std::string_view authority = url.substr(0, end);
  size_t at = authority.rfind('@');
  if (at != authority.npos) authority.remove_prefix(at + 1);
  return std::string(authority);
}

namespace {

// Query parameters whose values are a user's login.
constexpr std::string_view kLoginParameters[] = {
    "access_token", "refresh_token", "token",     "qqmusic_key", "qm_keyst", "qingting_id",
    "musickey",     "music_u",       "music_a",   "authst",      "authkey",
    "ticket",       "csrf_token",    "__csrf",    "password",    "passwd",
    "pwd",          "session",       "sessionid", "cookie"};

bool IsLoginParameter(std::string_view name) {
  for (std::string_view login : kLoginParameters) {
    if (EqualsNoCase(name, login)) return true;
  }
  return false;
}

RequestRecord MakeRecord(std::string_view method, std::string_view url,
                         const FetchResult& out,
                         std::chrono::steady_clock::duration elapsed) {
  RequestRecord record;
  record.method = std::string(method);
  record.url = RedactedAddress(url);
  record.host = AddressHost(url);
  if (IsNumberedFailure(out.FetchStatus)) {
    record.failure = out.FetchStatus;
  } else if (!out.bodyComplete) {
    record.failure = std::string(kReadFailureStatus);
  } else {
    record.httpStatus = static_cast<int>(LeadingInteger(out.FetchStatus));
  }
  record.bytes = out.bodyOut.size();
  record.milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return record;
}

}  // namespace

std::string RedactedAddress(std::string_view url) {
  std::string out;
  size_t scheme = url.find("://");
  if (scheme != url.npos) {
    size_t start = scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string_view authority =
        url.substr(start, end == url.npos ? url.npos : end - start);
    size_t at = authority.rfind('@');
    out = std::string(url.substr(0, start));
    out += at == authority.npos ? authority : authority.substr(at + 1);
    url.remove_prefix(end == url.npos ? url.size() : end);
  }
  size_t query = url.find('?');
  if (query == url.npos) return out + std::string(url);
  size_t fragment = url.find('#', query);
  out += url.substr(0, query + 1);
  std::string_view rest = url.substr(
      query + 1, fragment == url.npos ? url.npos : fragment - query - 1);
  bool first = true;
  while (true) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    if (!first) out += '&';
    first = false;
    size_t eq = pair.find('=');
    if (eq != pair.npos && IsLoginParameter(pair.substr(0, eq))) {
      out += pair.substr(0, eq + 1);
      out += "…";
    } else {
      out += pair;
    }
    if (amp == rest.npos) break;
    rest.remove_prefix(amp + 1);
  }
  if (fragment != url.npos) out += url.substr(fragment);
  return out;
}

void RunBounded(size_t count, size_t limit,
                const std::function<void(size_t)>& task) {
  if (count == 1 || limit <= 1) {
    for (size_t i = 0; i < count; ++i) task(i);
    return;
  }
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (size_t w = 0; w < std::min(count, limit); ++w) {
    workers.emplace_back([&] {
      for (size_t i = next++; i < count; i = next++) task(i);
    });
  }
  for (std::thread& worker : workers) worker.join();
}

std::string LookupGetBytes(LookupContext& context, const std::string& url,
                           int timeoutSeconds) {
  FetchResult out;
  auto start = std::chrono::steady_clock::now();
  std::string body = HttpGetBytes(url, timeoutSeconds, &out);
  if (!out.bodyComplete) body.clear();
  context.RecordRequest(
      MakeRecord("GET", url, out, std::chrono::steady_clock::now() - start));
  return body;
}

bool RefuseOnCode(LookupContext& context, std::string_view url,
                  const JsonDocument& doc, const std::string& codePath,
                  const std::vector<std::string>& okCodes,
                  const std::string& messagePath) {
  if (!doc.HasMember(codePath)) return false;
  std::string code = IdText(doc, codePath);
  for (const std::string& ok : okCodes) {
    if (code == ok) return false;
  }
  size_t dot = codePath.find_last_of(".]");
  std::string name = dot == codePath.npos ? codePath : codePath.substr(dot + 1);
  std::string reason = name + " " + code;
  std::string message = messagePath.empty()
                            ? std::string()
                            : TrimWhitespace(doc.GetText(messagePath));
  if (!message.empty()) reason += " " + message;
  context.Refuse(AddressHost(url), reason);
  return true;
}

std::string LookupFetch(LookupContext& context, const FetchRequest& request,
                        FetchResult* result) {
  static constexpr const char* kMethods[] = {
      "GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
  FetchResult local;
  FetchResult& out = result != nullptr ? *result : local;
  auto start = std::chrono::steady_clock::now();
  std::string body = WinHttpFetch(request, &out);
  auto elapsed = std::chrono::steady_clock::now() - start;

  // Half an answer would parse as a different one: nothing arrived.
  if (!out.bodyComplete) body.clear();
  context.RecordRequest(MakeRecord(
      request.method >= 0 && request.method < 8 ? kMethods[request.method]
                                                : "GET",
      request.url, out, elapsed));
  return body;
}

std::string PlatformGet(LookupContext& context, const std::string& url,
                        const PlatformGetOptions& options) {
  FetchRequest request;
  request.url = url;
  request.extraHeaders = options.extraHeaders;
  request.timeoutSeconds = options.timeoutSeconds;
  std::string cookies = options.cookieKey.empty()
                            ? std::string()
                            : Setting("cookies", options.cookieKey);
  if (!options.extraCookies.empty()) {
    cookies = cookies.empty() ? options.extraCookies
                              : cookies + "; " + options.extraCookies;
  }
  request.cookies = cookies;
  request.mergeCookies = false;
  return LookupFetch(context, request);
}

std::string IdText(const JsonDocument& doc, const std::string& path) {
  std::string exact = doc.GetExactInteger(path);
  if (!exact.empty()) return exact;
  if (doc.TypeOf(path) == 2) {
    double id = doc.GetNumber(path);
    if (std::isfinite(id) && id == std::floor(id) && std::fabs(id) < 1e18) {
      char buffer[32];
      std::snprintf(buffer, sizeof(buffer), "%.0f", id);
      return buffer;
    }
  }
  return doc.GetText(path);
}

std::string JoinMembers(const JsonDocument& doc, const std::string& listPath,
                        std::string_view member, std::string_view separator) {
  std::string joined;
  int n = doc.MemberCount(listPath);
  for (int i = 0; i < n; ++i) {
    if (i > 0) joined += separator;
    joined += doc.GetText(listPath + "[" + std::to_string(i) + "]." +
                          std::string(member));
  }
  return joined;
}

std::string FindObjectWith(const JsonDocument& doc, const std::string& root,
                           const std::vector<std::string>& members,
                           int maxDepth) {
  std::vector<std::string> level = {root};
  for (int depth = 0; depth <= maxDepth && !level.empty(); ++depth) {
    std::vector<std::string> next;
    for (const std::string& path : level) {
      int type = doc.TypeOf(path);
      if (type == 4) {
        bool all = true;
        for (const std::string& member : members) {
          all = all && doc.HasMember((path.empty() ? "" : path + ".") + member);
        }
        if (all) return path;
      }
      if (type != 4 && type != 5) continue;
      std::vector<std::string> keys;
      doc.ListKeys(path, keys);
      for (const std::string& key : keys) {
        if (type == 5) {
          next.push_back(path + "[" + key + "]");
        } else if (!key.empty() &&
                   (std::isalpha(static_cast<unsigned char>(key[0])) ||
                    key[0] == '_')) {
          next.push_back(path.empty() ? key : path + "." + key);
        }
      }
    }
    level = std::move(next);
  }
  return std::string();
}

std::string HitResultText(LookupContext& context, Hit hit,
                          std::string_view sourceName) {
  std::string text = BuildResultText(hit.song, sourceName);
  if (IsHit(hit.song)) context.AddHit(std::move(hit));
  return text;
}

std::string HitResultText(LookupContext& context, const SongInfo& song,
                          std::string_view sourceName) {
  Hit hit;
  hit.song = song;
  return HitResultText(context, std::move(hit), sourceName);
}

std::string AbsoluteAddress(const std::string& address,
                            const std::string& base) {
  if (address.empty() || address.rfind("http://", 0) == 0 ||
      address.rfind("https://", 0) == 0) {
    return address;
  }
  if (address.rfind("//", 0) == 0) return "https:" + address;
  return base + (address[0] == '/' ? "" : "/") + address;
}

}  // namespace ambertide
