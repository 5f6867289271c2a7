#pragma once
// An open serial port with its background reader. The reader waits up to a given time per
// round for input and hands every chunk to a callback on its own thread; the callback posts it
// on to the user-interface thread. Closing never blocks the caller: the reader notices the
// request within one round, closes the port itself and then reports that it has finished.
#include "services/scale_service/serial_backend.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class SerialLink {
 public:
  // Set once the port is closed; a new connect waits for it before it opens ports again, so
  // that a reader on its way out cannot take the first bytes meant for the new one.
  class ClosedLatch {
   public:
    void set();
    bool waitFor(std::chrono::milliseconds limit);

   private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool closed_ = false;
  };

  using ChunkCallback = std::function<void(const QByteArray&)>;
  // Called once when the reader stops by itself: true for a read error, false for the end of
  // the data. Not called when the stop was requested.
  using EndCallback = std::function<void(bool failed)>;
  // Called last on the reader thread, after the port is closed, in every case.
  using FinishedCallback = std::function<void()>;

  SerialLink(std::shared_ptr<SerialBackend> backend, int waitMs);
  ~SerialLink();  // requests a stop and joins the reader
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  void start(ChunkCallback onChunk, EndCallback onEnd, FinishedCallback onFinished);
  // Any thread; false when the port is closed or the bytes could not be queued.
  bool write(const QByteArray& bytes);
  // Any thread; returns at once.
  void requestStop();
  // Waits for the reader thread; call after its finished callback has run, or when shutting down.
  void join();
  std::shared_ptr<ClosedLatch> closedLatch() const { return closed_latch_; }

 private:
  void run(ChunkCallback onChunk, EndCallback onEnd, FinishedCallback onFinished);

  std::shared_ptr<SerialBackend> backend_;
  const int waitMs_;
  std::mutex writeMutex_;  // guards backend_ writes against the close on the reader thread
  bool closed_ = false;
  std::atomic<bool> stop_{false};
  std::shared_ptr<ClosedLatch> closed_latch_ = std::make_shared<ClosedLatch>();
  std::thread reader_;
};
