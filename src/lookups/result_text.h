// What every platform lookup hands back: one result text built from the
// five values of its first hit.
//
// The five values, in the order of the field list that the window reads:
//   0 pageUrl   the hit's web page on the platform
//   1 audioUrl  the direct address of the media file
//   2 title     the title of the song, programme or video
//   3 singer    the singer, artist or host
//   4 coverUrl  the address of the cover picture
// `sourceName` (the platform's display name) and `brief` (the card's preview
// text; every lookup passes its title) are used only by the XML card.
//
// A lookup that finds nothing returns EmptyResultMessage(); that is a normal
// answer, not an error.
#ifndef AMBERTIDE_LOOKUPS_RESULT_TEXT_H_
#define AMBERTIDE_LOOKUPS_RESULT_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

namespace ambertide {

struct SongInfo {
  std::string pageUrl;
  std::string audioUrl;
  std::string title;
  std::string singer;
  std::string coverUrl;
};

// Output mode 4: the five escaped fields joined by ","; modes 1, 3 and 5: the
// XML card; mode 2: the custom CQ code; any other mode "请选择平台".
std::string BuildResultText(std::string_view pageUrl, std::string_view audioUrl,
                            std::string_view title, std::string_view singer,
                            std::string_view coverUrl,
                            std::string_view sourceName,
                            std::string_view brief);
std::string BuildResultText(const SongInfo& song, std::string_view sourceName);

// Splits a result text on ",", keeping every piece, empty ones too. So ""
// gives no field and "a,b,c,d," gives five, the last one empty.
std::vector<std::string> SplitResultText(std::string_view text);

// True when the split answer is a hit to show: five fields or more, and
// either a non-empty fifth field or a title with a page or media address
// (a hit without a cover). `videoOrder`: the video lookup's order (cover,
// title, singer, video, page).
bool IsShownResult(const std::vector<std::string>& fields,
                   bool videoOrder = false);

}  // namespace ambertide

#endif  // AMBERTIDE_LOOKUPS_RESULT_TEXT_H_
