#include "main_dispatch.h"

#include <glib.h>

namespace vl::platform::linux_gtk {

MainDispatcher::MainDispatcher() : mainThread_(std::this_thread::get_id()) {}

MainDispatcher::~MainDispatcher() { stop(); }

void MainDispatcher::post(std::function<void()> closure) {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  queue_.push_back(std::move(closure));
  // One idle source drains the whole queue, so the order of requests is the order of execution
  // whatever GLib does with sources of equal priority.
  if (sourceId_ == 0)
    sourceId_ = g_idle_add_full(G_PRIORITY_DEFAULT, &MainDispatcher::drainSource, this, nullptr);
}

int MainDispatcher::drainSource(void* self) {
  auto* dispatcher = static_cast<MainDispatcher*>(self);
  {
    std::lock_guard lock(dispatcher->mutex_);
    dispatcher->sourceId_ = 0;
  }
  dispatcher->drain();
  return G_SOURCE_REMOVE;
}

void MainDispatcher::drain() {
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    next();
  }
}

void MainDispatcher::stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    dropped.swap(queue_);
    if (sourceId_ != 0) g_source_remove(sourceId_);
    sourceId_ = 0;
  }
  // Destroying the closures outside the lock breaks the promises of waiting callers.
}

}  // namespace vl::platform::linux_gtk
