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
  std::string pattern =
      (std::filesystem::temp_directory_path() / "ambertide-media-XXXXXX")
          .string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory");
  }
  dir_ = pattern;
  std::ofstream(dir_ + "/routes.json") << routes.dump();
  std::ofstream(dir_ + "/log.jsonl");
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  std::string script = Script("media_server.py");
  std::string routes_arg = dir_ + "/routes.json";
  std::string log_arg = dir_ + "/log.jsonl";
  std::vector<char*> argv = {const_cast<char*>("python3"),
                             script.data(),
                             const_cast<char*>("--routes"),
                             routes_arg.data(),
                             const_cast<char*>("--log"),
                             log_arg.data(),
                             nullptr};
  pid_t pid = 0;
  int rc =
      posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (rc != 0) throw std::runtime_error("cannot start python3");
  pid_ = pid;
  stdin_fd_ = in_pipe[1];
  std::string line;
  char c;
  while (read(out_pipe[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out_pipe[0]);
  auto info = nlohmann::json::parse(line, nullptr, false);
  if (info.is_discarded() || !info.contains("port")) {
    throw std::runtime_error("the media server did not start: " + line);
  }
  port_ = info["port"].get<int>();
}

MediaServer::~MediaServer() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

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
