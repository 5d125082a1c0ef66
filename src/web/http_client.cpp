#include "web/http_client.h"

#include <curl/curl.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include "config/settings.h"
#include "text/charset.h"
#include "text/text.h"
#include "web/cookies.h"
#include "web/fuzz_transport.h"
#include "web/response_headers.h"

namespace ambertide {
namespace {

using Clock = std::chrono::steady_clock;

// A body larger than this is cut off, as if the connection had broken.
constexpr size_t kMaxBodyBytes = 64u << 20;
constexpr long kMaxRedirects = 10;
// The receive buffer of a streaming transfer: fewer, larger writes to disk.
constexpr long kStreamBufferBytes = 256 * 1024;
// No call lasts longer than this many per-phase limits.
constexpr int kTotalLimitFactor = 3;

constexpr char kStatus700[] = "700 当前系统不支持WinHttp服务!";
constexpr char kStatus701[] = "701 解析URL地址失败!";
constexpr char kStatus702[] = "702 创建WinHttp会话失败!";
constexpr char kStatus703[] = "703 创建WinHttp连接失败!";
constexpr char kStatus704[] = "704 创建WinHttp请求失败!";
constexpr char kStatus705[] = "705 设置超时时间失败!";
constexpr char kStatus707[] = "707 设置代理凭证失败!";
constexpr char kStatus709[] = "709 重定向设置失败!";
constexpr char kStatus710[] = "710 设置协议头失败!";
constexpr char kStatus711[] = "711 发送请求失败!";
constexpr char kStatus712[] = "712 服务器未响应!";
constexpr std::string_view kStatus713 = kReadFailureStatus;

struct TransportDefaults {
  std::string ca_bundle;
  std::string proxy;
  std::string proxy_user;
  std::string proxy_password;
};

std::mutex defaults_mutex;
TransportDefaults& Defaults() {
  static TransportDefaults value;
  return value;
}

TransportDefaults CurrentDefaults() {
  std::lock_guard<std::mutex> lock(defaults_mutex);
  return Defaults();
}

// Points the handle at `proxy`, or at no proxy at all, whatever the
// environment says.
bool SetProxy(CURL* h, const std::string& proxy) {
  if (proxy.empty()) return curl_easy_setopt(h, CURLOPT_PROXY, "") == CURLE_OK;
  std::string address =
      proxy.find("://") != std::string::npos ? proxy : "http://" + proxy;
  return curl_easy_setopt(h, CURLOPT_PROXY, address.c_str()) == CURLE_OK;
}

// Basic credentials for the proxy, when both are given.
bool SetProxyCredentials(CURL* h, const std::string& user,
                         const std::string& password) {
  if (user.empty() || password.empty()) return true;
  return curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_BASIC) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, user.c_str()) == CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, password.c_str()) ==
             CURLE_OK;
}

bool InitCurl() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
template <typename T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

// State shared with libcurl's callbacks during one transfer.
struct Transfer {
  std::string body;
  std::string headers;  // the raw block of the latest response
  bool status_seen = false;
  bool body_overflow = false;
  size_t max_body = kMaxBodyBytes;
  std::chrono::milliseconds idle_limit{30000};
  Clock::time_point start = Clock::now();
  Clock::time_point last_activity = start;
  curl_off_t last_dl = 0;
  curl_off_t last_ul = 0;
  bool idle_expired = false;
  // A streaming transfer's receiver (FetchRequest::onBody), or nullptr.
  const std::function<bool(std::string_view, const std::string&)>* sink =
      nullptr;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  t->last_activity = Clock::now();
  if (t->sink != nullptr) {
    return (*t->sink)(std::string_view(data, n), t->headers) ? n : 0;
  }
  if (t->body.size() + n > t->max_body) {
    t->body_overflow = true;
    return 0;
  }
  t->body.append(data, n);
  return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  t->last_activity = Clock::now();
  std::string_view line(data, n);
  // A new status line starts the block of a new response (a redirect's
  // target, or the real answer after "100 Continue").
  if (line.substr(0, 5) == "HTTP/") {
    t->headers.clear();
    t->status_seen = true;
  }
  t->headers.append(line);
  return n;
}

