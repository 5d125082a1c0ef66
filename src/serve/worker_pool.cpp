/*
 * Runs posted tasks on a fixed set of threads that share one queue under one mutex. TryPost adds a
 * task and wakes a worker, which takes tasks in order and runs them with the mutex released.
 * Shutdown closes the intake and waits for the rest; if its deadline passes first, the destructor
 * detaches the threads instead of joining them.
 */
#include "serve/worker_pool.h"

namespace ambertide {

WorkerPool::WorkerPool(int workers, size_t queueLimit)
    : queue_limit_(queueLimit) {
  if (workers < 1) workers = 1;
  threads_.reserve(workers);
  for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    // A lookup that outlived the shutdown's grace keeps its thread; the
    // process is about to end.
    if (abandoned_) {
      thread.detach();
    } else {
      thread.join();
    }
  }
}

bool WorkerPool::TryPost(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only waiting tasks count against the limit, not the running ones.
    if (stopping_ || queue_.size() >= queue_limit_) return false;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

bool WorkerPool::HasRoom() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !stopping_ && queue_.size() < queue_limit_;
}

bool WorkerPool::Shutdown(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  // The wait releases the mutex, which workers need to finish. Checking running_ matters because a
  // task being run has already left the queue.
  bool done = idle_.wait_until(lock, deadline,
                               [&] { return queue_.empty() && running_ == 0; });
  if (!done) abandoned_ = true;
  return done;
}

void WorkerPool::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    // Stopping alone ends no worker: queued tasks are drained first.
    if (queue_.empty()) {
      if (stopping_) return;
      continue;
    }
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    task();
    // Destroys what the task captured while the mutex is free and before running_ drops, so a
    // drained pool holds no captures.
    task = nullptr;
    lock.lock();
    --running_;
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
}

}  // namespace ambertide
