#include "lookups/hit_choice.h"

#include <algorithm>

#include "config/settings.h"
#include "text/text.h"

namespace ambertide {
namespace {

// The marks platforms put in such titles ("晴天 (KTV版伴奏)", "(片段)").
constexpr std::string_view kSideTrackMarks[] = {"伴奏", "纯音乐", "铃声",
                                                "片段"};

bool SkippingOn(const LookupContext& context) {
  if (!context.options().skipAccompaniment) return false;
  return SettingIsOn("search", "skip_accompaniment");
}

}  // namespace

bool IsSideTrack(std::string_view title, std::string_view keyword) {
  for (std::string_view mark : kSideTrackMarks) {
    if (title.find(mark) != title.npos && keyword.find(mark) == keyword.npos) {
      return true;
    }
  }
  return false;
}

size_t ChooseHitIndex(const std::vector<std::string>& titles,
                      std::string_view keyword, const LookupContext& context,
                      const std::vector<bool>& flagged) {
  if (!SkippingOn(context)) return 0;
  for (size_t i = 0; i < titles.size(); ++i) {
    bool flag = i < flagged.size() && flagged[i];
    if (!flag && !IsSideTrack(titles[i], keyword)) return i;
  }
  return 0;
}

int SearchItemCount(const LookupOptions& options) {
  return std::max(options.listCount, 10);
}

std::vector<size_t> ListedItems(size_t itemCount, size_t chosen,
                                const LookupOptions& options) {
  size_t wanted = static_cast<size_t>(std::max(options.listCount, 1));
  std::vector<size_t> listed;
  if (chosen < itemCount) listed.push_back(chosen);
  for (size_t i = 0; i < itemCount && listed.size() < wanted; ++i) {
    if (i != chosen) listed.push_back(i);
  }
  return listed;
}

}  // namespace ambertide
