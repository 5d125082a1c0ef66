// A fixed number of threads that run lookups, with a bounded queue in front.
#ifndef AMBERTIDE_SERVE_WORKER_POOL_H_
#define AMBERTIDE_SERVE_WORKER_POOL_H_

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ambertide {

class WorkerPool {
 public:
  WorkerPool(int workers, size_t queueLimit);
  // Waits for the threads unless Shutdown() gave up on them.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `task`; false (and nothing queued) when `queueLimit` tasks are
  // already waiting or the pool is shutting down.
  bool TryPost(std::function<void()> task);
  // False when a task posted now would be refused.
  bool HasRoom() const;

  // Refuses new tasks and waits until the queued and running ones are done,
  // at most until `deadline`; true when they all finished.
  bool Shutdown(std::chrono::steady_clock::time_point deadline);

 private:
  void Run();

  size_t queue_limit_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  size_t running_ = 0;
  bool stopping_ = false;
  bool abandoned_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace ambertide

#endif  // AMBERTIDE_SERVE_WORKER_POOL_H_
