// `ambertide-cli get` end to end: the Kugou lookup against the loopback
// server (the search answer is recorded, kugou-mobilecdn-api-v3-search-
// song-2017-maobuyi.json; the play answer is shaped from the notes, to
// point at the media server), the lyrics from the recorded Kugou lyrics
// answers (kugou-lyrics-*-jiuer.json), the media from a loopback media
// server.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "download/tagger.h"
#include "support/fixtures.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"
#include "support/media_server.h"

namespace ambertide {
namespace {

using ::ambertide::testing::CliRun;
using ::ambertide::testing::FileSha256;
using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::MakeMedia;
using ::ambertide::testing::MediaServer;
using ::ambertide::testing::RunCliBinary;
using ::ambertide::testing::TempDir;
using ::ambertide::testing::WriteLoopbackConfig;
using json = nlohmann::json;

// A lookup whose only hit downloads from `media_url`; `first_routes` are
// matched before the usual answers.
struct Platform {
  // `server` is built in the initializer list and `config` in the body, because the configuration
  // needs the server's host and port. `extra` is taken by value so that the proxy row can be added
  // to it; that row names this same server, which then plays both platform and proxy.
  Platform(const std::string& media_url, const std::string& cover_url,
           const TempDir& dir, std::vector<std::vector<std::string>> extra = {},
           const json& first_routes = json::array(), bool through_proxy = false)
      : server(Routes(media_url, cover_url, first_routes)) {
    if (through_proxy) extra.push_back({"network", "proxy", server.host()});
    config = WriteLoopbackConfig(dir, server, extra);
  }
  // Static because the constructor calls it while the object is still being built.
  static json Routes(const std::string& media_url, const std::string& cover_url,
                     const json& first_routes) {
    // Starting from `first_routes` lets a test override a usual answer: a 403 on the search path
    // put here hides the recorded search answer further down.
    json routes = first_routes;
    // The slash in `author_name` parts two artists. The tags are expected to hold them as two
    // values, and the file name joins them with the slash left out.
    json usual = json::array(
        {{{"path", "/api/v3/search/song"},
          {"body_file",
           "fixtures/kugou-mobilecdn-api-v3-search-song-2017-maobuyi.json"}},
         // Shaped from the notes: the anonymous mobile play info.
         {{"path", "/app/i/getSongInfo.php"},
          {"body", json{{"errcode", 0},
                        {"url", media_url},
                        {"album_img", cover_url},
                        {"songName", "一半"},
                        {"author_name", "薛之谦/毛不易"}}
                       .dump()}}});
    for (const json& route : usual) routes.push_back(route);
    // These recorded lyrics belong to another song than the one looked up, which is why the tag
    // test expects 九儿 in the lyrics beside the title 一半.
    routes.push_back(
        {{"path", "/search"},
         {"body_file", "fixtures/kugou-lyrics-search-jiuer.json"}});
    routes.push_back(
        {{"path", "/download"},
         {"body_file", "fixtures/kugou-lyrics-download-lrc-jiuer.json"}});
    return routes;
  }
  LoopbackServer server;
  std::string config;
};

// The media files and their server are made once and shared by the tests, while the configuration
// and output directories are new for each test.
class GetCommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media_dir_ = new TempDir();
    mp3_ = media_dir_->path() + "/song.mp3";
    // A failure is kept in `error_` instead of being reported here, so that `SetUp` can choose
    // between skipping and failing. After the early return `media_` stays null, and `SetUp` stops
    // each test before its body could use it.
    error_ = MakeMedia("mp3", mp3_, 3.0);
    if (!error_.empty()) return;
    int64_t half = static_cast<int64_t>(std::filesystem::file_size(mp3_)) / 2;
    // The same song as a server that tags its files serves it.
    served_tagged_ = media_dir_->path() + "/tagged.mp3";
    // The copy is made before tagging, so `mp3_` stays as it was and can serve as the reference
    // for the checksum comparisons.
    std::filesystem::copy_file(mp3_, served_tagged_);
    SongTags old;
    old.title = "旧标题";
    old.artists = {"旧歌手"};
    old.cover = ::ambertide::testing::ReadFixture("cover.png");
    WriteSongTags(served_tagged_, old);
    // Measured after the tags are written, because the drop point is half of the bytes this route
    // really serves, old tag included.
    int64_t tagged_half =
        static_cast<int64_t>(std::filesystem::file_size(served_tagged_)) / 2;
    // `drops` of 1 breaks off a single download, and the next request for that path gets through.
    // `/stall.mp3` sends 1000 bytes and then hangs, which holds a run open long enough to
    // interrupt it. `/stream` has no extension, so a name for it has to come from the content
    // type.
    media_ = new MediaServer(json::array({
        {{"path", "/tagged-drop.mp3"},
         {"file", served_tagged_},
         {"range", true},
         {"drop_after", tagged_half},
         {"drops", 1}},
        {{"path", "/a/song.mp3"}, {"file", mp3_}, {"range", true}},
        {{"path", "/stall.mp3"}, {"file", mp3_}, {"stall_after", 1000}},
        {{"path", "/drop.mp3"},
         {"file", mp3_},
         {"range", true},
         {"drop_after", half},
         {"drops", 1}},
        {{"path", "/page.mp3"},
         {"content_type", "text/html"},
         {"body", "<html>请登录</html>"}},
        {{"path", "/cover.png"},
         {"file", std::string(AMBERTIDE_TEST_DIR) + "/fixtures/cover.png"},
         {"content_type", "image/png"}},
        {{"path", "/stream"}, {"file", mp3_}, {"content_type", "audio/mpeg"}},
    }));
  }
  static void TearDownTestSuite() {
    // The server goes first, as it serves files out of the directory deleted next. Deleting a null
    // pointer does nothing, so this also holds after a failed setup.
    delete media_;
    delete media_dir_;
  }
  void SetUp() override {
    if (!error_.empty()) {
      // An error that starts with "missing" is taken as a tool the machine lacks and skips the
      // test; other errors fail it. Either way `SetUp` returns here and the test body does not
      // run.
      if (error_.starts_with("missing")) GTEST_SKIP() << error_;
      FAIL() << error_;
    }
  }

