#include "lookups/lookup_support.h"

#include <cctype>
#include <cmath>
#include <chrono>
#include <cstdio>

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

std::string FetchAndRecord(LookupContext& context, const FetchRequest& asked,
                           FetchResult* result, std::string note);

}  // namespace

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

  RequestRecord record;
  record.method = request.method >= 0 && request.method < 8
                      ? kMethods[request.method]
                      : "GET";
  record.url = request.url;
  record.host = AddressHost(request.url);
  if (IsNumberedFailure(out.FetchStatus)) {
    record.failure = out.FetchStatus;
  } else {
    record.httpStatus = static_cast<int>(LeadingInteger(out.FetchStatus));
  }
  record.bytes = out.bodyOut.size();
  record.milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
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
  return doc.FindObjectWith(root, members, maxDepth);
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

std::string HitResultText(LookupContext& context, Hit hit,
                          std::string_view sourceName) {
  for (std::string* address :
       {&hit.song.pageUrl, &hit.song.audioUrl, &hit.song.coverUrl}) {
    if (!address->empty() && !IsWebAddress(*address)) {
      address->clear();
      if (hit.note.empty()) hit.note = "an address that is no web address";
    }
  }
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
