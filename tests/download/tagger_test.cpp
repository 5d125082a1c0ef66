// Tags written with TagLib and read back, with TagLib and, in one test,
// with mutagen as a second reader. The media files are made at test time;
// the cover is tests/fixtures/cover.png.
#include "download/tagger.h"

#include <gtest/gtest.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/fixtures.h"
#include "support/loopback_server.h"
#include "support/media_server.h"

namespace ambertide {
namespace {

using ::ambertide::testing::MakeMedia;
using ::ambertide::testing::ReadFileBytes;
using ::ambertide::testing::ReadFixture;
using ::ambertide::testing::TempDir;
using json = nlohmann::json;

// Fractions of two, one and three digits stand for 1500, 3200 and 10250 ms. The last line carries
// two times, so its text is expected twice among the timed lines.
constexpr char kLrc[] =
    "[ti:晴天]\n[00:01.50]故事的小黄花\n[00:03.2][00:10.250]从出生那年就飘着\n";

// The true asks for UTF-8. Without it TagLib converts to Latin-1, which cannot hold the Chinese
// text.
std::string S(const TagLib::String& text) { return text.to8Bit(true); }

std::vector<std::string> V(const TagLib::StringList& list) {
  std::vector<std::string> values;
  for (const TagLib::String& s : list) values.push_back(S(s));
  return values;
}

// Takes the length from the vector, since picture data contains zero bytes that would end a C
// string.
std::string B(const TagLib::ByteVector& bytes) {
  return std::string(bytes.data(), bytes.size());
}

SongTags Sample() {
  SongTags tags;
  tags.title = "晴天";
  // The spaces and the trailing slash are there on purpose: two singers must come out, trimmed and
  // with no empty third.
  tags.artists = SplitSingers("周杰伦/ 五月天 /");
  tags.album = "叶惠美";
  tags.cover = ReadFixture("cover.png");
  tags.lyrics = kLrc;
  return tags;
}

// What a reader found in a tagged file.
struct ReadBack {
  std::string title;
  std::vector<std::string> artists;
  std::string album, cover, lyrics;
};

// Opens the file anew and reads the places where each format keeps its values. A missing tag or
// frame leaves its field empty, so the caller's comparison fails instead of the test crashing. The
// mp3 branch also checks the tag version, the picture type and the timed lyrics itself.
ReadBack ReadWithTagLib(const std::string& kind, const std::string& path) {
  ReadBack got;
  // Shared by flac and ogg, which both use Xiph comments. The field map is copied, so looking up
  // an absent key with [] changes only the copy. Artists are read as a list because several ARTIST
  // fields must stay separate values.
  auto from_xiph = [&](TagLib::Ogg::XiphComment* c) {
    auto fields = c->fieldListMap();
    got.title = S(c->title());
    got.artists = V(fields["ARTIST"]);
    got.album = S(c->album());
    got.lyrics = fields["LYRICS"].isEmpty() ? "" : S(fields["LYRICS"].front());
  };
  if (kind == "mp3") {
    TagLib::MPEG::File file(path.c_str());
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
    if (tag == nullptr) return got;
    // Version 2.4 lets one text frame hold several values, which the separate artists in TPE1
    // depend on.
    EXPECT_EQ(tag->header()->majorVersion(), 4u);
    got.title = S(tag->title());
    auto tpe1 = tag->frameListMap()["TPE1"];
    if (!tpe1.isEmpty()) {
      // Reads the frame's value list and not the tag's artist(), which returns a single string and
      // would hide whether the names were stored apart.
      got.artists =
          V(static_cast<TagLib::ID3v2::TextIdentificationFrame*>(tpe1.front())
                ->fieldList());
    }
    got.album = S(tag->album());
    auto apic = tag->frameListMap()["APIC"];
    if (!apic.isEmpty()) {
      auto* frame =
          static_cast<TagLib::ID3v2::AttachedPictureFrame*>(apic.front());
      got.cover = B(frame->picture());
      EXPECT_EQ(S(frame->mimeType()), "image/png");
    }
    auto uslt = tag->frameListMap()["USLT"];
    if (!uslt.isEmpty()) {
      got.lyrics =
          S(static_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(uslt.front())
                ->text());
    }
    // Timed lines only where the lyrics have times.
    auto sylt = tag->frameListMap()["SYLT"];
    // Plain lyrics, such as the 20000 letters written further down, must leave no SYLT frame
    // behind, including one from an earlier write.
    EXPECT_EQ(sylt.size(), got.lyrics == kLrc ? 1u : 0u);
    if (!sylt.isEmpty()) {
      auto lines =
          static_cast<TagLib::ID3v2::SynchronizedLyricsFrame*>(sylt.front())
              ->synchedText();
      std::vector<std::pair<unsigned, std::string>> timed;
      for (const auto& line : lines) timed.push_back({line.time, S(line.text)});
      // In order of time, not of the text: the line with two times appears at 3200 and again at
      // 10250.
      std::vector<std::pair<unsigned, std::string>> expected = {
          {1500, "故事的小黄花"},
          {3200, "从出生那年就飘着"},
          {10250, "从出生那年就飘着"}};
      EXPECT_EQ(timed, expected);
    }
  } else if (kind == "flac") {
    TagLib::FLAC::File file(path.c_str());
    if (file.xiphComment() != nullptr) from_xiph(file.xiphComment());
    // FLAC keeps pictures in blocks of their own, outside the Xiph comment; in the ogg branch they
    // are read from the comment itself.
    auto pictures = file.pictureList();
    if (!pictures.isEmpty()) got.cover = B(pictures.front()->data());
  } else if (kind == "ogg") {
    TagLib::Ogg::Vorbis::File file(path.c_str());
    if (file.tag() != nullptr) {
      from_xiph(file.tag());
      auto pictures = file.tag()->pictureList();
      if (!pictures.isEmpty()) got.cover = B(pictures.front()->data());
    }
  } else if (kind == "m4a") {
    TagLib::MP4::File file(path.c_str());
    TagLib::MP4::Tag* tag = file.tag();
    if (tag == nullptr) return got;
    got.title = S(tag->title());
    // Octal 251 is the byte 0xA9 that starts these MP4 item names. An octal escape ends after
    // three digits, while a hex escape would also swallow the "A" of "ART".
    got.artists = V(tag->item("\251ART").toStringList());
    got.album = S(tag->album());
    got.lyrics = S(tag->item("\251lyr").toStringList().toString());
    auto covers = tag->item("covr").toCoverArtList();
    if (!covers.isEmpty()) got.cover = B(covers.front().data());
  }
  return got;
}

class TaggerTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TaggerTest, WritesEveryFieldInTheFormatsOwnWay) {
  std::string kind = GetParam();
  TempDir dir;
  std::string path = dir.path() + "/song." + kind;
  std::string error = MakeMedia(kind, path);
  if (error.starts_with("missing")) GTEST_SKIP() << error;
  ASSERT_EQ(error, "");
  TagOutcome outcome = WriteSongTags(path, Sample());
  ASSERT_TRUE(outcome.written) << outcome.warning;
  EXPECT_EQ(outcome.warning, "");
  ReadBack got = ReadWithTagLib(kind, path);
  EXPECT_EQ(got.title, "晴天");
  EXPECT_EQ(got.artists, (std::vector<std::string>{"周杰伦", "五月天"}));
  EXPECT_EQ(got.album, "叶惠美");
  // Compared inside EXPECT_TRUE so that a mismatch does not print the raw image bytes.
  EXPECT_TRUE(got.cover == ReadFixture("cover.png"));
  EXPECT_EQ(got.lyrics, kLrc);

