/*
 * Reads a version number from a web page and compares it with the program's own. Zero stands for
 * "not known" all the way through: a failed fetch gives 0, which sends FetchRemoteVersion to the
 * backup host, makes Compare offer nothing, and lets the next Check ask again.
 */
#include "dispatch/update_check.h"

#include <climits>

#include "config/settings.h"
#include "text/text.h"
#include "web/http_client.h"

namespace ambertide {
namespace {

// The version pages' scheme: "https" unless the setting says "http" (a
// plain page can be faked by anyone on the path).
std::string VersionScheme() {
  return EqualsNoCase(TrimWhitespace(Setting("update", "scheme")), "http")
             ? "http"
             : "https";
}

int FetchVersionFrom(std::string_view hostKey) {
  std::string host = Setting("hosts", hostKey);
  if (host.empty()) return 0;
  FetchRequest request;
  request.url = VersionScheme() + "://" + host + "/banben.php?wd=exe";
  request.timeoutSeconds = 2;
  FetchResult result;
  std::string answer = WinHttpFetch(request, &result);
  // An error page ("404 page not found") is no version number.
  if (IsNumberedFailure(result.FetchStatus) || !result.bodyComplete) return 0;
  long long status = LeadingInteger(result.FetchStatus);
  // Without this, the body "404 page not found" would be read as version 404 and offered as newer
  // than 196.
  if (status < 200 || status > 299) return 0;
  return ReadVersionNumber(answer);
}

}  // namespace

int ReadVersionNumber(std::string_view answer) {
  std::string text = TrimWhitespace(answer);
  // Requiring a digit first also turns away a sign, so "-5" gives 0.
  if (text.empty() || text[0] < '0' || text[0] > '9') return 0;
  long long value = LeadingInteger(text);
  // Clamped because the cast could turn a large number negative: 3000000000 becomes INT_MAX.
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

std::string VersionText(int version) {
  // The middle digits are dropped, so 187 and 197 both read "1.7"; compare the numbers, not these
  // texts.
  std::string digits = std::to_string(version < 0 ? -version : version);
  return std::string(1, digits.front()) + "." + digits.back();
}

std::string UpdateOfferText(int remoteVersion, int localVersion) {
  return "发现新版本V" + VersionText(remoteVersion) + "（本地版本V" +
         VersionText(localVersion) + "）\r\n点击确定跳转到最新发布帖";
}

void UpdateChecker::FetchRemoteVersion() {
  remote_version_ = FetchVersionFrom("version_primary");
  if (remote_version_ == 0)
    remote_version_ = FetchVersionFrom("version_backup");
}

UpdateChecker::Outcome UpdateChecker::Check(int localVersion) {
  if (remote_version_ == 0) FetchRemoteVersion();
  return Compare(localVersion);
}

UpdateChecker::Outcome UpdateChecker::Compare(int localVersion) const {
  // Equal versions are no update. With 196 local, a remote 197 is offered, while 196 or an unknown
  // 0 is not.
  return localVersion >= remote_version_ ? Outcome::kNoUpdate : Outcome::kOffer;
}

}  // namespace ambertide
