// The export frame: the objects that live from load to unload, the one busy guard of the link,
// and the wrappers that every export runs in (no exception ever leaves an export).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "ScaleComm.h"
#include "kvslabelscale.h"

namespace kvs {

// ---- ScaleCommObj ----
// The link object, or none. The variable is cleared before the object is freed, and a caller
// holding the returned pointer keeps the object alive (kvscaleSetTransBreak from another thread
// can never reach a freed link).
std::shared_ptr<TKVScaleComm> CurrentLink();
void SetLink(std::shared_ptr<TKVScaleComm> link);
void FreeLink();

// ---- the busy guard ----
// Held by every export that drives the link, for the whole call (callbacks included), so that
// a second transfer, a connect, a disconnect or a firmware upgrade can never start while one
// runs, whatever the transport and whichever thread calls.
class TransferGuard {
 public:
  TransferGuard();
  ~TransferGuard();
  TransferGuard(const TransferGuard&) = delete;
  TransferGuard& operator=(const TransferGuard&) = delete;
  explicit operator bool() const { return _held; }

 private:
  bool _held;
};

// True while an export holds the guard.
bool TransferRunning();

// ---- connecting (kvscaleConnect, and the firmware upgrade's own connects) ----

// The network port of every scale.
inline constexpr int kScalePort = 5001;
// The link a connect works on: the library's link, created when there is none. An abort or a
// break asked for before the connect is forgotten.
std::shared_ptr<TKVScaleComm> LinkForConnect();
// The connect request with the handshake settings in force: true when the scale accepted it.
bool ConnectRequest(TKVScaleComm& link);
// Sets the link up for `address` and `mode` (0 UDP, 1 TCP, else a serial speed), opens its
// transport and sends the connect request. Errors raised by the transport pass to the caller.
bool OpenAndConnect(TKVScaleComm& link, const std::string& address, int32_t mode,
                    int32_t* connected);

// Frees everything that lives from load to unload (the link without a disconnect request, the
// weight listener, the settings). Runs at unload; tests call it to start from a freshly loaded library.
void UnloadLibrary();

// Runs fn() with every exception turned into `onError`.
template <class Fn>
auto Guarded(auto onError, Fn&& fn) noexcept -> decltype(onError) {
  try {
    return std::forward<Fn>(fn)();
  } catch (...) {
    return onError;
  }
}

// A break belongs to the export it stopped: whatever the export did with it (some loops clear
// it, some leave it set), it is gone once that export returns, so the next one runs normally.
class BreakScope {
 public:
  explicit BreakScope(TKVScaleComm& link) : _link(link) {}
  ~BreakScope() { _link.SetIsBreak(false); }
  BreakScope(const BreakScope&) = delete;
  BreakScope& operator=(const BreakScope&) = delete;

 private:
  TKVScaleComm& _link;
};

// The frame of an export that needs the connected scale: -1 when another transfer runs or when
// there is no link (host buffers untouched), else fn(link). An abort requested before this
// call was aimed at an earlier transfer and is forgotten; a break requested before it stops it
// before it sends anything.
template <class Fn>
int32_t LinkExport(Fn&& fn) noexcept {
  return Guarded(int32_t{-1}, [&]() -> int32_t {
    TransferGuard guard;
    if (!guard) return -1;
    const auto link = CurrentLink();
    if (!link) return -1;
    link->ClearAbort();
    BreakScope scope(*link);
    return static_cast<int32_t>(fn(*link));
  });
}

// The same for the exports that return a Boolean (false when busy, not connected or failed).
template <class Fn>
KVS_BOOL LinkExportBool(Fn&& fn) noexcept {
  return Guarded(KVS_BOOL{0}, [&]() -> KVS_BOOL {
    TransferGuard guard;
    if (!guard) return 0;
    const auto link = CurrentLink();
    if (!link) return 0;
    link->ClearAbort();
    BreakScope scope(*link);
    return fn(*link) ? 1 : 0;
  });
}

}  // namespace kvs
