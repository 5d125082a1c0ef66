// Writes what a lookup knew about a song into the downloaded file with
// TagLib: ID3v2.4 for MP3, Vorbis comments for FLAC and Ogg, MP4 atoms for
// M4A.
#ifndef AMBERTIDE_DOWNLOAD_TAGGER_H_
#define AMBERTIDE_DOWNLOAD_TAGGER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambertide {

struct SongTags {
  std::string title;
  std::vector<std::string> artists;  // one value per singer
  std::string album;
  std::string cover;   // JPEG or PNG bytes as fetched; "" for none
  std::string lyrics;  // LRC or plain text
};

// The singers of "A/B / C": "A", "B", "C" (trimmed, empty ones dropped).
std::vector<std::string> SplitSingers(std::string_view singer);

// "image/jpeg" or "image/png" for such bytes, else "".
std::string PictureMimeType(std::string_view bytes);

struct TimedLine {
  unsigned milliseconds;
  std::string text;
};
// The timed lines of LRC text ("[mm:ss.xx]text", several times a line
// allowed), in time order; empty when the text has no times.
std::vector<TimedLine> ParseLrc(std::string_view lyrics);

struct TagOutcome {
  bool written = false;
  // Why nothing, or not everything, was written; "" when all went in.
  std::string warning;
};

// Writes `tags` into the file at `path`, choosing the format by the file's
// first bytes. A file TagLib cannot open is left untouched and the outcome
// carries a warning.
TagOutcome WriteSongTags(const std::string& path, const SongTags& tags);

// An MP3's tag can be written while it downloads, before its audio, so that
// tagging costs no pass over the file: the download starts with a tag of
// Mp3HeadSize() bytes that carries a marker (how much of the served file it
// replaces), and FinishMp3Head() writes the final tag over it in place.

// The size of the ID3v2 tag `head` starts with (footer included); 0 when
// it starts with none.
size_t Id3v2TagSize(std::string_view head);
// The room the tag for `tags` takes, with some padding.
size_t Mp3HeadSize(const SongTags& tags);
// The tag for `tags`, exactly `size` bytes, with `marker` in a private frame
// ("" for none); "" when it does not fit.
std::string RenderMp3Head(const SongTags& tags, size_t size,
                          std::string_view marker);
struct Mp3Head {
  size_t size;
  std::string marker;
};
// The head a download wrote at the start of `path`; nullopt when it has
// none.
std::optional<Mp3Head> ReadMp3Head(const std::string& path);
// Writes the final tag over the head of `size` bytes; a file TagLib cannot
// read as an MP3 is left as it is, with a warning.
TagOutcome FinishMp3Head(const std::string& path, const SongTags& tags,
                         size_t size);

// False when the settings turn tagging off ([download] write_tags = false).
bool TaggingEnabled();

}  // namespace ambertide

#endif  // AMBERTIDE_DOWNLOAD_TAGGER_H_
