// What the command line says about a lookup beside its hit: the line for a
// failed search, the request lines of --verbose, the media probe, and the
// JSON form of a hit.
#ifndef AMBERTIDE_CLI_SEARCH_REPORT_H_
#define AMBERTIDE_CLI_SEARCH_REPORT_H_

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>

#include "lookups/lookup_context.h"
#include "lookups/platform_table.h"

namespace ambertide {

// Exit status of a search whose platform could not be reached or refused.
inline constexpr int kExitUnavailable = 3;

// True for the classes that mean the service failed us.
bool IsFailure(LookupStatus status);

// `reason` without its leading "host: ".
std::string ReasonDetail(std::string_view reason, std::string_view host);

// One line naming the platform, the host, the class and the failure:
// "QQ音乐 (c.y.qq.com) unreachable: 711 发送请求失败!".
std::string FailureLine(const PlatformEntry& entry, LookupStatus status,
                        std::string_view reason, std::string_view host);

// One --verbose line: method, address (login values already hidden), HTTP
// status or failure number, bytes and milliseconds. Never a cookie, an
// Authorization or proxy credentials: none of them is in a record.
std::string VerboseLine(const RequestRecord& record);

// Prints VerboseLine of every finished request to `err`, one whole line at
// a time however many threads finish at once; `prefix` starts each line.
std::function<void(const RequestRecord&)> VerbosePrinter(
    std::ostream& err, std::mutex& lock, std::string prefix = "");

// Whether a media address answers with a media file when asked for its
// first byte (Range: bytes=0-0): status 200 or 206 and an audio or video
// content type, or a known media extension with any content type but text.
struct MediaProbe {
  bool ok = false;
  std::string detail;  // "HTTP 206 audio/mpeg", "711 发送请求失败!", ...
};
MediaProbe ProbeMedia(
    const std::string& url,
    const std::function<void(const RequestRecord&)>& onRequest = nullptr);


}  // namespace ambertide

#endif  // AMBERTIDE_CLI_SEARCH_REPORT_H_