// Bounds every wait for data: the transfer ends when nothing has moved for
// the idle limit. Connecting is bounded by CURLOPT_CONNECTTIMEOUT instead.
int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t,
               curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  Clock::time_point now = Clock::now();
  if (dlnow != t->last_dl || ulnow != t->last_ul) {
    t->last_dl = dlnow;
    t->last_ul = ulnow;
    t->last_activity = now;
  }
  // A server that trickles a byte just inside every limit would otherwise
  // hold the call forever.
  // A streaming transfer (a download) may last as long as data flows.
  if (now - t->last_activity > t->idle_limit ||
      (t->sink == nullptr &&
       now - t->start > kTotalLimitFactor * t->idle_limit)) {
    t->idle_expired = true;
    return 1;
  }
  return 0;
}

// Activity starts counting once the connection stands.
int OnPrereq(void* user, char*, char*, int, int) {
  static_cast<Transfer*>(user)->last_activity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

const char* MethodName(int method) {
  static const char* const kNames[] = {"GET",     "POST",   "HEAD",  "PUT",
                                       "OPTIONS", "DELETE", "TRACE", "CONNECT"};
  return (method >= 0 && method <= 7) ? kNames[method] : "GET";
}

// Checks that `url` is an absolute http(s) address curl accepts.
bool IsFetchableUrl(const std::string& url) {
  CurlPtr<CURLU> parsed(curl_url());
  if (!parsed) return false;
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return false;
  }
  char* scheme = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    return false;
  }
  std::string s = scheme;
  curl_free(scheme);
  return EqualsNoCase(s, "http") || EqualsNoCase(s, "https");
}

// The header text: the caller's lines, then each default whose probe the
// text does not hold yet.
std::string BuildHeaderText(const FetchRequest& request) {
  std::string text;
  if (!request.extraHeaders.empty()) text = request.extraHeaders + "\r\n";
  auto add_unless = [&text](std::string_view probe, std::string_view line,
                            bool ignore_case) {
    bool present = ignore_case ? FindNoCase(text, probe) != text.npos
                               : text.find(probe) != text.npos;
    if (!present) text.append(line).append("\r\n");
  };
  // Some platforms refuse an old browser's User-Agent; the setting holds a
  // current desktop browser's.
  add_unless("User-Agent: ",
             "User-Agent: " + Setting("network", "user_agent"), true);
  add_unless("Accept: ", "Accept: text/html, application/xhtml+xml, */*", true);
  add_unless("Accept-Encoding: ", "Accept-Encoding: gbk, GB2312", true);
  add_unless("Accept-Language: ", "Accept-Language: zh-cn", true);
  if (request.method == 1) {
    add_unless("Content-Type:",
               "Content-Type: application/x-www-form-urlencoded", false);
  }
  add_unless("Cache-Control: ", "Cache-Control: no-cache", true);
  if (!request.cookies.empty()) {
    add_unless("Cookie: ", "Cookie: " + request.cookies, true);
  }
  return text;
}

// The header lines to send: each line is added, and replaces an earlier
// line of the same name (case ignored) in that line's place, so a name is
// sent once, with its last value.
std::vector<std::string> ReplacingHeaderLines(const std::string& header_text) {
  std::vector<std::string> lines;
  std::vector<std::string> names;
  for (const std::string& line : SplitAll(header_text, "\r\n")) {
    if (line.empty()) continue;
    size_t colon = line.find(':');
    std::string name =
        colon == line.npos ? std::string() : TrimBlanks(line.substr(0, colon));
    bool replaced = false;
    for (size_t i = 0; i < lines.size() && !name.empty(); ++i) {
      if (EqualsNoCase(names[i], name)) {
        lines[i] = line;
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      lines.push_back(line);
      names.push_back(name);
    }
  }
  return lines;
}

// Turns the header text into curl's list, and tells curl to leave out the
// headers it would otherwise add on its own.
curl_slist* BuildHeaderList(const std::string& header_text, bool has_body) {
  curl_slist* list = nullptr;
  bool has_content_type = false;
  for (const std::string& line : ReplacingHeaderLines(header_text)) {
    if (StartsWithNoCase(line, "Content-Type:")) has_content_type = true;
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) {
      curl_slist_free_all(list);
      return nullptr;
    }
    list = next;
  }
  std::vector<const char*> removals = {"Expect:"};
  if (has_body && !has_content_type) removals.push_back("Content-Type:");
  for (const char* removal : removals) {
    curl_slist* next = curl_slist_append(list, removal);
    if (next == nullptr) {
      curl_slist_free_all(list);
      return nullptr;
    }
    list = next;
  }
  return list;
}

