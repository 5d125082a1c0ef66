#include "support/media_server.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/loopback_server.h"

extern char** environ;

namespace ambertide::testing {
namespace {

std::string Script(const char* name) {
  return std::string(AMBERTIDE_TEST_DIR) + "/support/" + name;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

MediaServer::MediaServer(const nlohmann::json& routes) {
  SpawnedServer server = SpawnScriptServer(Script("media_server.py"), routes, {});
  dir_ = server.dir;
  pid_ = server.pid;
  stdin_fd_ = server.stdinFd;
  port_ = server.info["port"].get<int>();
}

MediaServer::~MediaServer() { StopScriptServer({dir_, pid_, stdin_fd_, {}}); }

std::string MediaServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<nlohmann::json> MediaServer::Requests() const {
  std::vector<nlohmann::json> requests;
  std::ifstream log(dir_ + "/log.jsonl");
  std::string line;
  while (std::getline(log, line)) {
    auto entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_discarded()) requests.push_back(entry);
  }
  return requests;
}

std::string MakeMedia(const std::string& kind, const std::string& path,
                      double seconds) {
  std::string command = "python3 " + Quote(Script("make_media.py")) + " " +
                        kind + " " + Quote(path) + " " +
                        std::to_string(seconds) + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "cannot run make_media.py";
  std::string output;
  char buffer[256];
  while (fgets(buffer, sizeof(buffer), pipe) != nullptr) output += buffer;
  int status = pclose(pipe);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (output.empty()) output = "make_media.py failed";
  return output;
}

std::string FileSha256(const std::string& path) {
  FILE* pipe = popen(("sha256sum " + Quote(path)).c_str(), "r");
  if (pipe == nullptr) return "";
  char buffer[128] = {};
  std::string line = fgets(buffer, sizeof(buffer), pipe) ? buffer : "";
  pclose(pipe);
  return line.substr(0, line.find(' '));
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace ambertide::testing