  // Writing again replaces the values instead of adding to them.
  SongTags again = Sample();
  // One artist in place of two: a writer that added values or left old ones would still show the
  // second name.
  again.artists = {"周杰伦"};
  ASSERT_TRUE(WriteSongTags(path, again).written);
  EXPECT_EQ(ReadWithTagLib(kind, path).artists,
            std::vector<std::string>{"周杰伦"});
}

INSTANTIATE_TEST_SUITE_P(Formats, TaggerTest,
                         ::testing::Values("mp3", "flac", "ogg", "m4a"));

// The size of the ID3v2 tag at the start of `bytes`.
size_t Id3v2Size(const std::string& bytes) {
  // Too short for the 10-byte header, or no "ID3" mark: there is no tag, and the audio starts at
  // byte 0.
  if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0) return 0;
  size_t size = 0;
  for (int i = 6; i < 10; ++i) {
    // The size is stored in four bytes of 7 bits each, highest first. Bytes 0, 0, 2, 1 give 2 *
    // 128 + 1 = 257.
    size = (size << 7) | (static_cast<unsigned char>(bytes[i]) & 0x7F);
  }
  // The stored size leaves out the header, so 257 means that the audio starts at byte 267.
  return 10 + size;
}

TEST(TaggerMp3Test, TheAudioStaysByteForByteWhereverTheFileLives) {
  // /tmp inserts blocks in place (ext4); a tmpfs cannot, and the tag is
  // written the usual way there.
  std::vector<std::string> places = {"/tmp", "/dev/shm"};
  for (const std::string& place : places) {
    std::string pattern = place + "/ambertide-tag-XXXXXX";
    // mkdtemp writes the final name over the X's in the string itself. A place that does not exist
    // or cannot be written is passed over.
    if (mkdtemp(pattern.data()) == nullptr) continue;
    SCOPED_TRACE(place);
    std::string path = pattern + "/song.mp3";
    std::string error = MakeMedia("mp3", path);
    if (error.starts_with("missing")) GTEST_SKIP() << error;
    ASSERT_EQ(error, "");
    std::string audio = ReadFileBytes(path);
    // The untagged file is the reference for each comparison below, so it must not bring a tag of
    // its own.
    ASSERT_EQ(Id3v2Size(audio), 0u);
    SongTags tags = Sample();
    ASSERT_TRUE(WriteSongTags(path, tags).written);
    std::string tagged = ReadFileBytes(path);
    // Cutting off the size the tag declares must leave exactly the original bytes. This fails if
    // audio was lost or moved, and also if the header states a wrong size.
    EXPECT_TRUE(tagged.substr(Id3v2Size(tagged)) == audio);
    // A tag that outgrows its room, then one that shrinks.
    tags.lyrics = std::string(20000, 'x');
    // The 20000 letters are far longer than the first lyrics, so the tag has to grow and the audio
    // must follow it intact.
    ASSERT_TRUE(WriteSongTags(path, tags).written);
    tagged = ReadFileBytes(path);
    EXPECT_TRUE(tagged.substr(Id3v2Size(tagged)) == audio);
    EXPECT_EQ(ReadWithTagLib("mp3", path).lyrics, tags.lyrics);
    tags.lyrics = kLrc;
    ASSERT_TRUE(WriteSongTags(path, tags).written);
    tagged = ReadFileBytes(path);
    // After shrinking, any room left over must still lie within the declared tag size, or it would
    // show up in front of the audio.
    EXPECT_TRUE(tagged.substr(Id3v2Size(tagged)) == audio);
    ReadBack got = ReadWithTagLib("mp3", path);
    EXPECT_EQ(got.title, "晴天");
    EXPECT_EQ(got.lyrics, kLrc);
    std::filesystem::remove_all(pattern);
  }
}