// True when the cookie text holds a CR or LF, or the header lines hold one
// that is not part of a CR LF between two lines.
bool HasLineBreakInside(std::string_view cookies, std::string_view headers) {
  if (cookies.find_first_of("\r\n") != cookies.npos) return true;
  for (size_t i = 0; i < headers.size(); ++i) {
    if (headers[i] == '\r' && i + 1 < headers.size() && headers[i + 1] == '\n') {
      ++i;
    } else if (headers[i] == '\r' || headers[i] == '\n') {
      return true;
    }
  }
  return false;
}

std::chrono::milliseconds PhaseLimit(int timeoutSeconds) {
  return std::chrono::milliseconds(
      (timeoutSeconds > 0 ? static_cast<long long>(timeoutSeconds) : 30) *
      1000);
}

void SetTransferCallbacks(CURL* curl, Transfer* transfer) {
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, transfer);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &OnPrereq);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, transfer);
}

// Options every request shares: no signals, http and https only, TLS
// verified against the configured CA file.
bool SetCommonOptions(CURL* curl, const std::string& url,
                      const std::string& caBundle) {
  bool ok = curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK;
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caBundle.empty()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, caBundle.c_str());
  }
  return ok;
}

bool SetConnectTimeout(CURL* curl, std::chrono::milliseconds limit) {
  return curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                          static_cast<long>(limit.count())) == CURLE_OK;
}

#ifdef AMBERTIDE_FUZZING
FuzzTransport& Hook() {
  static FuzzTransport hook;
  return hook;
}
#endif

}  // namespace

#ifdef AMBERTIDE_FUZZING
void SetFuzzTransport(FuzzTransport transport) {
  Hook() = std::move(transport);
}
#endif

void SetCaBundle(std::string_view path) {
  std::lock_guard<std::mutex> lock(defaults_mutex);
  Defaults().ca_bundle = std::string(path);
}

std::string CaBundle() { return CurrentDefaults().ca_bundle; }

void SetDefaultProxy(std::string_view address, std::string_view user,
                     std::string_view password) {
  std::lock_guard<std::mutex> lock(defaults_mutex);
  Defaults().proxy = std::string(address);
  Defaults().proxy_user = std::string(user);
  Defaults().proxy_password = std::string(password);
}

