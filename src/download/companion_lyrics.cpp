/*
 * Runs the lyrics platform's lookup for the same keyword and returns the text of the first hit
 * that carries lyrics.
 */
#include "download/companion_lyrics.h"

#include "lookups/platform_table.h"

namespace ambertide {

std::string CompanionLyrics(int platform, std::string_view keyword) {
  if (platform != kKugouPlatform) return std::string();
  LookupOutcome lyrics = RunPlatformLookupReport(kLyricsPlatform, keyword);
  for (const Hit& hit : lyrics.hits) {
    if (!hit.lyrics.empty()) return hit.lyrics;
  }
  return std::string();
}

}  // namespace ambertide
