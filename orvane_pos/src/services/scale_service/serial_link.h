#pragma once
// An open line to a scale (a serial port or a TCP socket) with its background reader. The
// reader waits up to a given time per round for input, and frames the text where it comes off
// the line: every pause is judged by the times bytes arrived and the times the line was seen
// empty, so a user-interface thread that is busy for a while changes no frame. What it read
// waits in a mailbox that the user-interface thread empties; the reader says once when the
// mailbox has something in it. Nothing here ever makes the caller wait for the reader: closing
// is a request that the reader carries out within one round, and the reader keeps the link
// alive for as long as it runs.
#include "services/scale_service/serial_backend.h"
#include "services/scale_service/text_framing.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <QObject>
#include <QStringList>

#include <vector>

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

// What the reader took off the line in one round.
struct LineRead {
  QByteArray bytes;     // the chunk as it came; empty when a pause alone ended a frame
  bool binary = false;  // label-scale packets (from the first one on): not text, not framed
  QStringList frames;   // the text frames this round completed, in order
};

// How the reader frames the text of its line.
struct LineFraming {
  TextFramer::TimePoint openedAt;      // when the link opened; the line is watched from here
  std::chrono::milliseconds gap{100};  // the quiet that ends a burst
};

class SerialLink : public std::enable_shared_from_this<SerialLink> {
 public:
  // Called on the reader thread when the mailbox gets something after it was emptied.
  using ReadyCallback = std::function<void()>;
  // Called once when the reader stops by itself: true for a read error, false for the end of
  // the data. Not called when the stop was requested.
  using EndCallback = std::function<void(bool failed)>;
  // Called on the reader thread after the port is closed, in every case.
  using FinishedCallback = std::function<void()>;

  // Reads that wait in the mailbox hold the reader back at this many bytes: a line that floods
  // is held back by the line instead of filling memory, and the user-interface thread takes a
  // bounded piece at a time.
  static constexpr qsizetype kMailLimit = 8 * 1024;

  static std::shared_ptr<SerialLink> create(std::shared_ptr<LineBackend> backend, int waitMs,
                                            LineFraming framing);
  ~SerialLink();
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  void start(ReadyCallback onReady, EndCallback onEnd, FinishedCallback onFinished);
  // Any thread: what the reader has read since the last call, in order.
  std::vector<LineRead> takeMail();
  // Any thread; false when the port is closed or the bytes could not be queued. Bytes written
  // before the reader has seen how the line opened (quiet for the gap, or carrying text) wait
  // for it: a scale's answer then comes after the opening's boundary and reads, however late
  // the reader got to its first read. Only the last such write is kept (requests repeat).
  bool write(const QByteArray& bytes);
  // Any thread; returns at once.
  void requestStop();

  // Set once the port is closed. A new connect waits for it before it opens ports again, so
  // that a reader on its way out cannot take the first bytes meant for the next one.
  const std::shared_ptr<Latch>& closed() const { return closed_; }
  // Set after the last callback has returned; the callbacks' owner waits for it before it goes.
  const std::shared_ptr<Latch>& finished() const { return finished_; }

 private:
  SerialLink(std::shared_ptr<LineBackend> backend, int waitMs, LineFraming framing);
  void run(ReadyCallback onReady, EndCallback onEnd, FinishedCallback onFinished);
  void post(LineRead read, const ReadyCallback& onReady);
  // Waits while the mailbox has no room for `incoming` more bytes; the time it began waiting
  // (TimePoint::max() when it did not wait).
  TextFramer::TimePoint waitForRoom(qsizetype incoming);
  void closePort();
  // The reader has seen how the line opened: writes go out from now on, the one waiting first.
  void settleOpening();

  std::shared_ptr<LineBackend> backend_;
  const int waitMs_;
  const LineFraming framing_;
  std::mutex mailMutex_;
  std::condition_variable mailRoom_;
  std::vector<LineRead> mail_;
  qsizetype mailBytes_ = 0;
  std::mutex portMutex_;  // guards writes against the close on the reader thread
  bool portClosed_ = false;
  bool openingSettled_ = false;  // under portMutex_
  QByteArray waitingWrite_;      // under portMutex_: written once the opening is settled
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
