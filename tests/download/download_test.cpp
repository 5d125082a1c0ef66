// The downloader against a real loopback media server. Every answer here is
// shaped from the notes on media hosts (Range honoured or ignored, broken
// connections, pages in place of audio); the media files are made at test
// time with sox, lame and flac.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "download/downloader.h"
#include "download/file_name.h"
#include "download/progress.h"
#include "support/loopback_server.h"
#include "support/media_server.h"

namespace ambertide {
namespace {

using ::ambertide::testing::FileSha256;
using ::ambertide::testing::MakeMedia;
using ::ambertide::testing::MediaServer;
using ::ambertide::testing::ReadFileBytes;
using ::ambertide::testing::TempDir;
using json = nlohmann::json;

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// The result is signed so that it compares directly with the byte counts in progress reports and
// results. file_size throws when the file is missing, so tests assert that a part exists before
// they measure it.
int64_t Size(const std::string& path) {
  return static_cast<int64_t>(std::filesystem::file_size(path));
}

// The media file and the server are made once for the suite, while googletest builds a new fixture
// object, and so a new dir_, for each test. The server's request log therefore carries over from
// test to test, but saved files and parts do not.
class DownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media_dir_ = new TempDir();
    mp3_ = media_dir_->path() + "/song.mp3";
    // Three seconds: enough for a break half-way to leave a real part.
    error_ = MakeMedia("mp3", mp3_, 3.0);
    // Leaves server_ null. SetUp then skips or fails each test before its body could use the
    // server.
    if (!error_.empty()) return;
    // Has to be known before the routes are built, because they take its value as the point where
    // the connection breaks.
    half_ = Size(mp3_) / 2;
    // "drops": 1 limits the break to the first answer, so a second try can finish.
    // "/always-drops.mp3" has no such limit and breaks after 1000 bytes on each run.
    server_ = new MediaServer(json::array({
        {{"path", "/ranged.mp3"}, {"file", mp3_}, {"range", true}},
        {{"path", "/plain.mp3"}, {"file", mp3_}},
        {{"path", "/drop-ranged.mp3"},
         {"file", mp3_},
         {"range", true},
         {"drop_after", half_},
         {"drops", 1}},
        {{"path", "/drop-plain.mp3"},
         {"file", mp3_},
         {"drop_after", half_},
         {"drops", 1}},
        {{"path", "/always-drops.mp3"},
         {"file", mp3_},
         {"range", true},
         {"drop_after", 1000}},
        {{"path", "/stall.mp3"}, {"file", mp3_}, {"stall_after", 1000}},
        {{"path", "/page.mp3"},
         {"content_type", "text/html; charset=utf-8"},
         {"body", "<!DOCTYPE html><html><body>登录</body></html>"}},
        {{"path", "/page-as-octets"},
         {"content_type", "application/octet-stream"},
         {"body", "<html><body>Forbidden</body></html>"}},
        {{"path", "/json.mp3"},
         {"content_type", "application/json"},
         {"body", "{\"code\": 403}"}},
        {{"path", "/octets"},
         {"file", mp3_},
         {"content_type", "application/octet-stream"}},
        {{"path", "/gone.mp3"},
         {"status", 404},
         {"content_type", "text/plain"},
         {"body", "gone"}},
    }));
  }
  static void TearDownTestSuite() {
    // The server goes before the directory that holds the file its routes name. When the suite
    // setup stopped early server_ is still null, and deleting null does nothing.
    delete server_;
    delete media_dir_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!error_.empty()) {
      // A message starting with "missing" means a tool is not installed, which skips the test.
      // Other errors from making the media count as failures. Both macros return from SetUp, and
      // googletest then does not run the test body.
      if (error_.starts_with("missing")) GTEST_SKIP() << error_;
      FAIL() << error_;
    }
  }

  // Names the target inside this test's own directory; the part file is expected beside it as
  // target + ".part".
  DownloadRequest Request(const std::string& path, const std::string& name) {
    DownloadRequest request;
    request.url = server_->Url(path);
    request.target = dir_.path() + "/" + name;
    return request;
  }

  static TempDir* media_dir_;
  static std::string mp3_;
  static std::string error_;
  static int64_t half_;
  static MediaServer* server_;
  TempDir dir_;
};

TempDir* DownloadTest::media_dir_ = nullptr;
std::string DownloadTest::mp3_;
std::string DownloadTest::error_;
int64_t DownloadTest::half_ = 0;
MediaServer* DownloadTest::server_ = nullptr;