  // Puts the test's options between the fixed platform and the keyword, which comes last.
  CliRun Get(Platform& platform, std::vector<std::string> args) {
    std::vector<std::string> all = {"get", "--platform", "5"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("一半");
    return RunCliBinary(all, platform.config);
  }

  static TempDir* media_dir_;
  static std::string mp3_;
  static std::string served_tagged_;
  static std::string error_;
  static MediaServer* media_;
  // Kept apart from `out_` so that the configuration never lies among the downloads; one test
  // checks that `out_` is empty.
  TempDir dir_;
  TempDir out_;
};

TempDir* GetCommandTest::media_dir_ = nullptr;
std::string GetCommandTest::mp3_;
std::string GetCommandTest::served_tagged_;
std::string GetCommandTest::error_;
MediaServer* GetCommandTest::media_ = nullptr;

TEST_F(GetCommandTest, SavesTaggedFileNamedAfterTheSong) {
  // The query after ".mp3" must not end up in the file name: the extension comes from the path
  // alone.
  Platform platform(media_->Url("/a/song.mp3?key=1"), media_->Url("/cover.png"),
                    dir_);
  CliRun run = Get(platform, {"-o", out_.path()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string path = out_.path() + "/一半 - 薛之谦毛不易.mp3";
  ASSERT_TRUE(std::filesystem::exists(path)) << run.err;
  // Not a terminal: the final line alone.
  EXPECT_EQ(run.err.find('\r'), std::string::npos);
  // `rfind` with position 0 can match only at the start, so this is a prefix test. The text after
  // the bracket is left open.
  EXPECT_EQ(run.err.rfind("已保存 " + path + "（", 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
  EXPECT_EQ(run.out, "");
  {
    TagLib::MPEG::File file(path.c_str());
    ASSERT_NE(file.ID3v2Tag(), nullptr);
    TagLib::PropertyMap properties = file.properties();
    EXPECT_EQ(properties["TITLE"].toString().to8Bit(true), "一半");
    ASSERT_EQ(properties["ARTIST"].size(), 2u);
    EXPECT_EQ(properties["ARTIST"][1].to8Bit(true), "毛不易");
    EXPECT_EQ(file.ID3v2Tag()->frameListMap()["APIC"].size(), 1u);
    // Kugou's own answer has no lyrics: its lyrics search fills them in.
    auto uslt = file.ID3v2Tag()->frameListMap()["USLT"];
    ASSERT_EQ(uslt.size(), 1u);
    // 31 bytes: 10 for the time stamp, 6 for the singer's two characters, 3 for " - ", 6 for the
    // song's two characters and 6 for "(Live)".
    EXPECT_EQ(uslt.front()->toString().to8Bit(true).substr(0, 31),
              "[00:00.72]谭晶 - 九儿(Live)");
    EXPECT_EQ(file.ID3v2Tag()->frameListMap()["SYLT"].size(), 1u);
  }

  // An existing file stays unless --force.
  CliRun again = Get(platform, {"-o", out_.path()});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("文件已存在"), std::string::npos);
  // With `--no-tags` the result has to equal the source byte for byte, which also proves that the
  // tagged file from the first run was replaced.
  CliRun forced = Get(platform, {"-o", out_.path(), "--force", "--no-tags"});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(FileSha256(path), FileSha256(mp3_));
}

TEST_F(GetCommandTest, ResumesAfterADropAndNamesByContentType) {
  Platform platform(media_->Url("/drop.mp3"), media_->Url("/cover.png"), dir_);
  std::string target = out_.path() + "/song.mp3";
  CliRun first = Get(platform, {"--output", target, "--no-tags"});
  // The route drops one download only, so a retry within the run would have succeeded. Exit 1
  // shows that the run stops at the drop and leaves the rest to the next call.
  EXPECT_EQ(first.exitCode, 1);
  EXPECT_NE(first.err.find("下载中断"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(target + ".part"));
  // The same target leads the second run to the part. The checksum shows that the joined halves
  // have no gap or overlap, and the part is gone once the file is complete.
  CliRun second = Get(platform, {"--output", target, "--no-tags", "--quiet"});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(FileSha256(target), FileSha256(mp3_));
  EXPECT_FALSE(std::filesystem::exists(target + ".part"));

  // No extension in the address: the content type gives it.
  Platform stream(media_->Url("/stream"), media_->Url("/cover.png"), dir_);
  CliRun named = Get(stream, {"-o", out_.path(), "--no-tags"});
  ASSERT_EQ(named.exitCode, 0) << named.err;
  // `audio/mpeg` gives ".mp3", and the rest of the name comes from title and artists as usual.
  EXPECT_TRUE(
      std::filesystem::exists(out_.path() + "/一半 - 薛之谦毛不易.mp3"));
}

TEST_F(GetCommandTest, FailuresAndTheirExitCodes) {
  Platform page(media_->Url("/page.mp3"), media_->Url("/cover.png"), dir_);
  CliRun html = Get(page, {"-o", out_.path()});
  EXPECT_EQ(html.exitCode, 1);
  EXPECT_NE(html.err.find("不是音频文件"), std::string::npos);
  // The web page is turned down before anything is left on disk, not even a part file.
  EXPECT_TRUE(std::filesystem::is_empty(out_.path()));

  TempDir other;
  // Only the search host is moved, to a port where nothing is expected to listen; the loopback
  // server itself is up.
  Platform unreachable(media_->Url("/a/song.mp3"), media_->Url("/cover.png"),
                       other, {{"hosts", "kugou_search", "127.0.0.1:1"}});
  CliRun down = Get(unreachable, {"-o", out_.path()});
  EXPECT_EQ(down.exitCode, 3) << down.err;

  // A refusal (HTTP 403 from the search) is exit status 3 as well.
  TempDir third;
  // The 403 route shares its path with the usual search answer and wins by coming first.
  Platform refusing(media_->Url("/a/song.mp3"), media_->Url("/cover.png"),
                    third, {},
                    json::array({{{"path", "/api/v3/search/song"},
                                  {"status", 403},
                                  {"reason", "Forbidden"},
                                  {"body", "forbidden"}}}));
  CliRun refused = Get(refusing, {"-o", out_.path()});
  EXPECT_EQ(refused.exitCode, 3) << refused.err;

  // Command lines that have to end with status 2: no keyword, an unknown quality, platform or
  // option, one option given under both of its names, and `--quality` on `search`, which does not
  // take it. They run without a configuration of their own.
  struct Usage {
    std::vector<std::string> args;
  } usages[] = {
      {{"get"}},
      {{"get", "--quality", "999", "x"}},
      {{"get", "--platform", "99", "x"}},
      {{"get", "--bogus", "x"}},
      {{"get", "-o", "/a", "--output", "/b", "x"}},
      {{"search", "--quality", "lossless", "x"}},
  };
  for (const Usage& usage : usages) {
    EXPECT_EQ(RunCliBinary(usage.args).exitCode, 2) << usage.args[1];
  }
}

TEST_F(GetCommandTest, TheTagGoesAheadOfTheAudioAcrossAResume) {
  // The served file's own tag is replaced by ours as the bytes arrive; the
  // part carries how much it replaced, so the resume asks for the right
  // byte.
  Platform platform(media_->Url("/tagged-drop.mp3"), media_->Url("/cover.png"),
                    dir_);
  std::string target = out_.path() + "/t.mp3";
  std::string served = ::ambertide::testing::ReadFileBytes(served_tagged_);
  // Where the audio starts in the served file. The assertion after it makes sure there is an old
  // tag to replace; without one the test would show nothing.
  size_t served_tag = Id3v2TagSize(served);
  ASSERT_GT(served_tag, 0u);
  CliRun first = Get(platform, {"--output", target});
  EXPECT_EQ(first.exitCode, 1);
  std::optional<Mp3Head> head = ReadMp3Head(target + ".part");
  ASSERT_TRUE(head.has_value());
  // The marker is the old tag's size in decimal. Our tag differs in size, so the part's length is
  // not the offset to ask for. With an old tag of 5000 bytes, ours of 6000 and a part of 20000,
  // the next byte is 20000 - 6000 + 5000 = 19000 in the served file.
  EXPECT_EQ(head->marker, std::to_string(served_tag));
  CliRun second = Get(platform, {"--output", target});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  // The media server is shared by the suite, so its log may hold other tests' requests. Hence the
  // lower bound, and the look at the latest one alone: a range in it shows that the second run
  // resumed.
  auto requests = media_->Requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_NE(requests.back()["range"], "");

  std::string saved = ::ambertide::testing::ReadFileBytes(target);
  size_t ours = Id3v2TagSize(saved);
  // The finished tag is as long as the one in the part, so the audio keeps its offset when the
  // marker is taken out.
  EXPECT_EQ(ours, head->size);
  // Past the two tags the files have to be identical. `EXPECT_TRUE` on the comparison keeps a
  // mismatch from printing both files' bytes.
  EXPECT_TRUE(saved.substr(ours) == served.substr(served_tag));
  EXPECT_FALSE(ReadMp3Head(target).has_value());  // the marker is gone
  TagLib::MPEG::File file(target.c_str());
  ASSERT_NE(file.ID3v2Tag(), nullptr);
  EXPECT_EQ(file.ID3v2Tag()->title().to8Bit(true), "一半");
  EXPECT_EQ(file.ID3v2Tag()->frameListMap()["PRIV"].size(), 0u);
  EXPECT_EQ(file.ID3v2Tag()->frameListMap()["APIC"].size(), 1u);
  EXPECT_GE(file.firstFrameOffset(), static_cast<long>(ours));
  // The second reader agrees.
  if (std::system("/usr/bin/python3 -c 'import mutagen' 2>/dev/null") == 0) {
    std::string check =
        "/usr/bin/python3 -c \"import sys, mutagen.mp3; f = "
        "mutagen.mp3.MP3(sys.argv[1]); assert f.tags.version == (2, 4, 0); "
        "assert f.tags['TIT2'].text == ['一半']; "
        "assert f.tags['TPE1'].text == ['薛之谦', '毛不易']; "
        "assert not f.tags.getall('PRIV'); assert f.info.length > 2\" '" +
        target + "'";
    EXPECT_EQ(std::system(check.c_str()), 0);
  }
}

TEST_F(GetCommandTest, CtrlCLeavesThePart) {
  Platform platform(media_->Url("/stall.mp3"), media_->Url("/cover.png"), dir_);
  std::string target = out_.path() + "/s.mp3";
  // `timeout` sends SIGINT after two seconds, by when the download hangs on the stalled route.
  // `--preserve-status` hands back the command's own status instead of the 124 that `timeout`
  // reports by default.
  std::string command =
      "AMBERTIDE_CONFIG='" + platform.config +
      "' timeout --preserve-status -s INT 2 '" AMBERTIDE_CLI_PATH
      "' get --platform 5 --no-tags --output '" +
      target + "' 一半 2>'" + out_.path() + "/err' >/dev/null";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  // SIGINT is 2, so the status is 130, the shell's convention for a command ended by that signal.
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT)
      << ::ambertide::testing::ReadFileBytes(out_.path() + "/err");
  // The bytes that came before the stall are all on disk. `--no-tags` keeps the count exact, since
  // no tag is written ahead of them.
  EXPECT_EQ(std::filesystem::file_size(target + ".part"), 1000u);
  EXPECT_FALSE(std::filesystem::exists(target));
  std::string err = ::ambertide::testing::ReadFileBytes(out_.path() + "/err");
  EXPECT_NE(err.find("已中断，" + target + ".part 保留"), std::string::npos)
      << err;
}

TEST_F(GetCommandTest, TheMediaComesThroughTheProxySetting) {
  // The media host does not resolve; only the proxy (the loopback server,
  // routing by path and host) knows it.
  json media_route = {
      {"path", "/proxied.mp3"},
      {"host", "files.ambertide.invalid"},
      {"headers", json::array({json::array({"Content-Type", "audio/mpeg"})})},
      {"body_file", mp3_}};
  // The last argument adds the proxy row to the configuration, and the media route goes in as a
  // first route on the same server.
  Platform platform("http://files.ambertide.invalid/proxied.mp3",
                    media_->Url("/cover.png"), dir_, {},
                    json::array({media_route}), true);
  std::string target = out_.path() + "/p.mp3";
  CliRun run = Get(platform, {"--output", target, "--no-tags"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(FileSha256(target), FileSha256(mp3_));
  auto requests =
      ::ambertide::testing::RequestsTo(platform.server, "/proxied.mp3");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].contains("via_proxy"));
}

TEST_F(GetCommandTest, ProgressOnATerminal) {
  if (std::system("command -v script >/dev/null") != 0) {
    GTEST_SKIP() << "missing script (util-linux)";
  }
  Platform platform(media_->Url("/a/song.mp3"), media_->Url("/cover.png"),
                    dir_);
  // `script` runs the command on a pseudo-terminal and, with `-e`, returns its exit status. The
  // inner redirect drops stdout, so what is captured is the stderr that the command believes goes
  // to a terminal.
  std::string command = "AMBERTIDE_CONFIG='" + platform.config +
                        "' script -qec \"'" AMBERTIDE_CLI_PATH
                        "' get --platform 5 --no-tags -o '" +
                        out_.path() + "' 一半 >/dev/null\" /dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  size_t n;
  // Reads to the end before `pclose`, so the child cannot block on a full pipe while it is being
  // waited for.
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    output.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0) << output;
  // The progress line is redrawn in place, and a final line follows.
  EXPECT_NE(output.find("已保存 "), std::string::npos) << output;
  EXPECT_NE(output.find("%  "), std::string::npos) << output;
  // This escape clears to the end of the line, so a shorter progress text leaves nothing of a
  // longer one behind.
  EXPECT_NE(output.find("\x1b[K"), std::string::npos) << output;
  // Redrawing in place uses no newline, so the single one belongs to the final line.
  size_t lines = std::count(output.begin(), output.end(), '\n');
  EXPECT_EQ(lines, 1u) << output;
}

}  // namespace
}  // namespace ambertide
