#include "screens/pos_screen/ahead_images.h"

#include <QCoreApplication>

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct Ahead {
  std::mutex mutex;
  std::map<QString, std::shared_future<QImage>> images;
  std::vector<std::thread> workers;
};

Ahead& ahead() {
  static Ahead state;
  return state;
}

// A worker still drawing when the application goes must not outlive the image plug-ins and the
// thread pool it uses; what was never taken is dropped.
void finishWorkers() {
  std::vector<std::thread> workers;
  {
    Ahead& state = ahead();
    const std::lock_guard lock(state.mutex);
    workers.swap(state.workers);
    state.images.clear();
  }
  for (std::thread& worker : workers) worker.join();
}

}  // namespace

void makeImagesAhead(std::vector<ImageAhead> images) {
  std::vector<std::pair<std::function<QImage()>, std::promise<QImage>>> jobs;
  Ahead& state = ahead();
  const std::lock_guard lock(state.mutex);
  static const bool finishAtExit = [] {
    qAddPostRoutine(finishWorkers);
    return true;
  }();
  Q_UNUSED(finishAtExit);
  for (ImageAhead& image : images) {
    if (state.images.count(image.key) != 0) continue;
    std::promise<QImage> promise;
    state.images.emplace(image.key, promise.get_future().share());
    jobs.emplace_back(std::move(image.make), std::move(promise));
  }
  if (jobs.empty()) return;
  state.workers.emplace_back([jobs = std::move(jobs)]() mutable {
    for (auto& [make, promise] : jobs) {
      try {
        promise.set_value(make());
      } catch (...) {
        promise.set_exception(std::current_exception());
      }
    }
  });
}

QImage takeImageAheadOr(const QString& key, const std::function<QImage()>& make) {
  // make() runs outside the lock: drawing one image may ask for another (an icon drawn from
  // another icon).
  std::shared_future<QImage> image;
  {
    Ahead& state = ahead();
    const std::lock_guard lock(state.mutex);
    const auto it = state.images.find(key);
    if (it != state.images.end()) {
      image = std::move(it->second);
      state.images.erase(it);
    }
  }
  if (image.valid()) {
    try {
      return image.get();
    } catch (...) {
      // Made again here, where a failure is handled as it always was.
    }
  }
  return make();
}

void dropImagesAhead() {
  Ahead& state = ahead();
  const std::lock_guard lock(state.mutex);
  state.images.clear();
}

int _imagesAheadWaiting() {
  Ahead& state = ahead();
  const std::lock_guard lock(state.mutex);
  return static_cast<int>(state.images.size());
}
