#include "lookups/lookup_context.h"

#include <utility>

namespace ambertide {
namespace {

std::string FailureLine(const RequestRecord& r) {
  if (!r.failure.empty()) return r.host + ": " + r.failure;
  return r.host + ": HTTP " + std::to_string(r.httpStatus);
}

}  // namespace

std::string_view LookupStatusName(LookupStatus status) {
  switch (status) {
    case LookupStatus::kHit:
      return "hit";
    case LookupStatus::kNoHit:
      return "no_hit";
    case LookupStatus::kRefused:
      return "refused";
    case LookupStatus::kUnreachable:
      return "unreachable";
    case LookupStatus::kClosed:
      return "closed";
  }
  return "no_hit";
}

bool IsHit(const SongInfo& song) {
  return !song.title.empty() &&
         (!song.pageUrl.empty() || !song.audioUrl.empty());
}

LookupContext::LookupContext(LookupOptions options)
    : options_(std::move(options)) {}

void LookupContext::RecordRequest(RequestRecord record) {
  if (options_.onRequest) options_.onRequest(record);
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(std::move(record));
}

void LookupContext::Refuse(std::string_view host, std::string_view reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  refusals_.push_back({std::string(host), std::string(reason)});
}

void LookupContext::AddHit(Hit hit) {
  std::lock_guard<std::mutex> lock(mutex_);
  hits_.push_back(std::move(hit));
}

void LookupContext::MarkClosed() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
}

LookupStatus LookupContext::Status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return LookupStatus::kClosed;
  if (!hits_.empty()) return LookupStatus::kHit;
  if (!refusals_.empty()) return LookupStatus::kRefused;
  bool unreachable = false;
  for (const RequestRecord& r : requests_) {
    if (r.failure.empty() && r.httpStatus >= 400) return LookupStatus::kRefused;
    if (!r.failure.empty()) unreachable = true;
  }
  return unreachable ? LookupStatus::kUnreachable : LookupStatus::kNoHit;
}

std::string LookupContext::Reason() const {
  LookupStatus status = Status();
  std::lock_guard<std::mutex> lock(mutex_);
  switch (status) {
    case LookupStatus::kClosed:
      return "closed for good";
    case LookupStatus::kHit:
      return hits_.front().note;
    case LookupStatus::kNoHit:
      return std::string();
    case LookupStatus::kRefused:
      if (!refusals_.empty()) {
        return refusals_.front().host + ": " + refusals_.front().reason;
      }
      for (const RequestRecord& r : requests_) {
        if (r.failure.empty() && r.httpStatus >= 400) return FailureLine(r);
      }
      return std::string();
    case LookupStatus::kUnreachable:
      for (const RequestRecord& r : requests_) {
        if (!r.failure.empty()) return FailureLine(r);
      }
      return std::string();
  }
  return std::string();
}

std::string LookupContext::ReasonHost() const {
  LookupStatus status = Status();
  std::lock_guard<std::mutex> lock(mutex_);
  if (status == LookupStatus::kRefused) {
    if (!refusals_.empty()) return refusals_.front().host;
    for (const RequestRecord& r : requests_) {
      if (r.failure.empty() && r.httpStatus >= 400) return r.host;
    }
  }
  if (status == LookupStatus::kUnreachable) {
    for (const RequestRecord& r : requests_) {
      if (!r.failure.empty()) return r.host;
    }
  }
  return std::string();
}

std::vector<Hit> LookupContext::Hits() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hits_;
}

std::vector<RequestRecord> LookupContext::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::pair<std::string, std::string>> LookupContext::Refusals()
    const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::pair<std::string, std::string>> refusals;
  for (const Refusal& r : refusals_) refusals.emplace_back(r.host, r.reason);
  return refusals;
}

}  // namespace ambertide
