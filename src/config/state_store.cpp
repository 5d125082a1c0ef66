/*
 * Keeps key=value entries in a sectioned text file, reading the whole file into lines and
 * rewriting all of it for an addition. FindKey locates an entry and at the same time the place
 * where a new one belongs, so one pass serves both reading and adding. A mutex orders the threads
 * of this process, and a lock file orders the processes that add values. Plain reads take no file
 * lock and rely on the file being replaced in one step.
 */
#include "config/state_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "config/settings.h"
#include "text/text.h"

namespace ambertide {
namespace {

std::mutex store_mutex;

// A file that cannot be opened gives no lines, just as an empty one does.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The index of the line holding `key` in `section`, or -1; `sectionEnd`
// gets the index after the section's last line (-1 when it is absent).
int FindKey(const std::vector<std::string>& lines, std::string_view section,
            std::string_view key, int* sectionEnd) {
  bool inside = false;
  *sectionEnd = -1;
  // For section "a" and the lines "[a]", "x=1", "", "[b]", the end goes to 1, then 2, and the
  // blank line leaves it at 2. A new entry is then inserted right below "x=1", before the blank
  // line.
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = TrimWhitespace(lines[i]);
    if (!line.empty() && line.front() == '[') {
      inside = line == Concat({"[", section, "]"});
      if (inside) *sectionEnd = static_cast<int>(i) + 1;
      continue;
    }
    if (!inside) continue;
    if (!line.empty()) *sectionEnd = static_cast<int>(i) + 1;
    size_t equals = line.find('=');
    // The first match wins when a key is repeated, and spaces around "=" do not matter.
    if (equals != line.npos && TrimWhitespace(line.substr(0, equals)) == key) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Cuts at the first "=", so "k=a=b" gives "a=b". The line must contain one, which holds for a line
// FindKey returned.
std::string ValueOf(const std::string& line) {
  return TrimWhitespace(line.substr(line.find('=') + 1));
}

// Creates the file's folder (one level below an existing one, as the
// window's own store does).
void MakeParent(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == path.npos || slash == 0) return;
  std::string parent = path.substr(0, slash);
  size_t up = parent.rfind('/');
  // mkdir makes one level at a time, so for "/a/b/f" the folder "/a" has to come before "/a/b". A
  // folder that exists already just makes the call fail, which is ignored.
  if (up != parent.npos && up > 0) ::mkdir(parent.substr(0, up).c_str(), 0700);
  ::mkdir(parent.c_str(), 0700);
}

// Holds an exclusive lock on "<path>.lock" for the object's life.
class FileLock {
 public:
  // The lock sits on a file of its own because the state file is replaced by rename: a lock on the
  // state file would stay with the old one.
  explicit FileLock(const std::string& path)
      : fd_(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC,
                   0600)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice.
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

}  // namespace

std::string ResolveStatePath() {
  if (const char* env = std::getenv("AMBERTIDE_STATE"); env && *env) {
    return env;
  }
  return ConfigDirectory() + "/window.ini";
}

std::string ReadState(std::string_view section, std::string_view key) {
  std::lock_guard<std::mutex> lock(store_mutex);
  std::vector<std::string> lines = ReadLines(ResolveStatePath());
  int end = -1;
  int at = FindKey(lines, section, key, &end);
  return at < 0 ? std::string() : ValueOf(lines[at]);
}

std::string StateValueOrCreate(std::string_view section, std::string_view key,
                               const std::function<std::string()>& make) {
  std::lock_guard<std::mutex> lock(store_mutex);
  std::string path = ResolveStatePath();
  MakeParent(path);
  // Taken after MakeParent, since the lock file lies in that folder, and before the read, so a
  // process that had to wait sees the value the other one stored.
  FileLock file_lock(path);
  std::vector<std::string> lines = ReadLines(path);
  int end = -1;
  int at = FindKey(lines, section, key, &end);
  // An entry with an empty value counts as missing and is filled in place below.
  if (at >= 0 && !ValueOf(lines[at]).empty()) return ValueOf(lines[at]);

  // Runs with both locks held, so `make` must not call back into this store: the mutex is not
  // recursive.
  std::string value = make();
  std::string entry = std::string(key) + "=" + value;
  if (at >= 0) {
    lines[at] = entry;
  } else if (end >= 0) {
    lines.insert(lines.begin() + end, entry);
  } else {
    if (!lines.empty() && !TrimWhitespace(lines.back()).empty())
      lines.push_back("");
    lines.push_back(Concat({"[", section, "]"}));
    lines.push_back(entry);
  }
  // Written beside the file and renamed over it, so a reader never sees
  // half a file.
  std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
    // Flushing here brings out a write error, such as a full disk, before the rename, so the old
    // file stays as it was.
    if (!out.flush()) {
      std::remove(temp.c_str());
      return value;
    }
  }
  ::chmod(temp.c_str(), 0600);
  if (std::rename(temp.c_str(), path.c_str()) != 0) std::remove(temp.c_str());
  return value;
}

}  // namespace ambertide