std::string WinHttpFetch(const FetchRequest& request, FetchResult* result) {
  FetchResult local;
  FetchResult& out = result ? *result : local;
#ifdef AMBERTIDE_FUZZING
  if (Hook()) {
    out.FetchStatus = "200 OK";
    out.bodyOut = Hook()(request.url);
    out.bodyComplete = true;
    return out.bodyOut;
  }
#endif
  std::string cookies = request.cookies;

  if (!InitCurl()) {
    out.FetchStatus = kStatus700;
    return std::string();
  }
  CurlPtr<CURL> curl(curl_easy_init());
  if (!curl) {
    out.FetchStatus = kStatus700;
    return std::string();
  }
  if (!IsFetchableUrl(request.url)) {
    out.FetchStatus = kStatus701;
    return std::string();
  }
  CURL* h = curl.get();
  Transfer transfer;
  transfer.idle_limit = PhaseLimit(request.timeoutSeconds);
  if (request.maxBodyBytes > 0 && request.maxBodyBytes < kMaxBodyBytes) {
    transfer.max_body = request.maxBodyBytes;
  }

  // Session: HTTP/1.1, and the proxy (an HTTP proxy for both schemes).
  bool ok =
      curl_easy_setopt(h, CURLOPT_HTTP_VERSION,
                       static_cast<long>(CURL_HTTP_VERSION_1_1)) == CURLE_OK;
  // A request that names no proxy goes through the configured one, with
  // its credentials unless the request brings its own.
  TransportDefaults defaults = CurrentDefaults();
  bool own_proxy = !request.proxy.empty();
  bool own_credentials =
      !request.proxyUser.empty() && !request.proxyPassword.empty();
  std::string proxy_user = own_credentials ? request.proxyUser
                           : own_proxy     ? std::string()
                                           : defaults.proxy_user;
  std::string proxy_password = own_credentials ? request.proxyPassword
                               : own_proxy     ? std::string()
                                               : defaults.proxy_password;
  ok = ok && SetProxy(h, own_proxy ? request.proxy : defaults.proxy);
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (!ok) {
    out.FetchStatus = kStatus702;
    return std::string();
  }
  if (!SetCommonOptions(h, request.url, defaults.ca_bundle)) {
    out.FetchStatus = kStatus703;
    return std::string();
  }
  SetTransferCallbacks(h, &transfer);
  if (request.onBody) {
    transfer.sink = &request.onBody;
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kStreamBufferBytes);
  }

  // Request: the method, with the body as given.
  bool has_body = !request.postData.empty();
  if (request.method == 1) {
    ok = curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK;
  } else if (request.method == 2) {
    ok = curl_easy_setopt(h, CURLOPT_NOBODY, 1L) == CURLE_OK;
  } else if (has_body || (request.method >= 3 && request.method <= 7)) {
    ok = curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST,
                          MethodName(request.method)) == CURLE_OK;
  }
  if (ok && (has_body || request.method == 1)) {
    ok = curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                          static_cast<curl_off_t>(request.postData.size())) ==
             CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.postData.data()) ==
             CURLE_OK;
  }
  if (!ok) {
    out.FetchStatus = kStatus704;
    return std::string();
  }
  // Connecting and every wait for data are bounded separately.
  if (!SetConnectTimeout(h, transfer.idle_limit)) {
    out.FetchStatus = kStatus705;
    return std::string();
  }
  if (!request.userName.empty() && !request.password.empty()) {
    if (curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC) != CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_USERNAME, request.userName.c_str()) !=
            CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.c_str()) !=
            CURLE_OK) {
      out.FetchStatus = kStatus707;
      return std::string();
    }
  }
  if (!SetProxyCredentials(h, proxy_user, proxy_password)) {
    out.FetchStatus = kStatus707;
    return std::string();
  }
  // curl's own cookie engine is never switched on: the cookie text goes out
  // only in the "Cookie: " header, and cookies are read back from the raw
  // headers.
  if (curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION,
                       request.noRedirect ? 0L : 1L) != CURLE_OK ||
      curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects) != CURLE_OK) {
    out.FetchStatus = kStatus709;
    return std::string();
  }
  // A CR or LF inside a value would start a header of its own.
  if (HasLineBreakInside(request.cookies, request.extraHeaders)) {
    out.FetchStatus = kStatus710;
    return std::string();
  }
  CurlPtr<curl_slist> headers(
      BuildHeaderList(BuildHeaderText(request), has_body));
  if (!headers ||
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) != CURLE_OK) {
    out.FetchStatus = kStatus710;
    return std::string();
  }

  CURLcode rc = curl_easy_perform(h);
  long request_size = 0;
  curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &request_size);
  bool body_complete = rc == CURLE_OK;
  if (rc != CURLE_OK) {
    if (rc == CURLE_TOO_MANY_REDIRECTS) {
      out.FetchStatus = kStatus712;
      return std::string();
    }
    // A redirect to a scheme other than http or https was refused (an
    // answer that is no HTTP at all fails the same way, with no 3xx seen).
    long last_code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &last_code);
    if (rc == CURLE_UNSUPPORTED_PROTOCOL && !request.noRedirect &&
        last_code >= 300 && last_code < 400) {
      out.FetchStatus = kStatus709;
      return std::string();
    }
    bool headers_done =
        transfer.status_seen && (transfer.headers.ends_with("\r\n\r\n") ||
                                 transfer.headers.ends_with("\n\n"));
    if (!headers_done) {
      out.FetchStatus = request_size > 0 ? kStatus712 : kStatus711;
      return std::string();
    }
    out.FetchStatus = kStatus713;
  }

  // Interim answers ("100 Continue") without a final one are no response.
  if (transfer.headers.starts_with("HTTP/") &&
      transfer.headers.find(' ') + 1 < transfer.headers.size() &&
      transfer.headers[transfer.headers.find(' ') + 1] == '1') {
    out.FetchStatus = kStatus712;
    return std::string();
  }
  out.responseHeaders = transfer.headers;
  HeaderFacts facts = ReadResponseHeaders(out.responseHeaders);
  if (!facts.status.empty()) out.FetchStatus = facts.status;
  // The pairs are appended to whatever the caller's variable held.
  out.cookiesOut += facts.cookies;
  if (!facts.location.empty()) out.locationOut = facts.location;
  if (request.mergeCookies && !cookies.empty()) {
    out.cookiesOut = MergeCookies(cookies, out.cookiesOut);
  }

  out.bodyOut = std::move(transfer.body);
  out.bodyComplete = body_complete;
  out.bodyTooLarge = transfer.body_overflow;
  std::string text = out.bodyOut;
  std::string charset = SniffMetaCharset(text);
  if (!charset.empty() && !IsUtf8CharsetName(charset)) {
    if (auto decoded = DecodeToUtf8(out.bodyOut, charset)) {
      text = std::move(*decoded);
    }
  }
  return text;
}

