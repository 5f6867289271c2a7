#pragma once
// An open serial port with its background reader. The reader waits up to a given time per
// round for input and hands every chunk to a callback on its own thread; the callback posts it
// on to the user-interface thread. Nothing here ever makes the caller wait for the reader:
// closing is a request that the reader carries out within one round, and the reader keeps the
// link alive for as long as it runs.
#include "services/scale_service/serial_backend.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <QObject>

// A one-shot event that other threads can wait for.
class Latch {
 public:
  void set();
  bool waitFor(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool set_ = false;
};

class SerialLink : public std::enable_shared_from_this<SerialLink> {
 public:
  using ChunkCallback = std::function<void(const QByteArray&)>;
  // Called once when the reader stops by itself: true for a read error, false for the end of
  // the data. Not called when the stop was requested.
  using EndCallback = std::function<void(bool failed)>;
  // Called on the reader thread after the port is closed, in every case.
  using FinishedCallback = std::function<void()>;

  static std::shared_ptr<SerialLink> create(std::shared_ptr<SerialBackend> backend, int waitMs);
  ~SerialLink();
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  void start(ChunkCallback onChunk, EndCallback onEnd, FinishedCallback onFinished);
  // Any thread; false when the port is closed or the bytes could not be queued.
  bool write(const QByteArray& bytes);
  // Any thread; returns at once.
  void requestStop();

  // Set once the port is closed. A new connect waits for it before it opens ports again, so
  // that a reader on its way out cannot take the first bytes meant for the next one.
  const std::shared_ptr<Latch>& closed() const { return closed_; }
  // Set after the last callback has returned; the callbacks' owner waits for it before it goes.
  const std::shared_ptr<Latch>& finished() const { return finished_; }

 private:
  SerialLink(std::shared_ptr<SerialBackend> backend, int waitMs);
  void run(ChunkCallback onChunk, EndCallback onEnd, FinishedCallback onFinished);
  void closePort();

  std::shared_ptr<SerialBackend> backend_;
  const int waitMs_;
  std::mutex portMutex_;  // guards writes against the close on the reader thread
  bool portClosed_ = false;
  bool started_ = false;
  std::atomic<bool> stop_{false};
  std::shared_ptr<Latch> closed_ = std::make_shared<Latch>();
  std::shared_ptr<Latch> finished_ = std::make_shared<Latch>();
};

// Where background threads hand their results to an object of the user-interface thread: a
// posted call runs there, in order, for as long as the object lives. Once the owner closes the
// box, posts are dropped, so a thread that its owner stopped waiting for (a port open that
// hangs at exit) can never reach a destroyed object.
class PostBox {
 public:
  explicit PostBox(QObject* owner) : owner_(owner) {}
  PostBox(const PostBox&) = delete;
  PostBox& operator=(const PostBox&) = delete;

  // Any thread: fn runs later on the owner's thread, unless the box is closed by then.
  void post(std::function<void()> fn);
  // The owner's thread, before it goes: no post reaches it afterwards.
  void close();

 private:
  std::mutex mutex_;
  QObject* owner_;
};

// Background jobs that report back through a PostBox. Threads run detached; their owner waits
// for them before it goes, for a bounded time only.
class BackgroundJobs {
 public:
  BackgroundJobs() = default;
  BackgroundJobs(const BackgroundJobs&) = delete;
  BackgroundJobs& operator=(const BackgroundJobs&) = delete;

  void run(std::function<void()> work);
  // True when every job has ended within the limit.
  bool waitAll(std::chrono::milliseconds limit);

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    int running = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};