TEST_F(DownloadTest, SavesWholeFileThroughPartAndReportsProgress) {
  DownloadRequest request = Request("/ranged.mp3", "a.mp3");
  // Start values that no report would leave behind. The total starts at -2 because -1 already
  // serves as an unknown size in the progress test below.
  int64_t last_received = -1, last_total = -2;
  bool part_seen = false;
  // The callback refers to the request that holds it, which works because the request outlives the
  // download call. It checks during the transfer that bytes go to the part and that the final name
  // does not appear before the file is whole.
  request.onProgress = [&](int64_t received, int64_t total) {
    last_received = received;
    last_total = total;
    part_seen = part_seen || Exists(request.target + ".part");
    EXPECT_FALSE(Exists(request.target));
  };
  DownloadResult result = DownloadToFile(request);
  ASSERT_EQ(result.status, DownloadStatus::kSaved) << result.message;
  EXPECT_TRUE(part_seen);
  EXPECT_FALSE(Exists(request.target + ".part"));
  EXPECT_EQ(FileSha256(request.target), FileSha256(mp3_));
  EXPECT_EQ(last_received, Size(mp3_));
  EXPECT_EQ(last_total, Size(mp3_));
  EXPECT_EQ(result.bytes, Size(mp3_));
}

TEST_F(DownloadTest, DropThenResumeWithRangeOrStartOver) {
  struct Case {
    const char* path;
    bool resumes;  // the server honours Range
  } cases[] = {{"/drop-ranged.mp3", true}, {"/drop-plain.mp3", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // c.path + 1 skips the leading slash, giving "drop-ranged.mp3" and "drop-plain.mp3". With
    // separate names, one case cannot pick up the part left by the other.
    DownloadRequest request = Request(c.path, std::string(c.path + 1));
    DownloadResult first = DownloadToFile(request);
    ASSERT_EQ(first.status, DownloadStatus::kInterrupted);
    EXPECT_FALSE(Exists(request.target));
    ASSERT_TRUE(Exists(request.target + ".part"));
    EXPECT_EQ(Size(request.target + ".part"), half_);

    // The same request again: the part on disk is all that tells the downloader to resume.
    DownloadResult second = DownloadToFile(request);
    ASSERT_EQ(second.status, DownloadStatus::kSaved) << second.message;
    EXPECT_EQ(FileSha256(request.target), FileSha256(mp3_));
    EXPECT_FALSE(Exists(request.target + ".part"));
    // When Range is ignored the whole file comes again from byte 0, so the old half must be
    // dropped and not put in front of it. The hash above would differ if it were kept.
    EXPECT_EQ(second.resumedFrom, c.resumes ? half_ : 0);
    std::vector<json> requests;
    // The log also holds requests of earlier tests, so only those for this path are counted.
    for (const json& r : server_->Requests()) {
      if (r["path"] == c.path) requests.push_back(r);
    }
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["range"], "");
    // Both servers are asked for the rest; whether Range is honoured shows only in the answer. For
    // a part of 1000 bytes the header would be "bytes=1000-", since offsets count from 0.
    EXPECT_EQ(requests[1]["range"], "bytes=" + std::to_string(half_) + "-");
  }
}

