#include "services/scale_service/serial_link.h"

#include <thread>

void Latch::set() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = true;
  cv_.notify_all();
}

bool Latch::waitFor(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, limit, [this] { return set_; });
}

std::shared_ptr<SerialLink> SerialLink::create(std::shared_ptr<SerialBackend> backend,
                                               int waitMs) {
  return std::shared_ptr<SerialLink>(new SerialLink(std::move(backend), waitMs));
}

SerialLink::SerialLink(std::shared_ptr<SerialBackend> backend, int waitMs)
    : backend_(std::move(backend)), waitMs_(waitMs) {}

SerialLink::~SerialLink() {
  // Only reached once the reader (if it ran) has let go of the link.
  closePort();
  if (!started_) finished_->set();
}

void SerialLink::start(ChunkCallback onChunk, EndCallback onEnd, FinishedCallback onFinished) {
  started_ = true;
  std::thread([self = shared_from_this(), onChunk = std::move(onChunk), onEnd = std::move(onEnd),
               onFinished = std::move(onFinished)]() mutable {
    self->run(std::move(onChunk), std::move(onEnd), std::move(onFinished));
  }).detach();
}

bool SerialLink::write(const QByteArray& bytes) {
  std::lock_guard<std::mutex> lock(portMutex_);
  if (portClosed_ || !backend_) return false;
  return backend_->write(bytes);
}

void SerialLink::requestStop() { stop_.store(true); }

void SerialLink::closePort() {
  {
    std::lock_guard<std::mutex> lock(portMutex_);
    if (!portClosed_ && backend_) backend_->close();
    portClosed_ = true;
  }
  closed_->set();
}

void SerialLink::run(ChunkCallback onChunk, EndCallback onEnd, FinishedCallback onFinished) {
  while (!stop_.load()) {
    QByteArray chunk;
    const SerialBackend::ReadStatus status = backend_->read(chunk, waitMs_);
    if (stop_.load()) break;
    if (status == SerialBackend::ReadStatus::data) {
      if (onChunk) onChunk(chunk);
    } else if (status == SerialBackend::ReadStatus::ended ||
               status == SerialBackend::ReadStatus::failed) {
      if (onEnd) onEnd(status == SerialBackend::ReadStatus::failed);
      break;
    }
  }
  closePort();
  if (onFinished) onFinished();
  // The callbacks hold no more than pointers; drop them before saying that they are done.
  onChunk = nullptr;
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