bool IsNumberedFailure(std::string_view status) {
  for (std::string_view text : std::initializer_list<std::string_view>{
           kStatus700, kStatus701, kStatus702, kStatus703, kStatus704,
           kStatus705, kStatus707, kStatus709, kStatus710, kStatus711,
           kStatus712, kStatus713}) {
    if (status == text) return true;
  }
  return false;
}

std::string HttpGetBytes(std::string_view url, int timeoutSeconds,
                         FetchResult* result) {
  FetchResult local;
  FetchResult& out = result ? *result : local;
#ifdef AMBERTIDE_FUZZING
  if (Hook()) {
    out.FetchStatus = "200 OK";
    std::string body = Hook()(std::string(url));
    if (result) result->bodyOut = body;
    out.bodyComplete = true;
    return body;
  }
#endif
  out.FetchStatus = kStatus700;
  if (!InitCurl()) return std::string();
  CurlPtr<CURL> curl(curl_easy_init());
  std::string address(url);
  if (!curl) return std::string();
  out.FetchStatus = kStatus701;
  if (!IsFetchableUrl(address)) return std::string();
  CURL* h = curl.get();
  Transfer transfer;
  transfer.idle_limit = PhaseLimit(timeoutSeconds);
  TransportDefaults defaults = CurrentDefaults();
  SetCommonOptions(h, address, defaults.ca_bundle);
  SetConnectTimeout(h, transfer.idle_limit);
  SetTransferCallbacks(h, &transfer);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION,
                   static_cast<long>(CURL_HTTP_VERSION_1_0));
  SetProxy(h, defaults.proxy);
  SetProxyCredentials(h, defaults.proxy_user, defaults.proxy_password);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  out.FetchStatus = kStatus710;
  CurlPtr<curl_slist> headers(curl_slist_append(nullptr, "Accept: */*"));
  if (!headers) return std::string();
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) {
    long request_size = 0;
    curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &request_size);
    if (rc == CURLE_TOO_MANY_REDIRECTS) {
      out.FetchStatus = kStatus712;
    } else if (transfer.status_seen) {
      out.FetchStatus = kStatus713;
    } else {
      out.FetchStatus = request_size > 0 ? kStatus712 : kStatus711;
    }
    return std::string();
  }
  out.responseHeaders = transfer.headers;
  HeaderFacts facts = ReadResponseHeaders(out.responseHeaders);
  out.FetchStatus = facts.status.empty() ? "200 OK" : facts.status;
  // The body is copied only for a caller that asked for the result.
  if (result) result->bodyOut = transfer.body;
  out.bodyComplete = true;
  return std::move(transfer.body);
}

}  // namespace ambertide
