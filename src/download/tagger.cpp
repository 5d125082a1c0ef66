#include "download/tagger.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/privateframe.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tstringlist.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <memory>

#include "config/settings.h"
#include "download/downloader.h"
#include "text/text.h"

namespace ambertide {
namespace {

TagLib::String T(const std::string& text) {
  return TagLib::String(text, TagLib::String::UTF8);
}

TagLib::ByteVector Bytes(const std::string& bytes) {
  return TagLib::ByteVector(bytes.data(),
                            static_cast<unsigned int>(bytes.size()));
}

TagLib::StringList Strings(const std::vector<std::string>& values) {
  TagLib::StringList list;
  for (const std::string& value : values) list.append(T(value));
  return list;
}

// Unlike TrimWhitespace, form feeds and vertical tabs stay: names and
// lyrics keep them as they came.
std::string Trim(std::string_view text) {
  size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return std::string();
  size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(start, end - start + 1));
}

// "[mm:ss]", "[mm:ss.x]", "[mm:ss.xx]" or "[mm:ss.xxx]" at the start of
// `text`; the time in milliseconds and the tag's length.
bool ReadTimeTag(std::string_view text, unsigned* ms, size_t* length) {
  if (text.size() < 7 || text[0] != '[') return false;
  size_t close = text.find(']');
  if (close == std::string_view::npos) return false;
  std::string_view body = text.substr(1, close - 1);
  size_t colon = body.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 3) return false;
  unsigned minutes = 0;
  for (char c : body.substr(0, colon)) {
    if (c < '0' || c > '9') return false;
    minutes = minutes * 10 + static_cast<unsigned>(c - '0');
  }
  std::string_view rest = body.substr(colon + 1);
  size_t dot = rest.find_first_of(".:");
  std::string_view secs = rest.substr(0, dot);
  if (secs.empty() || secs.size() > 2) return false;
  unsigned seconds = 0;
  for (char c : secs) {
    if (c < '0' || c > '9') return false;
    seconds = seconds * 10 + static_cast<unsigned>(c - '0');
  }
  unsigned fraction = 0;
  if (dot != std::string_view::npos) {
    std::string_view digits = rest.substr(dot + 1);
    if (digits.empty() || digits.size() > 3) return false;
    unsigned scale = 100;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      fraction += static_cast<unsigned>(c - '0') * scale;
      scale /= 10;
    }
  }
  *ms = (minutes * 60 + seconds) * 1000 + fraction;
  *length = close + 1;
  return true;
}

void WriteId3v2(TagLib::ID3v2::Tag* tag, const SongTags& tags,
                const std::string& mime) {
  using namespace TagLib::ID3v2;
  for (const char* id : {"TIT2", "TPE1", "TALB", "APIC", "USLT", "SYLT"}) {
    tag->removeFrames(id);
  }
  auto text_frame = [&](const char* id, const TagLib::StringList& values) {
    auto* frame = new TextIdentificationFrame(id, TagLib::String::UTF8);
    frame->setText(values);
    tag->addFrame(frame);
  };
  if (!tags.title.empty())
    text_frame("TIT2", TagLib::StringList(T(tags.title)));
  if (!tags.artists.empty()) text_frame("TPE1", Strings(tags.artists));
  if (!tags.album.empty())
    text_frame("TALB", TagLib::StringList(T(tags.album)));
  if (!mime.empty()) {
    auto* picture = new AttachedPictureFrame();
    picture->setTextEncoding(TagLib::String::UTF8);
    picture->setMimeType(mime);
    picture->setType(AttachedPictureFrame::FrontCover);
    picture->setPicture(Bytes(tags.cover));
    tag->addFrame(picture);
  }
  if (!tags.lyrics.empty()) {
    auto* lyrics = new UnsynchronizedLyricsFrame(TagLib::String::UTF8);
    lyrics->setLanguage("und");
    lyrics->setText(T(tags.lyrics));
    tag->addFrame(lyrics);
    std::vector<TimedLine> lines = ParseLrc(tags.lyrics);
    if (!lines.empty()) {
      auto* synced = new SynchronizedLyricsFrame(TagLib::String::UTF8);
      synced->setLanguage("und");
      synced->setTimestampFormat(SynchronizedLyricsFrame::AbsoluteMilliseconds);
      synced->setType(SynchronizedLyricsFrame::Lyrics);
      SynchronizedLyricsFrame::SynchedTextList list;
      for (const TimedLine& line : lines) {
        list.append(SynchronizedLyricsFrame::SynchedText(line.milliseconds,
                                                         T(line.text)));
      }
      synced->setSynchedText(list);
      tag->addFrame(synced);
    }
  }
}

