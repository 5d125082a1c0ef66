#include "support/loopback_server.h"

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

std::string CertDir() {
  // Shared by every test process: the CA is made once.
  return (std::filesystem::temp_directory_path() / "ambertide-test-ca")
      .string();
}

}  // namespace

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "ambertide-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name,
                           const std::string& content) const {
  std::string file = path_ + "/" + name;
  std::ofstream(file, std::ios::binary) << content;
  return file;
}

SpawnedServer SpawnScriptServer(const std::string& script,
                                const nlohmann::json& routes,
                                const std::vector<std::string>& args) {
  SpawnedServer server;
  std::string pattern =
      (std::filesystem::temp_directory_path() / "ambertide-srv-XXXXXX")
          .string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory");
  }
  server.dir = pattern;
  std::ofstream(server.dir + "/routes.json") << routes.dump();
  std::ofstream(server.dir + "/log.jsonl");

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
  std::vector<std::string> words = {"python3", script,
                                    "--routes", server.dir + "/routes.json",
                                    "--log", server.dir + "/log.jsonl"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc =
      posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (rc != 0) throw std::runtime_error("cannot start python3");
  server.pid = pid;
  server.stdinFd = in_pipe[1];
  std::string line;
  char c;
  while (read(out_pipe[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out_pipe[0]);
  server.info = nlohmann::json::parse(line, nullptr, false);
  if (server.info.is_discarded() || !server.info.contains("port")) {
    StopScriptServer(server);
    throw std::runtime_error(script + " did not start: " + line);
  }
  return server;
}

void StopScriptServer(const SpawnedServer& server) {
  if (server.stdinFd >= 0) close(server.stdinFd);
  if (server.pid > 0) {
    kill(server.pid, SIGTERM);
    int status = 0;
    waitpid(server.pid, &status, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(server.dir, ignored);
}

LoopbackServer::LoopbackServer(const nlohmann::json& routes) {
  SpawnedServer server = SpawnScriptServer(
      std::string(AMBERTIDE_TEST_DIR) + "/support/loopback_server.py", routes,
      {"--cert-dir", CertDir(), "--base-dir", AMBERTIDE_TEST_DIR});
  dir_ = server.dir;
  pid_ = server.pid;
  stdin_fd_ = server.stdinFd;
  port_ = server.info["port"].get<int>();
  ca_ = server.info["ca"].get<std::string>();
}

LoopbackServer::~LoopbackServer() {
  StopScriptServer({dir_, pid_, stdin_fd_, {}});
}

std::string LoopbackServer::host() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::string LoopbackServer::Url(const std::string& path, bool tls) const {
  return std::string(tls ? "https://" : "http://") + host() + path;
}

std::vector<nlohmann::json> LoopbackServer::Requests() const {
  std::vector<nlohmann::json> requests;
  std::ifstream log(dir_ + "/log.jsonl");
  std::string line;
  while (std::getline(log, line)) {
    auto entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_discarded()) requests.push_back(entry);
  }
  return requests;
}

nlohmann::json BodyRoute(const std::string& path, const std::string& body) {
  return {{"path", path}, {"body", body}};
}

nlohmann::json FixtureRoute(const std::string& path,
                            const std::string& fixture) {
  return {{"path", path}, {"body_file", "fixtures/" + fixture}};
}

std::vector<nlohmann::json> RequestsTo(const LoopbackServer& server,
                                       const std::string& path) {
  std::vector<nlohmann::json> found;
  for (const nlohmann::json& r : server.Requests()) {
    if (r["path"] == path) found.push_back(r);
  }
  return found;
}

std::string RequestHeader(const nlohmann::json& request,
                          const std::string& name) {
  for (const auto& pair : request["headers"]) {
    std::string key = pair[0].get<std::string>();
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      return pair[1].get<std::string>();
    }
  }
  return "";
}

}  // namespace ambertide::testing