TEST_F(DownloadTest, PagesAndOtherTypesLeaveNothingBehind) {
  // "/page-as-octets" is the hard one: its content type does not give it away, so the downloader
  // has to look at the bytes of the body.
  for (const char* path : {"/page.mp3", "/page-as-octets", "/json.mp3"}) {
    SCOPED_TRACE(path);
    DownloadRequest request = Request(path, "b.mp3");
    // Even a part an earlier run left for this name goes.
    std::ofstream(request.target + ".part") << "earlier bytes";
    DownloadResult result = DownloadToFile(request);
    EXPECT_EQ(result.status, DownloadStatus::kNotMedia);
    EXPECT_EQ(result.message, "不是音频文件");
    EXPECT_FALSE(Exists(request.target));
    EXPECT_FALSE(Exists(request.target + ".part"));
  }
  DownloadResult gone = DownloadToFile(Request("/gone.mp3", "c.mp3"));
  EXPECT_EQ(gone.status, DownloadStatus::kHttpError);
  EXPECT_NE(gone.message.find("404"), std::string::npos);
  // Covers the whole directory, so it also catches a target or part left by the 404 under the name
  // c.mp3.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(DownloadTest, ExistingFileNeedsForce) {
  DownloadRequest request = Request("/plain.mp3", "d.mp3");
  // The temporary stream is closed at the end of this statement, so "mine" is on disk before the
  // download starts.
  std::ofstream(request.target) << "mine";
  DownloadResult refused = DownloadToFile(request);
  EXPECT_EQ(refused.status, DownloadStatus::kExists);
  EXPECT_NE(refused.message.find("--force"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(request.target), "mine");
  // The refusal must come before anything is sent. The log is shared, so the check is that its
  // last entry is not this path; the log is empty when this test runs alone.
  EXPECT_TRUE(server_->Requests().empty() ||
              server_->Requests().back()["path"] != "/plain.mp3");
  request.force = true;
  ASSERT_EQ(DownloadToFile(request).status, DownloadStatus::kSaved);
  EXPECT_EQ(FileSha256(request.target), FileSha256(mp3_));
}

TEST_F(DownloadTest, NameFollowsTheAnswerWhenTheAddressHasNoExtension) {
  DownloadRequest request;
  request.url = server_->Url("/octets");
  // Called once the format is known, instead of a fixed target. Neither the address "/octets" nor
  // its general content type names a format, so "mp3" has to come from the first bytes.
  request.targetFor = [this](std::string_view ext) {
    return dir_.path() + "/song." + std::string(ext);
  };
  DownloadResult result = DownloadToFile(request);
  ASSERT_EQ(result.status, DownloadStatus::kSaved) << result.message;
  EXPECT_EQ(result.target, dir_.path() + "/song.mp3");
  EXPECT_EQ(FileSha256(result.target), FileSha256(mp3_));
}

TEST_F(DownloadTest, SilenceEndsTheTransferAndKeepsThePart) {
  DownloadRequest request = Request("/stall.mp3", "e.mp3");
  // Limits the silence between bytes, not the whole transfer. The 10 second bound below leaves a
  // slow machine ample room and still catches a download that hangs.
  request.idleSeconds = 1;
  auto start = std::chrono::steady_clock::now();
  DownloadResult result = DownloadToFile(request);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.status, DownloadStatus::kInterrupted);
  EXPECT_NE(result.message.find("1 秒没有收到数据"), std::string::npos)
      << result.message;
  EXPECT_LT(took, std::chrono::seconds(10));
  ASSERT_TRUE(Exists(request.target + ".part"));
  // Exactly the bytes sent before the stall, kept so that a later run can go on from there.
  EXPECT_EQ(Size(request.target + ".part"), 1000);
  EXPECT_FALSE(Exists(request.target));

  // Nobody listening: unreachable, and nothing is made.
  DownloadRequest nowhere;
  nowhere.url = "http://127.0.0.1:1/x.mp3";
  nowhere.target = dir_.path() + "/f.mp3";
  nowhere.idleSeconds = 2;
  EXPECT_EQ(DownloadToFile(nowhere).status, DownloadStatus::kUnreachable);
  // A scheme that cannot be fetched is reported apart from an unreachable host. The target is
  // unchanged, so the last check covers both tries.
  nowhere.url = "ftp://127.0.0.1/x.mp3";
  EXPECT_EQ(DownloadToFile(nowhere).status, DownloadStatus::kHttpError);
  EXPECT_FALSE(Exists(nowhere.target + ".part"));
}

TEST_F(DownloadTest, AServerThatAlwaysBreaksOffGrowsThePartEachRun) {
  DownloadRequest request = Request("/always-drops.mp3", "g.mp3");
  for (int run = 1; run <= 2; ++run) {
    EXPECT_EQ(DownloadToFile(request).status, DownloadStatus::kInterrupted);
    // Run 1 stores bytes 0 to 999. Run 2 asks from byte 1000 and gets 1000 more before the next
    // break, which makes 2000.
    EXPECT_EQ(Size(request.target + ".part"), 1000 * run);
  }
  // The size alone would not show a wrong offset; comparing with the start of the file proves that
  // the second piece continues the first.
  EXPECT_EQ(ReadFileBytes(request.target + ".part"),
            ReadFileBytes(mp3_).substr(0, 2000));
}