TagLib::FLAC::Picture* FlacPicture(const SongTags& tags,
                                   const std::string& mime) {
  auto* picture = new TagLib::FLAC::Picture();
  picture->setType(TagLib::FLAC::Picture::FrontCover);
  picture->setMimeType(mime);
  picture->setData(Bytes(tags.cover));
  return picture;
}

void WriteXiph(TagLib::Ogg::XiphComment* comment, const SongTags& tags,
               const std::string& mime, bool pictures_in_comment) {
  for (const char* field : {"TITLE", "ARTIST", "ALBUM", "LYRICS"}) {
    comment->removeFields(field);
  }
  if (!tags.title.empty()) comment->addField("TITLE", T(tags.title));
  for (const std::string& artist : tags.artists) {
    comment->addField("ARTIST", T(artist), false);
  }
  if (!tags.album.empty()) comment->addField("ALBUM", T(tags.album));
  if (!tags.lyrics.empty()) comment->addField("LYRICS", T(tags.lyrics));
  if (pictures_in_comment && !mime.empty()) {
    // Written as METADATA_BLOCK_PICTURE.
    comment->removeAllPictures();
    comment->addPicture(FlacPicture(tags, mime));
  }
}

std::string FileHead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[64] = {};
  in.read(head, sizeof(head));
  return std::string(
      head, static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
}

// Walks the frames of the ID3v2.4 tag `tag` (its 10-byte header already
// checked) up to its padding, calling `visit` with each frame's id and body
// until it returns true. Where the walk stopped; nullopt when a frame runs
// past the tag's end before that.
std::optional<size_t> WalkFrames(
    std::string_view tag,
    const std::function<bool(std::string_view, std::string_view)>& visit) {
  size_t pos = 10;
  while (pos + 10 <= tag.size() && tag[pos] != '\0') {
    size_t size = 0;
    for (int i = 4; i < 8; ++i) {
      size = (size << 7) | (static_cast<unsigned char>(tag[pos + i]) & 0x7F);
    }
    if (pos + 10 + size > tag.size()) return std::nullopt;
    if (visit(tag.substr(pos, 4), tag.substr(pos + 10, size))) break;
    pos += 10 + size;
  }
  return pos;
}

// The length of the frames in a rendered ID3v2.4 tag (its padding left
// out); 0 when `tag` is not one.
size_t FramesLength(std::string_view tag) {
  if (tag.size() < 10 || !tag.starts_with("ID3") || tag[3] != 4) return 0;
  std::optional<size_t> end =
      WalkFrames(tag, [](std::string_view, std::string_view) { return false; });
  return end ? *end - 10 : 0;
}

// `rendered` (a tag with `frames` bytes of frames) made exactly `total`
// bytes long by its padding.
std::string ExactTag(const std::string& rendered, size_t frames, size_t total) {
  std::string tag(total, '\0');
  tag.replace(0, 10 + frames, rendered, 0, 10 + frames);
  tag[5] = 0;  // no footer, no other flag
  size_t size = total - 10;
  for (int i = 0; i < 4; ++i) {
    tag[6 + i] = static_cast<char>((size >> (7 * (3 - i))) & 0x7F);
  }
  return tag;
}

