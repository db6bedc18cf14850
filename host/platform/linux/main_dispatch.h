#pragma once

// Carries closures to the GLib main thread in the order they were requested, from any thread.

#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "result.h"

namespace vl::platform::linux_gtk {

class MainDispatcher {
 public:
  // Must be constructed on the thread that runs the GLib main loop.
  MainDispatcher();
  ~MainDispatcher();
  MainDispatcher(const MainDispatcher&) = delete;
  MainDispatcher& operator=(const MainDispatcher&) = delete;

  bool onMainThread() const { return std::this_thread::get_id() == mainThread_; }

  // Queues a closure; it runs on the main thread after every closure queued before it. Dropped once
  // the dispatcher has stopped.
  void post(std::function<void()> closure);

  // Runs `fn` on the main thread and returns its result. On the main thread it runs at once, after
  // the closures already queued; from another thread the caller waits.
  template <class T>
  Result<T> call(std::function<Result<T>()> fn) {
    if (onMainThread()) {
      drain();
      return fn();
    }
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto future = promise->get_future();
    post([promise, fn = std::move(fn)] { promise->set_value(fn()); });
    try {
      return future.get();
    } catch (const std::future_error&) {
      return fail("the application has ended");
    }
  }

  // Called when the main loop has ended: queued closures are dropped (waiting callers get an error)
  // and later ones are refused.
  void stop();

 private:
  static int drainSource(void* self);
  void drain();

  std::thread::id mainThread_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  unsigned sourceId_ = 0;
  bool stopped_ = false;
};

}  // namespace vl::platform::linux_gtk
