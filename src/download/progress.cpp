/*
 * Formats sizes and durations and joins them into a progress line, with the meter keeping the
 * start time, resumed bytes and last drawing time.
 */
#include "download/progress.h"

#include <cmath>
#include <cstdio>

namespace ambertide {

std::string ByteSizeText(int64_t bytes) {
  char text[32];
  if (bytes < 1024) {
    std::snprintf(text, sizeof(text), "%lld B", static_cast<long long>(bytes));
  } else if (bytes < (int64_t{1} << 20)) {
    std::snprintf(text, sizeof(text), "%.1f KiB", bytes / 1024.0);
  } else if (bytes < (int64_t{1} << 30)) {
    std::snprintf(text, sizeof(text), "%.1f MiB", bytes / 1048576.0);
  } else {
    std::snprintf(text, sizeof(text), "%.2f GiB", bytes / 1073741824.0);
  }
  return text;
}

std::string DurationText(double seconds) {
  // The negated test also catches NaN. Such values and longer times become 359999 seconds, shown
  // as 99:59:59.
  if (!(seconds >= 0) || seconds > 359999) seconds = 359999;
  long long s = std::llround(seconds);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof(text), "%lld:%02lld:%02lld", s / 3600,
                  (s / 60) % 60, s % 60);
  } else {
    std::snprintf(text, sizeof(text), "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

ProgressMeter::ProgressMeter(double start, int64_t resumedFrom)
    : start_(start), resumed_from_(resumedFrom) {}

std::string ProgressMeter::Update(double now, int64_t received, int64_t total) {
  // The initial -1 lets the first update through at once.
  if (last_drawn_ >= 0 && now - last_drawn_ < 0.1) return std::string();
  last_drawn_ = now;
  return Line(now, received, total);
}

std::string ProgressMeter::Line(double now, int64_t received,
                                int64_t total) const {
  double elapsed = now - start_;
  // Resumed bytes are left out: 3000 received, 1000 of them resumed, in 2 seconds is 1000 B/s.
  double speed = elapsed > 0 ? (received - resumed_from_) / elapsed : 0;
  std::string line = ByteSizeText(received);
  if (total > 0) {
    // Integer division rounds down, so 999 of 1000 bytes shows 99%.
    int percent = static_cast<int>(received * 100 / total);
    line += " / " + ByteSizeText(total) + "  " + std::to_string(percent) + "%";
  }
  line += "  " + ByteSizeText(static_cast<int64_t>(speed)) + "/s";
  // A zero speed would make the division meaningless, so no time is shown.
  if (total > 0 && speed > 0 && received <= total) {
    line += "  剩余 " + DurationText((total - received) / speed);
  }
  return line;
}

}  // namespace ambertide