// Writes all of `bytes` at the start of the file `fd`, over what is there.
bool WriteAtStart(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                         static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

constexpr char kHeadOwner[] = "ambertide.download";

// The ID3v2.4 tag for `tags`, rendered by TagLib, with a private frame
// holding `marker` unless it is empty.
std::string RenderStandaloneTag(const SongTags& tags, std::string_view marker) {
  TagLib::ID3v2::Tag tag;
  WriteId3v2(&tag, tags, PictureMimeType(tags.cover));
  if (!marker.empty()) {
    auto* frame = new TagLib::ID3v2::PrivateFrame();
    frame->setOwner(kHeadOwner);
    frame->setData(Bytes(std::string(marker)));
    tag.addFrame(frame);
  }
  TagLib::ByteVector bytes = tag.render(TagLib::ID3v2::v4);
  return std::string(bytes.data(), bytes.size());
}

// Puts a new ID3v2 tag in place of the first `oldSize` bytes without moving
// the audio: the file system inserts whole blocks at the start (ext4 and
// XFS can), and the tag's padding fills them exactly. False, with the file
// untouched, where that cannot be done; the caller then writes the tag the
// usual way.
bool InsertTagInPlace(const std::string& path, const std::string& rendered,
                      size_t oldSize) {
  size_t frames = FramesLength(rendered);
  if (frames == 0) return false;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  if (::fstat(fd, &info) != 0 || info.st_blksize <= 0) {
    ::close(fd);
    return false;
  }
  // Room for the frames and some padding, so that a later edit fits too.
  size_t block = static_cast<size_t>(info.st_blksize);
  size_t wanted = 10 + frames + 1024;
  size_t inserted = 0;
  if (wanted > oldSize) {
    inserted = (wanted - oldSize + block - 1) / block * block;
  }
  size_t total = oldSize + inserted;
  // The tag's size field holds 28 bits.
  if (total - 10 >= (size_t{1} << 28) || info.st_size == 0) {
    ::close(fd);
    return false;
  }
  if (inserted > 0 && ::fallocate(fd, FALLOC_FL_INSERT_RANGE, 0,
                                  static_cast<off_t>(inserted)) != 0) {
    ::close(fd);
    return false;
  }
  bool ok = WriteAtStart(fd, ExactTag(rendered, frames, total));
  if (!ok && inserted > 0) {
    // Take the blocks out again: the old tag is still where it was.
    ::fallocate(fd, FALLOC_FL_COLLAPSE_RANGE, 0, static_cast<off_t>(inserted));
  }
  ::close(fd);
  return ok;
}

TagOutcome CannotOpen(const std::string& path) {
  return {false, "无法写入标签（TagLib 打不开此文件），文件保持原样：" + path};
}

}  // namespace

size_t Id3v2TagSize(std::string_view head) {
  if (head.size() < 10 || !head.starts_with("ID3")) return 0;
  size_t size = 0;
  for (int i = 6; i < 10; ++i) {
    unsigned char c = static_cast<unsigned char>(head[i]);
    if (c & 0x80) return 0;
    size = (size << 7) | c;
  }
  bool footer = (static_cast<unsigned char>(head[5]) & 0x10) != 0;
  return 10 + size + (footer ? 10 : 0);
}

size_t Mp3HeadSize(const SongTags& tags) {
  std::string rendered = RenderStandaloneTag(tags, "0000000000000000");
  // Room for the final tag, a little more for a later edit in place.
  return 10 + FramesLength(rendered) + 1024;
}

std::string RenderMp3Head(const SongTags& tags, size_t size,
                          std::string_view marker) {
  std::string rendered = RenderStandaloneTag(tags, marker);
  size_t frames = FramesLength(rendered);
  if (frames == 0 || 10 + frames > size || size - 10 >= (size_t{1} << 28)) {
    return std::string();
  }
  return ExactTag(rendered, frames, size);
}

std::optional<Mp3Head> ReadMp3Head(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char header[10];
  if (!in.read(header, sizeof(header))) return std::nullopt;
  size_t size = Id3v2TagSize(std::string_view(header, sizeof(header)));
  if (size == 0 || header[3] != 4 || size > (size_t{16} << 20)) {
    return std::nullopt;
  }
  std::string tag(size, '\0');
  tag.replace(0, 10, header, 10);
  if (!in.read(tag.data() + 10, static_cast<std::streamsize>(size - 10))) {
    return std::nullopt;
  }
  // The private frame the download wrote.
  std::optional<Mp3Head> found;
  std::string_view owner(kHeadOwner, sizeof(kHeadOwner));  // with its NUL
  WalkFrames(tag, [&](std::string_view id, std::string_view body) {
    if (id != "PRIV" || !body.starts_with(owner)) return false;
    found = Mp3Head{size, std::string(body.substr(owner.size()))};
    return true;
  });
  return found;
}

TagOutcome FinishMp3Head(const std::string& path, const SongTags& tags,
                         size_t size) {
  {
    TagLib::MPEG::File file(path.c_str(), false);
    if (!file.isValid() || file.firstFrameOffset() < 0) {
      return {false, "无法写入标签（TagLib 打不开此文件）：" + path};
    }
  }
  std::string head = RenderMp3Head(tags, size, "");
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  bool ok = fd >= 0 && !head.empty() && WriteAtStart(fd, head);
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  if (!ok) return {false, "写入标签失败：" + path};
  std::string warning;
  if (!tags.cover.empty() && PictureMimeType(tags.cover).empty()) {
    warning = "封面不是 JPEG 或 PNG，未写入";
  }
  return {true, warning};
}

bool TaggingEnabled() { return SettingIsOn("download", "write_tags"); }

