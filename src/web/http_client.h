// The HTTP client every lookup and the update check use. One call is one
// complete request on its own connection; nothing outlives the call.
#ifndef AMBERTIDE_WEB_HTTP_CLIENT_H_
#define AMBERTIDE_WEB_HTTP_CLIENT_H_

#include <functional>
#include <cstddef>
#include <string>
#include <string_view>

namespace ambertide {

// The request; every member but `url` has the default of the original
// interface.
struct FetchRequest {
  std::string url;  // absolute "http://" or "https://" address
  // 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE, 6 TRACE, 7 CONNECT;
  // any other value sends GET.
  int method = 0;
  std::string postData;
  std::string cookies;       // "name=value; name=value", sent as "Cookie: "
  std::string extraHeaders;  // lines joined by CR LF, no final CR LF
  bool noRedirect = false;
  std::string userName;  // Basic server credentials, used when both are set
  std::string password;
  // "host:port"; empty: the default proxy (see SetDefaultProxy), which is
  // none unless the settings name one.
  std::string proxy;
  std::string proxyUser;
  std::string proxyPassword;
  // Bounds connecting and every wait for data; 0 or less: 30. A whole call
  // never lasts longer than three times this.
  int timeoutSeconds = 0;
  bool mergeCookies = true;
  // When set, the body goes here piece by piece instead of into `bodyOut`,
  // with the final response's header block (complete by the first call).
  // Such a transfer has no size cap and no bound on the whole call, only
  // the per-phase wait for data. Returning false ends the transfer.
  std::function<bool(std::string_view piece, const std::string& headers)>
      onBody;
  // A body longer than this is cut off there (see bodyTooLarge); 0, or more
  // than 64 MiB: 64 MiB.
  size_t maxBodyBytes = 0;
};

// What the response left beside the returned text.
struct FetchResult {
  // The response's cookies "a=1; b=2" (merged into the request's cookies
  // when `mergeCookies` is on); appended to what the caller put here.
  std::string cookiesOut;
  std::string responseHeaders;  // the final response's raw header block
  std::string locationOut;      // the value of a "Location: " header
  // "200 OK" and the like, or a numbered failure from "700 ..." to "713 ...".
  std::string FetchStatus;
  std::string bodyOut;  // the raw body bytes
  // False when the body broke off after the headers (the bytes read so far
  // are kept, and FetchStatus still names the response's status).
  bool bodyComplete = false;
  // The body was cut off at the request's size limit.
  bool bodyTooLarge = false;
};

// Performs the request and returns the body as text (re-decoded to UTF-8
// when a meta tag in its first 1024 characters declares another charset).
// Never throws; every failure is an empty text and a numbered FetchStatus.
std::string WinHttpFetch(const FetchRequest& request,
                         FetchResult* result = nullptr);

// The numbered failure of a body that broke off before its end; the client
// names the response's status instead, and the callers that must not take
// half an answer for a whole one report this.
inline constexpr std::string_view kReadFailureStatus = "713 读取数据失败!";

// True when `status` is one of the numbered failure texts ("700 ..." to
// "713 ..."), not a response's status line.
bool IsNumberedFailure(std::string_view status);

// A plain HTTP/1.0 GET with "Accept: */*" and no other header of ours,
// through the default proxy when one is set.
// Returns the body bytes, or empty bytes on any failure. `timeoutSeconds`
// bounds the connection and each wait for data. `result`, when given,
// receives the status ("200 OK", or a numbered failure) and the body.
std::string HttpGetBytes(std::string_view url, int timeoutSeconds = 10,
                         FetchResult* result = nullptr);

// The HTTP proxy every request goes through when it names none itself (the
// [network] settings); an empty address means no proxy.
void SetDefaultProxy(std::string_view address, std::string_view user,
                     std::string_view password);

// The CA file that every TLS peer is verified against; empty: the system's.
void SetCaBundle(std::string_view path);
std::string CaBundle();

}  // namespace ambertide

#endif  // AMBERTIDE_WEB_HTTP_CLIENT_H_
