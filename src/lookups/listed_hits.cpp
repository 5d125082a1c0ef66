#include "lookups/listed_hits.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "lookups/result_text.h"
#include "sharecode/process_values.h"

namespace ambertide {

QualityTier QualityCeiling(std::string_view quality) {
  if (quality == "128") return QualityTier::k128;
  if (quality == "320") return QualityTier::k320;
  return QualityTier::kFlac;
}

bool IsQualityName(std::string_view name) {
  return name == "best" || name == "flac" || name == "320" || name == "128";
}

std::string_view QualityTierName(QualityTier tier) {
  switch (tier) {
    case QualityTier::k128:
      return "128";
    case QualityTier::k320:
      return "320";
    case QualityTier::kFlac:
      return "flac";
  }
  return "128";
}

std::string ReportListedHits(LookupContext& context, std::vector<Hit> hits,
                             std::string_view sourceName) {
  if (hits.empty()) return EmptyResultMessage();
  std::string text = BuildResultText(hits.front().song, sourceName);
  for (Hit& hit : hits) {
    if (IsHit(hit.song)) context.AddHit(std::move(hit));
  }
  return text;
}

}  // namespace ambertide
