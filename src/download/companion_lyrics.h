// Lyrics for a hit whose own answer carried none.
#ifndef AMBERTIDE_DOWNLOAD_COMPANION_LYRICS_H_
#define AMBERTIDE_DOWNLOAD_COMPANION_LYRICS_H_

#include <string>
#include <string_view>

namespace ambertide {

// For a Kugou hit, the LRC text of Kugou's lyrics search for the same
// keyword (the pairing the 歌词 platform shows); "" for every other
// platform, or when the search finds none.
std::string CompanionLyrics(int platform, std::string_view keyword);

}  // namespace ambertide

#endif  // AMBERTIDE_DOWNLOAD_COMPANION_LYRICS_H_
