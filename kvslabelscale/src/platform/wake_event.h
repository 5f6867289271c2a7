// A wake-up that another thread sends so that a wait on this thread ends at once: the way a
// break or abort reaches a link that waits for a reply. The waits themselves live here too,
// since what a wait can watch (a socket, a serial port, the wake-up) differs per system.
#pragma once

#include "platform/net.h"

namespace kvs::platform {

class SerialPort;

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
  NativeSocket Native() const;

 private:
  // Linux: the two ends of a pipe. Windows: a loopback datagram socket that sends to itself.
  NativeSocket _in = kNoSocket;
  NativeSocket _out = kNoSocket;
};

// What a wait watches besides the wake event: a socket, a serial port, or nothing.
struct Waitable {
  NativeSocket socket = kNoSocket;
  const SerialPort* serial = nullptr;
};

enum class Waited { Ready, Woken, TimeOut, Failed };

// Waits at most timeoutMs (>= 0) until the target can be read (or, with forWrite, written:
// a connect in progress has ended), or the wake event was signalled.
Waited WaitReady(const WakeEvent& wake, const Waitable& target, bool forWrite, int timeoutMs);

}  // namespace kvs::platform
