#include "cli/search_report.h"

#include <chrono>

#include "lookups/lookup_support.h"
#include "text/text.h"
#include "web/http_client.h"

namespace ambertide {
namespace {

constexpr int kProbeTimeoutSeconds = 5;

constexpr std::string_view kMediaExtensions[] = {
    ".mp3", ".flac", ".m4a", ".aac", ".ogg", ".opus", ".wav",
    ".ape", ".wma",  ".mp4", ".m4v", ".flv", ".webm"};

// The value of the last `name:` line of a raw header block, in lower case.
std::string HeaderValue(const std::string& headers, std::string_view name) {
  std::string value;
  size_t start = 0;
  while (start < headers.size()) {
    size_t end = headers.find('\n', start);
    std::string_view line(headers.data() + start,
                          (end == headers.npos ? headers.size() : end) - start);
    if (line.size() > name.size() && line[name.size()] == ':' &&
        EqualsNoCase(line.substr(0, name.size()), name)) {
      value = TrimWhitespace(line.substr(name.size() + 1));
    }
    if (end == headers.npos) break;
    start = end + 1;
  }
  for (char& c : value) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return value;
}

bool HasMediaExtension(std::string_view url) {
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  for (std::string_view extension : kMediaExtensions) {
    if (path.size() >= extension.size() &&
        EqualsNoCase(path.substr(path.size() - extension.size()), extension)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsFailure(LookupStatus status) {
  return status == LookupStatus::kUnreachable ||
         status == LookupStatus::kRefused;
}

std::string ReasonDetail(std::string_view reason, std::string_view host) {
  if (!host.empty() && reason.size() > host.size() + 2 &&
      reason.substr(0, host.size()) == host &&
      reason.substr(host.size(), 2) == ": ") {
    reason.remove_prefix(host.size() + 2);
  }
  return std::string(reason);
}

std::string FailureLine(const PlatformEntry& entry, LookupStatus status,
                        std::string_view reason, std::string_view host) {
  std::string line(entry.label);
  if (!host.empty()) line += " (" + std::string(host) + ")";
  line += " ";
  line += LookupStatusName(status);
  std::string detail = ReasonDetail(reason, host);
  if (!detail.empty()) line += ": " + detail;
  return line;
}

std::string VerboseLine(const RequestRecord& record) {
  std::string outcome = record.failure.empty()
                            ? std::to_string(record.httpStatus)
                            : std::to_string(LeadingInteger(record.failure));
  std::string line = record.method + " " + record.url + " " + outcome + " " +
                     std::to_string(record.bytes) + " bytes " +
                     std::to_string(record.milliseconds) + " ms";
  if (!record.note.empty()) line += " (" + record.note + ")";
  return line;
}

std::function<void(const RequestRecord&)> VerbosePrinter(std::ostream& err,
                                                         std::mutex& lock,
                                                         std::string prefix) {
  return [&err, &lock, prefix](const RequestRecord& record) {
    std::string line = prefix + VerboseLine(record) + "\n";
    std::lock_guard<std::mutex> guard(lock);
    err << line << std::flush;
  };
}

MediaProbe ProbeMedia(
    const std::string& url,
    const std::function<void(const RequestRecord&)>& onRequest) {
  MediaProbe probe;
  if (url.empty()) {
    probe.detail = "no media address";
    return probe;
  }
  LookupOptions options;
  options.onRequest = onRequest;
  LookupContext context(options);
  FetchRequest request;
  request.url = url;
  request.extraHeaders = "Range: bytes=0-0";
  request.timeoutSeconds = kProbeTimeoutSeconds;
  request.mergeCookies = false;
  FetchResult result;
  LookupFetch(context, request, &result);
  if (IsNumberedFailure(result.FetchStatus)) {
    probe.detail = result.FetchStatus;
    return probe;
  }
  long long status = LeadingInteger(result.FetchStatus);
  std::string type = HeaderValue(result.responseHeaders, "Content-Type");
  probe.detail = "HTTP " + std::to_string(status) +
                 (type.empty() ? std::string() : " " + type);
  bool media_type =
      type.rfind("audio/", 0) == 0 || type.rfind("video/", 0) == 0;
  bool text = type.rfind("text/", 0) == 0;
  probe.ok = (status == 200 || status == 206) &&
             (media_type || (!text && HasMediaExtension(url)));
  return probe;
}


}  // namespace ambertide