TEST(TaggerUntouchedTest, FilesTagLibCannotOpenKeepTheirBytes) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"fake.mp3", std::string(20000, 'x')},
      {"id3ish.mp3", std::string("ID3-ambertide-") + std::string(5000, '-')},
      {"empty.flac", ""},
      {"broken.m4a", std::string("\0\0\0\x10"
                                 "ftypM4A \0\0\0\0garbage",
                                 24)},
  };
  // The inputs are plain letters, text that only begins like an ID3 tag, an empty file, and an MP4
  // start followed by junk. The last has an explicit length because its zero bytes would otherwise
  // end the string at once.
  for (const Case& c : cases) {
    std::string path = dir.Write(c.name, c.bytes);
    TagOutcome outcome = WriteSongTags(path, Sample());
    EXPECT_FALSE(outcome.written) << c.name;
    EXPECT_NE(outcome.warning.find("文件保持原样"), std::string::npos);
    // The warning promises an unchanged file, and this holds it to that byte by byte.
    EXPECT_TRUE(ReadFileBytes(path) == c.bytes) << c.name;
  }
}

TEST(TaggerTest, ACoverThatIsNeitherJpegNorPngIsLeftOut) {
  TempDir dir;
  std::string path = dir.path() + "/song.flac";
  std::string error = MakeMedia("flac", path);
  if (error.starts_with("missing")) GTEST_SKIP() << error;
  ASSERT_EQ(error, "");
  SongTags tags = Sample();
  // Starts with the GIF mark. The other tags must still be written, so this outcome is a success
  // that carries a warning.
  tags.cover = "GIF89a....";
  TagOutcome outcome = WriteSongTags(path, tags);
  EXPECT_TRUE(outcome.written);
  EXPECT_NE(outcome.warning.find("封面"), std::string::npos);
  EXPECT_EQ(ReadWithTagLib("flac", path).cover, "");
  // The leading bytes alone decide the type; no complete image is needed.
  EXPECT_EQ(PictureMimeType("\xFF\xD8\xFF\xE0"), "image/jpeg");
}

