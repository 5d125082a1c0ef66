#include "lookups/listed_hits.h"

#include <utility>

#include "config/settings.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "text/text.h"

namespace ambertide {

QualityTier QualityCeiling(std::string_view quality) {
  if (quality == "128") return QualityTier::k128;
  if (quality == "320") return QualityTier::k320;
  return QualityTier::kFlac;
}

std::string WantedQuality(const LookupContext& context,
                          std::string_view section) {
  std::string quality = context.options().quality;
  if (quality.empty()) quality = TrimWhitespace(Setting(section, "quality"));
  return quality;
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
  std::string text = HitResultText(context, std::move(hits[0]), sourceName);
  for (size_t i = 1; i < hits.size(); ++i) {
    DropOtherAddresses(hits[i]);
    if (IsHit(hits[i].song)) context.AddHit(std::move(hits[i]));
  }
  return text;
}

}  // namespace ambertide
