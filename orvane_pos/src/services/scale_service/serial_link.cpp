#include "services/scale_service/serial_link.h"

#include "services/scale_service/weight_frames.h"

#include <algorithm>
#include <thread>

using namespace std::chrono;

void Latch::set() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = true;
  cv_.notify_all();
}

bool Latch::waitFor(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, limit, [this] { return set_; });
}

std::shared_ptr<SerialLink> SerialLink::create(std::shared_ptr<LineBackend> backend, int waitMs,
                                               LineFraming framing) {
  return std::shared_ptr<SerialLink>(new SerialLink(std::move(backend), waitMs, framing));
}

SerialLink::SerialLink(std::shared_ptr<LineBackend> backend, int waitMs, LineFraming framing)
    : backend_(std::move(backend)), waitMs_(waitMs), framing_(framing) {}

SerialLink::~SerialLink() {
  // Only reached once the reader (if it ran) has let go of the link.
  closePort();
  if (!started_) finished_->set();
}

void SerialLink::start(ReadyCallback onReady, EndCallback onEnd, FinishedCallback onFinished) {
  started_ = true;
  std::thread([self = shared_from_this(), onReady = std::move(onReady), onEnd = std::move(onEnd),
               onFinished = std::move(onFinished)]() mutable {
    self->run(std::move(onReady), std::move(onEnd), std::move(onFinished));
  }).detach();
}

std::vector<LineRead> SerialLink::takeMail() {
  std::vector<LineRead> taken;
  {
    std::lock_guard<std::mutex> lock(mailMutex_);
    taken.swap(mail_);
    mailBytes_ = 0;
  }
  mailRoom_.notify_all();
  return taken;
}

void SerialLink::post(LineRead read, const ReadyCallback& onReady) {
  bool wasEmpty = false;
  {
    std::lock_guard<std::mutex> lock(mailMutex_);
    wasEmpty = mail_.empty();
    mailBytes_ += read.bytes.size();
    mail_.push_back(std::move(read));
  }
  if (wasEmpty && onReady) onReady();
}

TextFramer::TimePoint SerialLink::waitForRoom(qsizetype incoming) {
  std::unique_lock<std::mutex> lock(mailMutex_);
  // A read larger than the limit goes in alone.
  const auto full = [&] { return !mail_.empty() && mailBytes_ + incoming > kMailLimit; };
  if (!full()) return TextFramer::TimePoint::max();
  const auto since = steady_clock::now();
  while (full() && !stop_.load()) mailRoom_.wait_for(lock, milliseconds(waitMs_));
  return since;
}

bool SerialLink::write(const QByteArray& bytes) {
  std::lock_guard<std::mutex> lock(portMutex_);
  if (portClosed_ || !backend_) return false;
  if (!openingSettled_) {
    waitingWrite_ = bytes;
    return true;
  }
  return backend_->write(bytes);
}

void SerialLink::settleOpening() {
  std::lock_guard<std::mutex> lock(portMutex_);
  openingSettled_ = true;
  if (!portClosed_ && backend_ && !waitingWrite_.isEmpty()) backend_->write(waitingWrite_);
  waitingWrite_.clear();
}

void SerialLink::requestStop() {
  stop_.store(true);
  std::lock_guard<std::mutex> lock(mailMutex_);
  mailRoom_.notify_all();
}

void SerialLink::closePort() {
  {
    std::lock_guard<std::mutex> lock(portMutex_);
    if (!portClosed_ && backend_) backend_->close();
    portClosed_ = true;
  }
  closed_->set();
}

void SerialLink::run(ReadyCallback onReady, EndCallback onEnd, FinishedCallback onFinished) {
  // The framing lives here, with the line: a pause is judged from what the line did, never from
  // when another thread got round to the bytes. A chunk is stamped when the read returns it (the
  // reader waits in the read, so that is when it came); the line is known to have been quiet
  // from the start of a read that found nothing until that read gave up (since the opening, for
  // the link's first read: the line keeps what comes). Each read waits no longer than until the
  // framer's next deadline, so a pause ends a frame on time.
  TextFramer framer;
  framer.open(framing_.openedAt, framing_.gap);
  bool binary = false;
  bool settled = false;  // the opening is decided, and writes go out
  const auto settleWhenDecided = [&] {
    if (settled || !(binary || framer.openingSettled())) return;
    settled = true;
    settleOpening();
  };
  // While the reader waited for room in the mailbox it did not watch the line: what it then
  // finds may have come at any time since it began waiting, and is dated from then, so that the
  // wait can only shorten a pause, never make one.
  // (TimePoint::max(): watched throughout.)
  auto unwatchedSince = TextFramer::TimePoint::max();
  while (!stop_.load()) {
    const auto before = steady_clock::now();
    int wait = waitMs_;
    if (const auto due = framer.deadline()) {
      wait = static_cast<int>(std::clamp<long long>(ceil<milliseconds>(*due - before).count(), 0,
                                                    waitMs_));
    }
    QByteArray chunk;
    const LineBackend::ReadStatus status = backend_->read(chunk, wait);
    const auto after = steady_clock::now();
    if (stop_.load()) break;
    if (status == LineBackend::ReadStatus::data) {
      const auto at = std::min(unwatchedSince, after);
      unwatchedSince = TextFramer::TimePoint::max();
      LineRead read;
      if (!binary && !weight_frames::looksLikeLabelScaleControlPacket(chunk)) {
        read.frames = framer.feed(weight_frames::decodeAscii(chunk), at);
      } else {
        binary = true;  // for the rest of the link's life
        read.binary = true;
      }
      read.bytes = std::move(chunk);
      settleWhenDecided();
      // The mailbox never holds more than kMailLimit bytes: the window's thread takes a bounded
      // piece at a time, and a line that floods waits here.
      unwatchedSince = std::min(unwatchedSince, waitForRoom(read.bytes.size()));
      post(std::move(read), onReady);
    } else if (status == LineBackend::ReadStatus::timeout) {
      unwatchedSince = TextFramer::TimePoint::max();
      // A read cut short (a signal) vouches only for the time it waited.
      QStringList frames = framer.quiet(std::min(before + milliseconds(wait), after));
      settleWhenDecided();
      if (!frames.isEmpty()) post(LineRead{{}, false, std::move(frames)}, onReady);
    } else {
      if (onEnd) onEnd(status == LineBackend::ReadStatus::failed);
      break;
    }
  }
  closePort();
  if (onFinished) onFinished();
  // The callbacks hold no more than pointers; drop them before saying that they are done.
  onReady = nullptr;
  onEnd = nullptr;
  onFinished = nullptr;
  finished_->set();
}

void BackgroundJobs::run(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->running;
  }
  std::thread([state = state_, work = std::move(work)]() mutable {
    work();
    work = nullptr;
    std::lock_guard<std::mutex> lock(state->mutex);
    --state->running;
    state->cv.notify_all();
  }).detach();
}

bool BackgroundJobs::waitAll(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->cv.wait_for(lock, limit, [this] { return state_->running == 0; });
}

void PostBox::post(std::function<void()> fn) {
  // Held while posting: close() cannot return, and the owner cannot go, in between.
  std::lock_guard<std::mutex> lock(mutex_);
  if (owner_ != nullptr) QMetaObject::invokeMethod(owner_, std::move(fn), Qt::QueuedConnection);
}

void PostBox::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  owner_ = nullptr;
}