TEST(TaggerTest, MutagenReadsWhatTagLibWrote) {
  // A second, independent reader catches format errors TagLib tolerates.
  if (std::system("/usr/bin/python3 -c 'import mutagen' 2>/dev/null") != 0) {
    GTEST_SKIP() << "missing python3-mutagen";
  }
  TempDir dir;
  // Maps each kind to its file; the script receives it as a JSON argument and answers with one
  // object per kind.
  json paths;
  for (const char* kind : {"mp3", "flac", "ogg", "m4a"}) {
    std::string path = dir.path() + "/song." + kind;
    std::string error = MakeMedia(kind, path);
    if (error.starts_with("missing")) GTEST_SKIP() << error;
    ASSERT_EQ(error, "");
    ASSERT_TRUE(WriteSongTags(path, Sample()).written);
    paths[kind] = path;
  }
  // Raw text, so escapes such as "\xa9nam" reach Python unchanged and are decoded there. The
  // script hashes the covers, because raw image bytes do not fit in JSON text.
  std::string script = dir.Write("read.py", R"PY(
import base64, hashlib, json, sys
import mutagen
from mutagen.flac import Picture
paths = json.loads(sys.argv[1])
out = {}
for kind, path in paths.items():
    f = mutagen.File(path)
    t = f.tags
    r = {"length_ok": f.info.length > 0.5}
    if kind == "mp3":
        r["version"] = t.version[1]
        r["title"] = t["TIT2"].text
        r["artists"] = t["TPE1"].text
        r["album"] = t["TALB"].text
        r["cover"] = hashlib.sha256(t.getall("APIC")[0].data).hexdigest()
        r["lyrics"] = t.getall("USLT")[0].text
        r["synced"] = [[s, ms] for s, ms in t.getall("SYLT")[0].text]
    elif kind == "m4a":
        r["title"] = t["\xa9nam"]
        r["artists"] = t["\xa9ART"]
        r["album"] = t["\xa9alb"]
        r["cover"] = hashlib.sha256(bytes(t["covr"][0])).hexdigest()
        r["lyrics"] = t["\xa9lyr"][0]
    else:
        r["title"] = t["title"]
        r["artists"] = t["artist"]
        r["album"] = t["album"]
        r["lyrics"] = t["lyrics"][0]
        if kind == "flac":
            data = f.pictures[0].data
        else:
            data = Picture(base64.b64decode(t["metadata_block_picture"][0])).data
        r["cover"] = hashlib.sha256(data).hexdigest()
    out[kind] = r
print(json.dumps(out))
)PY");
  // Single quotes keep the shell from touching the double quotes in the JSON. This relies on the
  // paths having no single quote in them.
  std::string command =
      "/usr/bin/python3 " + script + " '" + paths.dump() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (fgets(buffer, sizeof(buffer), pipe) != nullptr) output += buffer;
  // The output is read to its end first, so the script cannot block on a full pipe. A Python
  // exception gives a nonzero exit status and stops the test before the parse.
  ASSERT_EQ(pclose(pipe), 0) << output;
  json got = json::parse(output);
  std::string cover_sha = ::ambertide::testing::FileSha256(
      std::string(AMBERTIDE_TEST_DIR) + "/fixtures/cover.png");
  for (const char* kind : {"mp3", "flac", "ogg", "m4a"}) {
    SCOPED_TRACE(kind);
    const json& r = got[kind];
    EXPECT_EQ(r["length_ok"], true);
    // mutagen returns a list of values for each field, so a single title is compared as a list of
    // one.
    EXPECT_EQ(r["title"], json::array({"晴天"}));
    EXPECT_EQ(r["artists"], json::array({"周杰伦", "五月天"}));
    EXPECT_EQ(r["album"], json::array({"叶惠美"}));
    EXPECT_EQ(r["cover"], cover_sha);
    EXPECT_EQ(r["lyrics"], kLrc);
  }
  // The script takes the second number of mutagen's version tuple, so 4 stands for ID3v2.4.
  EXPECT_EQ(got["mp3"]["version"], 4);
  EXPECT_EQ(got["mp3"]["synced"],
            json::parse(R"([["故事的小黄花",1500],["从出生那年就飘着",3200],)"
                        R"(["从出生那年就飘着",10250]])"));
}

