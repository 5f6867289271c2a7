#include "services/scale_service/serial_link.h"

void SerialLink::ClosedLatch::set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  cv_.notify_all();
}

bool SerialLink::ClosedLatch::waitFor(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, limit, [this] { return closed_; });
}

SerialLink::SerialLink(std::shared_ptr<SerialBackend> backend, int waitMs)
    : backend_(std::move(backend)), waitMs_(waitMs) {}

SerialLink::~SerialLink() {
  requestStop();
  join();
  std::lock_guard<std::mutex> lock(writeMutex_);
  if (!closed_ && backend_) backend_->close();
  closed_ = true;
  closed_latch_->set();
}

void SerialLink::start(ChunkCallback onChunk, EndCallback onEnd, FinishedCallback onFinished) {
  reader_ = std::thread(&SerialLink::run, this, std::move(onChunk), std::move(onEnd),
                        std::move(onFinished));
}

bool SerialLink::write(const QByteArray& bytes) {
  std::lock_guard<std::mutex> lock(writeMutex_);
  if (closed_ || !backend_) return false;
  return backend_->write(bytes);
}

void SerialLink::requestStop() { stop_.store(true); }

void SerialLink::join() {
  if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) reader_.join();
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
  {
    std::lock_guard<std::mutex> lock(writeMutex_);
    backend_->close();
    closed_ = true;
  }
  closed_latch_->set();
  if (onFinished) onFinished();
}
