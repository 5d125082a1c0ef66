// The update check: the version number published on the version pages
// against the program's own.
#ifndef AMBERTIDE_DISPATCH_UPDATE_CHECK_H_
#define AMBERTIDE_DISPATCH_UPDATE_CHECK_H_

#include <string>
#include <string_view>

namespace ambertide {

inline constexpr std::string_view kNoUpdateText =
    "木有新版本哦，您也可以点击发布帖按钮查看！";
inline constexpr std::string_view kVersionCaption = "信息：";

// The leading decimal digits of a version page's answer ("197abc" is 197);
// no digits give 0.
int ReadVersionNumber(std::string_view answer);

// A version written as its first digit, ".", and its last digit: 197 is
// "1.7", 7 is "7.7".
std::string VersionText(int version);

// "发现新版本V1.7（本地版本V1.6）\r\n点击确定跳转到最新发布帖".
std::string UpdateOfferText(int remoteVersion, int localVersion);

class UpdateChecker {
 public:
  enum class Outcome { kNoUpdate, kOffer };

  // 0 until a check reached a version page; then the published number for
  // the rest of the run.
  int remoteVersion() const { return remote_version_; }

  // Asks the primary version page, then the backup when that gives 0. A
  // host that is not set counts as unreachable.
  void FetchRemoteVersion();

  // Fetches only while no number is known, then compares.
  Outcome Check(int localVersion);
  // Compares with the number known now.
  Outcome Compare(int localVersion) const;

 private:
  int remote_version_ = 0;
};

}  // namespace ambertide

#endif  // AMBERTIDE_DISPATCH_UPDATE_CHECK_H_
