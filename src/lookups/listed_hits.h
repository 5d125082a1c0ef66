// What a lookup that lists several hits shares: the quality asked for and
// the reporting of the hits.
#ifndef AMBERTIDE_LOOKUPS_LISTED_HITS_H_
#define AMBERTIDE_LOOKUPS_LISTED_HITS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lookups/lookup_context.h"
#include "lookups/lookup_support.h"

namespace ambertide {

// The tiers a quality setting names, best last.
enum class QualityTier { k128 = 0, k320 = 1, kFlac = 2 };

// The highest tier `quality` allows: "128", "320", "flac"; "best", "" and
// anything else allow every tier.
QualityTier QualityCeiling(std::string_view quality);

// The quality asked for: the run's option, else the platform's [`section`]
// quality setting.
std::string WantedQuality(const LookupContext& context,
                          std::string_view section);

// A quality the options take: "best", "flac", "320" or "128".
bool IsQualityName(std::string_view name);

// "128", "320" or "flac".
std::string_view QualityTierName(QualityTier tier);

// Adds every hit of `hits` that counts as one (IsHit) to `context`, in
// order and with only web addresses (DropOtherAddresses), and returns the
// result text of the first; EmptyResultMessage when `hits` is empty.
std::string ReportListedHits(LookupContext& context, std::vector<Hit> hits,
                             std::string_view sourceName);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_LISTED_HITS_H_
