// The one-line download progress of the command line: bytes, total,
// percentage, speed and time left, redrawn at most ten times a second.
#ifndef AMBERTIDE_DOWNLOAD_PROGRESS_H_
#define AMBERTIDE_DOWNLOAD_PROGRESS_H_

#include <cstdint>
#include <string>

namespace ambertide {

// "512 B", "3.4 KiB", "12.0 MiB", "1.50 GiB".
std::string ByteSizeText(int64_t bytes);
// "0:05", "12:34", "1:02:03".
std::string DurationText(double seconds);

class ProgressMeter {
 public:
  // `start` and every later time are seconds on one steady clock;
  // `resumedFrom` bytes were in the file before this run.
  ProgressMeter(double start, int64_t resumedFrom = 0);

  // The line to draw for this update ("" when the last one was drawn less
  // than a tenth of a second ago).
  std::string Update(double now, int64_t received, int64_t total);
  // "12.0 MiB / 45.6 MiB  26%  3.4 MiB/s  剩余 0:10" (no total: bytes and
  // speed only).
  std::string Line(double now, int64_t received, int64_t total) const;
  double Elapsed(double now) const { return now - start_; }

 private:
  double start_;
  int64_t resumed_from_;
  double last_drawn_ = -1;
};

}  // namespace ambertide

#endif  // AMBERTIDE_DOWNLOAD_PROGRESS_H_
