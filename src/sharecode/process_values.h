// Process-wide values that shape every result text. They are set once at
// start (by the window or the command line) before the first lookup runs.
#ifndef AMBERTIDE_SHARECODE_PROCESS_VALUES_H_
#define AMBERTIDE_SHARECODE_PROCESS_VALUES_H_

#include <string>
#include <string_view>

namespace ambertide {

// 1, 3: XML card; 2: CQ code; 4: the comma-separated field list the window
// reads; 5: XML card with named entities. Default 4.
int OutputMode();
void SetOutputMode(int mode);
// While alive, OutputMode() gives `mode` on the calling thread only (the
// service answers requests in several modes at once).
class ThreadOutputMode {
 public:
  explicit ThreadOutputMode(int mode);
  ~ThreadOutputMode();
  ThreadOutputMode(const ThreadOutputMode&) = delete;
  ThreadOutputMode& operator=(const ThreadOutputMode&) = delete;

 private:
  int previous_;
};

// What a lookup returns when it finds nothing. Default
// "结果为空，请换个搜索词" (its comma is full-width, so it is one field).
std::string EmptyResultMessage();
void SetEmptyResultMessage(std::string_view message);

// The icon address written into the XML card's source element.
std::string CardIconUrl();
void SetCardIconUrl(std::string_view url);

// Puts all three values back to their defaults (for tests).
void ResetProcessValues();

}  // namespace ambertide

#endif  // AMBERTIDE_SHARECODE_PROCESS_VALUES_H_
