// Starts tests/support/media_server.py (media files with or without Range,
// dropped connections, stalls, pages instead of audio) and makes the small
// media files it serves.
#ifndef AMBERTIDE_TESTS_SUPPORT_MEDIA_SERVER_H_
#define AMBERTIDE_TESTS_SUPPORT_MEDIA_SERVER_H_

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ambertide::testing {

class MediaServer {
 public:
  // `routes` as media_server.py describes them.
  explicit MediaServer(const nlohmann::json& routes);
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  std::string Url(const std::string& path) const;
  // Every request so far: {"path", "range"}, oldest first.
  std::vector<nlohmann::json> Requests() const;

 private:
  int port_ = 0;
  int pid_ = -1;
  int stdin_fd_ = -1;
  std::string dir_;
};

// Makes a media file of `kind` ("mp3", "flac", "ogg", "m4a") at `path`
// with tests/support/make_media.py. Returns "" when made, else why not
// (a missing tool starts with "missing").
std::string MakeMedia(const std::string& kind, const std::string& path,
                      double seconds = 1.0);

// The SHA-256 of a file's bytes, in hex.
std::string FileSha256(const std::string& path);
std::string ReadFileBytes(const std::string& path);

}  // namespace ambertide::testing

#endif  // AMBERTIDE_TESTS_SUPPORT_MEDIA_SERVER_H_