TEST(LyricsTest, LrcTimesAndSingers) {
  struct Case {
    std::string lrc;
    std::vector<std::pair<unsigned, std::string>> lines;
  } cases[] = {
      {"plain words\nno times", {}},
      {"[ar:周杰伦]\n[01:02.03]a\r\n[00:00]b", {{0, "b"}, {62030, "a"}}},
      {"[00:01.5][00:00.123] x ", {{123, "x"}, {1500, "x"}}},
      {"[aa:00.00]bad\n[00:61.00]ok?", {{61000, "ok?"}}},
  };
  // [01:02.03] is 60000 + 2000 + 30 = 62030 ms, and it sorts after [00:00] although it comes
  // first. ".5" means 500 ms and ".123" means 123 ms. Text is trimmed, including the "\r", and
  // tags without a numeric time give no line. Seconds above 59 are accepted, so 00:61 is 61000 ms.
  for (const Case& c : cases) {
    std::vector<std::pair<unsigned, std::string>> got;
    for (const TimedLine& line : ParseLrc(c.lrc)) {
      got.push_back({line.milliseconds, line.text});
    }
    EXPECT_EQ(got, c.lines) << c.lrc;
  }
  EXPECT_EQ(SplitSingers("A/B"), (std::vector<std::string>{"A", "B"}));
  // Parts that are blank after trimming are dropped, so this yields no singer at all.
  EXPECT_EQ(SplitSingers(" / "), std::vector<std::string>{});
  // Each slash separates, even one that belongs to a band's name.
  EXPECT_EQ(SplitSingers("AC/DC"), (std::vector<std::string>{"AC", "DC"}));
}

}  // namespace
}  // namespace ambertide

#include "config/settings.h"

namespace ambertide {
namespace {

TEST(TaggingSettingTest, TheSettingTurnsTaggingOff) {
  EXPECT_TRUE(TaggingEnabled());
  Settings settings;
  // Spaces around the value and its letter case must not matter.
  settings.Set("download", "write_tags", " FALSE ");
  SetCurrentSettings(settings);
  EXPECT_FALSE(TaggingEnabled());
  // TaggingEnabled takes no argument and reads the current settings, so the defaults are put back
  // for tests that run later in this process.
  SetCurrentSettings(Settings());
}

}  // namespace
}  // namespace ambertide
