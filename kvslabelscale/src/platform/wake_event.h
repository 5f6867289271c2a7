// A pipe that another thread writes to so that a poll() on this thread wakes at once: the way a
// break or abort reaches a link that waits for a reply.
#pragma once

namespace kvs::platform {

class WakeEvent {
 public:
  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  // Safe from any thread; never blocks.
  void Signal();
  // Drops pending signals.
  void Clear();
  // The end to poll for POLLIN.
  int Fd() const { return _fds[0]; }

 private:
  int _fds[2] = {-1, -1};
};

}  // namespace kvs::platform
