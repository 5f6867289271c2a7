#include "uScaleDllExport.h"

#include <atomic>
#include <mutex>

#include "uConfig.h"
#include "uCreateFont.h"
#include "uKvUdpServer.h"

namespace kvs {

namespace {

// Objects that live from load to unload. Unloading frees the link without a disconnect
// request, as the host has gone.
struct LibraryObjects {
  std::mutex linkMutex;
  std::shared_ptr<TKVScaleComm> ScaleCommObj;
  std::atomic<bool> busy{false};

  ~LibraryObjects() {
    std::shared_ptr<TKVScaleComm> old;
    {
      std::lock_guard lock(linkMutex);
      old.swap(ScaleCommObj);
    }
  }
};

LibraryObjects g;

}  // namespace

std::shared_ptr<TKVScaleComm> CurrentLink() {
  std::lock_guard lock(g.linkMutex);
  return g.ScaleCommObj;
}

void SetLink(std::shared_ptr<TKVScaleComm> link) {
  std::shared_ptr<TKVScaleComm> old;
  {
    std::lock_guard lock(g.linkMutex);
    old = std::exchange(g.ScaleCommObj, std::move(link));
  }
}

void FreeLink() {
  std::shared_ptr<TKVScaleComm> old;
  {
    std::lock_guard lock(g.linkMutex);
    old.swap(g.ScaleCommObj);
  }
  // `old` goes last: the variable is already clear when the object is freed.
}

TransferGuard::TransferGuard() {
  bool expected = false;
  _held = g.busy.compare_exchange_strong(expected, true);
}

TransferGuard::~TransferGuard() {
  if (_held) g.busy.store(false);
}

bool TransferRunning() { return g.busy.load(); }

void UnloadLibrary() {
  FreeLink();
  StopWeightListener();
  FreeConfig();
  ResetWeightTables();
  ClearHzCodeTable();
}

}  // namespace kvs