std::vector<std::string> SplitSingers(std::string_view singer) {
  std::vector<std::string> names;
  for (const std::string& piece : SplitAll(singer, "/")) {
    std::string name = Trim(piece);
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

std::string PictureMimeType(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF")
    return "image/jpeg";
  if (bytes.size() >= 8 && bytes.substr(0, 8) == "\x89PNG\r\n\x1A\n")
    return "image/png";
  return std::string();
}

std::vector<TimedLine> ParseLrc(std::string_view lyrics) {
  std::vector<TimedLine> lines;
  // The empty piece after a final newline (or of empty lyrics) has no time
  // tag and so adds no line.
  for (const std::string& whole : SplitAll(lyrics, "\n")) {
    std::string_view line = whole;
    std::vector<unsigned> times;
    unsigned ms = 0;
    size_t length = 0;
    while (ReadTimeTag(line, &ms, &length)) {
      times.push_back(ms);
      line.remove_prefix(length);
    }
    std::string text = Trim(line);
    for (unsigned time : times) lines.push_back({time, text});
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const TimedLine& a, const TimedLine& b) {
                     return a.milliseconds < b.milliseconds;
                   });
  return lines;
}

TagOutcome WriteSongTags(const std::string& path, const SongTags& tags) {
  std::string mime = PictureMimeType(tags.cover);
  std::string warning;
  if (!tags.cover.empty() && mime.empty()) {
    warning = "封面不是 JPEG 或 PNG，未写入";
  }
  std::string first_bytes = FileHead(path);
  std::string kind = ExtensionForContent(first_bytes);
  bool saved = false;
  if (kind == "mp3") {
    std::string head;
    size_t old_size = 0;
    {
      TagLib::MPEG::File file(path.c_str(), false);
      // Without one MPEG frame the bytes are no MP3, whatever they start
      // with.
      if (!file.isValid() || file.firstFrameOffset() < 0) {
        return CannotOpen(path);
      }
      TagLib::ID3v2::Tag* old = file.ID3v2Tag(false);
      // The first bytes showed where the file's own tag is: at the start.
      if (old != nullptr && first_bytes.starts_with("ID3")) {
        old_size = old->header()->completeTagSize();
      }
      TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
      WriteId3v2(tag, tags, mime);
      TagLib::ByteVector rendered = tag->render(TagLib::ID3v2::v4);
      head.assign(rendered.data(), rendered.size());
      if (!InsertTagInPlace(path, head, old_size)) {
        // A file system that cannot insert blocks: TagLib moves the audio.
        saved = file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone,
                          TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
      } else {
        saved = true;
      }
    }
  } else if (kind == "flac") {
    TagLib::FLAC::File file(path.c_str(), false);
    if (!file.isValid()) return CannotOpen(path);
    WriteXiph(file.xiphComment(true), tags, mime, false);
    if (!mime.empty()) {
      // FLAC keeps pictures in a METADATA_BLOCK_PICTURE block of its own.
      file.removePictures();
      file.addPicture(FlacPicture(tags, mime));
    }
    saved = file.save();
  } else if (kind == "ogg") {
    TagLib::Ogg::Vorbis::File file(path.c_str(), false);
    if (!file.isValid()) return CannotOpen(path);
    WriteXiph(file.tag(), tags, mime, true);
    saved = file.save();
  } else if (kind == "opus") {
    TagLib::Ogg::Opus::File file(path.c_str(), false);
    if (!file.isValid()) return CannotOpen(path);
    WriteXiph(file.tag(), tags, mime, true);
    saved = file.save();
  } else if (kind == "m4a" || kind == "mp4") {
    TagLib::MP4::File file(path.c_str(), false);
    if (!file.isValid() || file.tag() == nullptr) return CannotOpen(path);
    TagLib::MP4::Tag* tag = file.tag();
    if (!tags.title.empty())
      tag->setItem("\251nam", TagLib::StringList(T(tags.title)));
    if (!tags.artists.empty()) tag->setItem("\251ART", Strings(tags.artists));
    if (!tags.album.empty())
      tag->setItem("\251alb", TagLib::StringList(T(tags.album)));
    if (!tags.lyrics.empty())
      tag->setItem("\251lyr", TagLib::StringList(T(tags.lyrics)));
    if (!mime.empty()) {
      TagLib::MP4::CoverArtList covers;
      covers.append(TagLib::MP4::CoverArt(mime == "image/png"
                                              ? TagLib::MP4::CoverArt::PNG
                                              : TagLib::MP4::CoverArt::JPEG,
                                          Bytes(tags.cover)));
      tag->setItem("covr", covers);
    }
    saved = file.save();
  } else {
    return CannotOpen(path);
  }
  if (!saved) return {false, "写入标签失败：" + path};
  return {true, warning};
}

}  // namespace ambertide
