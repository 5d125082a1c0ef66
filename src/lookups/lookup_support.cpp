#include "lookups/lookup_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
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

std::string FetchAndRecord(LookupContext& context, const FetchRequest& asked,
                           FetchResult* result, std::string note);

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

void RunBounded(size_t count, const std::function<void(size_t)>& task,
                size_t limit) {
  if (count == 0) return;
  if (count == 1 || limit <= 1) {
    for (size_t i = 0; i < count; ++i) task(i);
    return;
  }
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i = next++; i < count; i = next++) task(i);
  };
  std::vector<std::thread> pool;
  pool.reserve(std::min(count, limit) - 1);
  for (size_t t = 1; t < std::min(count, limit); ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& thread : pool) thread.join();
}

namespace {

struct DetachedCount {
  std::mutex mutex;
  std::condition_variable none_left;
  size_t running = 0;
};

// Never destroyed: a detached task may end after static destructors ran.
DetachedCount& Detached() {
  static DetachedCount* count = new DetachedCount;
  return *count;
}

}  // namespace

bool StartDetached(std::function<void()> task) {
  DetachedCount& count = Detached();
  {
    std::lock_guard<std::mutex> lock(count.mutex);
    ++count.running;
  }
  auto end = [&count] {
    std::lock_guard<std::mutex> lock(count.mutex);
    if (--count.running == 0) count.none_left.notify_all();
  };
  try {
    std::thread([task = std::move(task), end] {
      task();
      end();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    end();
    return false;
  }
}

bool WaitForDetached(std::chrono::milliseconds limit) {
  DetachedCount& count = Detached();
  std::unique_lock<std::mutex> lock(count.mutex);
  return count.none_left.wait_for(lock, limit,
                                  [&count] { return count.running == 0; });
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

std::string LookupFetch(LookupContext& context, const FetchRequest& asked,
                        FetchResult* result) {
  return FetchAndRecord(context, asked, result, std::string());
}

namespace {

std::string FetchAndRecord(LookupContext& context, const FetchRequest& asked,
                           FetchResult* result, std::string note) {
  static constexpr const char* kMethods[] = {
      "GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
  FetchResult local;
  FetchResult& out = result != nullptr ? *result : local;
  // A login cookie in the clear is the account itself for anyone on the
  // path: over plain HTTP the request goes without it.
  FetchRequest request = asked;
  if (!StartsWithNoCase(request.url, "https://")) {
    std::string headers;
    bool cookie_line = false;
    for (const std::string& line : SplitAll(request.extraHeaders, "\r\n")) {
      if (StartsWithNoCase(TrimWhitespace(line), "Cookie:")) {
        cookie_line = true;
        continue;
      }
      if (!headers.empty()) headers += "\r\n";
      headers += line;
    }
    if (!request.cookies.empty() || cookie_line) {
      request.cookies.clear();
      request.extraHeaders = headers;
      note = note.empty() ? "cookies not sent over plain HTTP" : note;
    }
  }
  // Real answers are a few KiB; a larger one is refused before it can fill
  // memory.
  request.maxBodyBytes = kMaxAnswerBytes;
  auto start = std::chrono::steady_clock::now();
  std::string body = WinHttpFetch(request, &out);
  auto elapsed = std::chrono::steady_clock::now() - start;

  // Half an answer would parse as a different one: nothing arrived.
  if (!out.bodyComplete) body.clear();
  RequestRecord record = MakeRecord(
      request.method >= 0 && request.method < 8 ? kMethods[request.method]
                                                : "GET",
      request.url, out, elapsed);
  record.note = std::move(note);
  std::string host = record.host;
  context.RecordRequest(std::move(record));
  if (out.bodyTooLarge) {
    context.Refuse(host, "answer larger than 8 MiB");
    out.bodyOut.clear();
    return std::string();
  }
  return body;
}

}  // namespace

std::string PlatformGet(LookupContext& context, const std::string& url,
                        const PlatformGetOptions& options) {
  FetchRequest request;
  request.url = url;
  request.extraHeaders = options.extraHeaders;
  request.timeoutSeconds = options.timeoutSeconds;
  std::string cookies = options.cookieKey.empty()
                            ? std::string()
                            : Setting("cookies", options.cookieKey);
  // A line break in the setting would start a header of its own: such a
  // cookie is not sent at all.
  bool broken = cookies.find_first_of("\r\n") != std::string::npos;
  if (broken) cookies.clear();
  if (!options.extraCookies.empty()) {
    cookies = cookies.empty() ? options.extraCookies
                              : cookies + "; " + options.extraCookies;
  }
  request.cookies = cookies;
  request.mergeCookies = false;
  return FetchAndRecord(
      context, request, nullptr,
      broken ? "the cookie setting holds a line break; not sent" : "");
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

std::string FirstText(const JsonDocument& doc, const std::string& item,
                      std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::string value = doc.GetText(item + "." + name);
    if (!value.empty()) return value;
  }
  return std::string();
}

std::string FirstId(const JsonDocument& doc, const std::string& item,
                    std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::string value = IdText(doc, item + "." + name);
    if (!value.empty()) return value;
  }
  return std::string();
}

std::string MillisecondsNow() {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count());
}

bool IsWebAddress(std::string_view url) {
  size_t rest = StartsWithNoCase(url, "https://")  ? 8
                 : StartsWithNoCase(url, "http://") ? 7
                                                    : 0;
  if (rest == 0) return false;
  std::string host = AddressHost(url);
  if (host.empty() || host.size() + rest > url.size()) return false;
  // Without the port; an IPv6 literal keeps its brackets.
  std::string_view name = host;
  if (name.front() == '[') {
    name = name.substr(0, name.find(']') + 1);
    return !StartsWithNoCase(name, "[fe8") && !StartsWithNoCase(name, "[fe9") &&
           !StartsWithNoCase(name, "[fea") && !StartsWithNoCase(name, "[feb");
  }
  name = name.substr(0, name.find(':'));
  return !name.empty() && !name.starts_with("169.254.");
}

void DropOtherAddresses(Hit& hit) {
  for (std::string* address :
       {&hit.song.pageUrl, &hit.song.audioUrl, &hit.song.coverUrl}) {
    if (!address->empty() && !IsWebAddress(*address)) {
      address->clear();
      if (hit.note.empty()) hit.note = "an address that is no web address";
    }
  }
}

std::string HitResultText(LookupContext& context, Hit hit,
                          std::string_view sourceName) {
  DropOtherAddresses(hit);
  std::string text = BuildResultText(hit.song, sourceName);
  if (IsHit(hit.song)) context.AddHit(std::move(hit));
  return text;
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
