// What the platform lookups share: their hosts, one GET with the platform's
// cookies, and a few readers of answers.
#ifndef AMBERTIDE_LOOKUPS_LOOKUP_SUPPORT_H_
#define AMBERTIDE_LOOKUPS_LOOKUP_SUPPORT_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "lookups/lookup_context.h"
#include "script/json_document.h"
#include "web/http_client.h"

namespace ambertide {

// The [hosts] setting `key` (a host name, possibly with a port).
std::string LookupHost(std::string_view key);

// The User-Agents some platforms insist on.
inline constexpr std::string_view kIphoneSafari =
    "User-Agent: Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) "
    "AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Mobile/15E148 "
    "Safari/604.1";
// A browser's User-Agent, for the platforms that refuse others.
inline constexpr std::string_view kDesktopBrowser =
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
    "(KHTML, like Gecko) Chrome/120.0 Safari/537.36";

struct PlatformGetOptions {
  std::string extraHeaders;  // lines joined by CR LF
  // The [cookies] key of the platform; its value is sent when set.
  std::string_view cookieKey;
  std::string extraCookies;  // "name=value" pairs added to it
  int timeoutSeconds = 1;
};

// One GET for a lookup, with the platform's cookies; the body as text ("" on
// any failure). The request is recorded in `context`.
std::string PlatformGet(LookupContext& context, const std::string& url,
                        const PlatformGetOptions& options = {});

// The largest answer a lookup reads; beyond it the lookup is refused.
inline constexpr size_t kMaxAnswerBytes = 8u << 20;

// Any request of a lookup: performed, timed and recorded in `context`. A
// body that broke off counts as a failed request ("713 ..."): the text is
// "" (the bytes that arrived stay in `result`). A plain "http://" request
// never carries cookies: they are left out, and the record's note says so.
std::string LookupFetch(LookupContext& context, const FetchRequest& request,
                        FetchResult* result = nullptr);

// The host (with its port) of an absolute address; "" when it has none.
std::string AddressHost(std::string_view url);

// `url` as it may be shown or logged: the value of every query parameter
// that carries a login (access_token, qqmusic_key, MUSIC_U, ...) becomes
// "…", and credentials before the host are dropped.
std::string RedactedAddress(std::string_view url);

// How many of a lookup's parallel requests (a listing's media addresses,
// say) run at the same time.
inline constexpr size_t kParallelRequests = 6;

// Runs task(0) .. task(count - 1), at most `limit` at a time (the calling
// thread is one of them), and returns when all have finished.
void RunBounded(size_t count, const std::function<void(size_t)>& task,
                size_t limit = kParallelRequests);

// Runs `task` on a thread of its own that the caller does not wait for (a
// search whose answer is no longer needed ends on its own). False when no
// thread could be started; `task` has not run then.
bool StartDetached(std::function<void()> task);

// Waits until every task StartDetached started has ended, at most `limit`;
// true when none is left. For a caller about to tear down what those tasks
// use (the process's end, a test's transport).
bool WaitForDetached(std::chrono::milliseconds limit);

// HttpGetBytes, timed and recorded in `context`.
std::string LookupGetBytes(LookupContext& context, const std::string& url,
                           int timeoutSeconds);

// A platform's own refusal inside a normal answer: when the member at
// `codePath` is present and is none of `okCodes`, records a refusal of the
// host of `url` ("<code name> <value>", then the message at `messagePath`
// when there is one) and returns true.
bool RefuseOnCode(LookupContext& context, std::string_view url,
                  const JsonDocument& doc, const std::string& codePath,
                  const std::vector<std::string>& okCodes,
                  const std::string& messagePath = "");

// An identifier at `path`: a number in plain decimal (never rounded to 13
// digits), a text as it is.
std::string IdText(const JsonDocument& doc, const std::string& path);

// The `member` of every item of the list at `listPath`, joined by `separator`.
std::string JoinMembers(const JsonDocument& doc, const std::string& listPath,
                        std::string_view member, std::string_view separator);

// The first non-empty text among the members `names` of the item at `item`;
// FirstId reads them as identifiers (IdText).
std::string FirstText(const JsonDocument& doc, const std::string& item,
                      std::initializer_list<const char*> names);
std::string FirstId(const JsonDocument& doc, const std::string& item,
                    std::initializer_list<const char*> names);

// The time now in milliseconds since 1970, as decimal text.
std::string MillisecondsNow();

// True for an absolute "http://" or "https://" address (any case) whose
// host is not link-local (169.254.0.0/16, fe80::/10): the only addresses a
// lookup passes on, and the only ones the window saves or shows.
bool IsWebAddress(std::string_view url);

// Empties the page, media and cover addresses of `hit` that are no web
// addresses (IsWebAddress), and says so in its note.
void DropOtherAddresses(Hit& hit);

// Records `hit` in `context` when it counts as one (IsHit) and returns its
// result text, after DropOtherAddresses.
std::string HitResultText(LookupContext& context, Hit hit,
                          std::string_view sourceName);

// An address as it is when absolute, else `base` + "/" + the relative path.
std::string AbsoluteAddress(const std::string& address,
                            const std::string& base);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_LOOKUP_SUPPORT_H_