TEST(FileNameTest, SaveNameRules) {
  // Both long titles end in names of 200 bytes: 196 letters plus ".mp3", and 195 bytes plus
  // ".flac". 195 is 65 whole characters of 3 bytes, so the cut never falls inside a character.
  std::string long_title(300, 'a');
  std::string han_title;
  for (int i = 0; i < 100; ++i) han_title += "晴";  // 3 bytes each
  struct Case {
    std::string title, singer, file, expected;
  } cases[] = {
      {"晴天", "周杰伦", "x.mp3", "晴天 - 周杰伦.mp3"},
      {"a/b", "c\x01", "x.flac", "ab - c.flac"},
      {"", "", "song.m4a", "song.m4a"},
      {"t", "", "", "t"},
      {"", "", "", ""},
      {".", "", "", ""},
      {"..", "", "x.mp3", ""},
      {"/", "", "", ""},
      {"  ", "", "a.mp3", ""},
      {"tab\there", "del\x7f", "a.mp3", "tabhere - del.mp3"},
      {"c1\xC2\x85", "", "a.mp3", "c1.mp3"},
      {long_title, "", "a.mp3", std::string(196, 'a') + ".mp3"},
      {han_title, "", "a.flac", std::string(han_title, 0, 195) + ".flac"},
  };
  // Among the cases, "tab\there" holds a real tab followed by "here", and "\xC2\x85" is the
  // control character U+0085 in UTF-8; both are removed. A title that is blank, made of dots or
  // left empty by the removal gives no name, even when the file has an extension. Only when title
  // and singer are both empty does the file's own name stand in.
  for (const Case& c : cases) {
    std::string name = SaveFileName(c.title, c.singer, c.file);
    EXPECT_EQ(name, c.expected) << c.title;
    EXPECT_LE(name.size(), kMaxFileNameBytes);
  }
  // The query has a slash of its own, so it must be cut off before the last slash is looked for;
  // otherwise the name would come out as "2".
  EXPECT_EQ(AddressFileName("http://h/a/b/song.mp3?x=1/2#f"), "song.mp3");
  EXPECT_EQ(AddressFileName("http://h"), "");
  EXPECT_EQ(MediaExtension("a.FLAC"), "flac");
  EXPECT_EQ(MediaExtension("index.php"), "");
}

TEST(ContentKindTest, ExtensionsFromTypesAndBytes) {
  EXPECT_EQ(ExtensionForContentType("audio/mpeg"), "mp3");
  // Letter case and parameters after the semicolon do not matter.
  EXPECT_EQ(ExtensionForContentType("Audio/FLAC; x=1"), "flac");
  EXPECT_EQ(ExtensionForContentType("audio/x-m4a"), "m4a");
  EXPECT_EQ(ExtensionForContentType("text/html"), "");
  EXPECT_EQ(ExtensionForContent("ID3\x04"), "mp3");
  EXPECT_EQ(ExtensionForContent("\xFF\xFB\x90"), "mp3");
  EXPECT_EQ(ExtensionForContent("fLaC\0\0"), "flac");
  // The length is given because the text starts with zero bytes, and a plain literal would end at
  // the first one. The literal is split because "f" is a hex digit: "\x20f" would be read as one
  // escape. "ftyp" then starts at byte 4, after the box size.
  EXPECT_EQ(ExtensionForContent(std::string("\0\0\0\x20"
                                            "ftypM4A ",
                                            12)),
            "m4a");
  EXPECT_EQ(ExtensionForContent("OggS\0"), "ogg");
  EXPECT_EQ(ExtensionForContent("<html>"), "");
}

TEST(ProgressTest, LineAndRate) {
  ProgressMeter meter(100.0);
  // 1 MiB in the one second since the start at 100.0 gives 1.0 MiB/s, and the 3 MiB left take 3
  // seconds.
  std::string first = meter.Update(101.0, 1 << 20, 4 << 20);
  EXPECT_EQ(first, "1.0 MiB / 4.0 MiB  25%  1.0 MiB/s  剩余 0:03");
  // At most ten lines a second.
  EXPECT_EQ(meter.Update(101.05, 2 << 20, 4 << 20), "");
  // 0.2 seconds after the last line that was shown, so a new one is due.
  EXPECT_NE(meter.Update(101.2, 2 << 20, 4 << 20), "");
  // The speed is the average since the start: 3000 bytes in 2 seconds is 1500 B/s, or 1.5 KiB/s. A
  // total of -1 leaves out the total, the percentage and the time left.
  EXPECT_EQ(meter.Line(102.0, 3000, -1), "2.9 KiB  1.5 KiB/s");
  // A resumed part does not count towards the speed.
  ProgressMeter resumed(0.0, 1 << 20);
  // Only the 512 bytes beyond the resumed 1 MiB count as this second's work. The 1048064 bytes
  // left at 512 B/s take 2047 seconds, which is 34:07.
  EXPECT_EQ(resumed.Line(1.0, (1 << 20) + 512, 2 << 20),
            "1.0 MiB / 2.0 MiB  50%  512 B/s  剩余 34:07");
  // 3723 is 3600 + 2 * 60 + 3; from an hour up, the minutes are padded to two digits.
  EXPECT_EQ(DurationText(3723), "1:02:03");
}

}  // namespace
}  // namespace ambertide
