// TKvUdpServer: the listener for the weights that scales broadcast over UDP. It binds its port on
// every local address, receives on a thread of its own and hands each weight and PLU code to the
// host's callback on that thread, one call at a time. Only datagrams from this computer's own
// network segments are read. The library keeps at most one listener.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <cstdint>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "kvslabelscale.h"
#include "platform/net.h"
#include "platform/wake_event.h"

namespace kvs {

// The port that scales send their weights to.
inline constexpr uint16_t kWeightPort = 30329;

struct WeightDatagram {
  double weight = 0.0;  // kg
  int32_t lfcode = 0;
};

// One datagram read: the weight is the text between "KVW:" and the "kg" after it (0.0 when the
// datagram has no "KVW:"), the code the six characters after "L:". No value when the datagram
// carries no "L:", or when a weight or code text is not a number: such a datagram gives no
// callback. Numbers are read without regard to the locale.
std::optional<WeightDatagram> ParseWeightDatagram(std::string_view bytes);
// A decimal number with '.' as its mark, blanks around it allowed; false for anything else
// (also for infinities and NaN).
bool ReadWeightText(std::string_view text, double& out);

// An IPv4 network of this computer (host byte order), and those of the interfaces that are up,
// loopback included.
using platform::LocalNetwork;
using platform::LocalNetworks;
// True when `sender` (host byte order) lies on one of `networks`. Weights are broadcast on the
// shop's own network segment, and broadcasts never cross a router: a datagram from anywhere
// else is not a scale's.
bool FromLocalNetwork(uint32_t sender, const std::vector<LocalNetwork>& networks);

class TKvUdpServer {
 public:
  // Binds `port` and starts the listener thread; Active() tells whether the port was bound (the
  // thread runs only then). `wevcallback` may be null: datagrams are then read and dropped.
  TKvUdpServer(TWeightCallBackProc wevcallback, uint16_t port);
  // Closes the socket and waits until the listener thread has ended (a callback that runs is
  // let finish), unless the thread has already been told to end from inside its callback.
  ~TKvUdpServer();
  TKvUdpServer(const TKvUdpServer&) = delete;
  TKvUdpServer& operator=(const TKvUdpServer&) = delete;

  bool Active() const { return _socket.IsOpen() || _thread.joinable(); }
  bool OnListenerThread() const;
  // Called from inside the callback, on the listener thread: the socket closes at once (its
  // port is free for a new listener) and the thread ends once the callback returns.
  void StopFromCallback();
  // True once the thread has left its loop (nothing more will be called).
  bool Ended() const { return _ended.load(); }
  uint16_t Port() const { return _port; }

 private:
  void Run();
  void IdUDPServerUDPRead(const uint8_t* data, std::size_t n);

  bool SenderAccepted(uint32_t sender);

  platform::Socket _socket;
  uint16_t _port = 0;
  std::vector<LocalNetwork> _networks;
  std::chrono::steady_clock::time_point _networksRead{};
  platform::WakeEvent _wake;
  std::atomic<bool> _stop{false};
  std::atomic<bool> _ended{false};
  TWeightCallBackProc Fwevcallback = nullptr;
  std::thread _thread;
};

// ---- the library's one listener ----

// Stops a listener that runs, then starts one with `callback`: false (and no listener) when the
// port cannot be bound.
bool StartWeightListener(TWeightCallBackProc callback);
// Stops the listener, if any. From the listener's own callback the stop takes effect once the
// callback returns; from any other thread no callback is made after this returns.
void StopWeightListener();
// The port that new listeners bind (kWeightPort unless a test moves it).
void SetWeightListenerPort(uint16_t port);
uint16_t WeightListenerPort();

}  // namespace kvs
