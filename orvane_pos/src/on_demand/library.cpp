#include "on_demand/library.h"

#include <dlfcn.h>

namespace on_demand {

namespace {

// The loader's last error as text. Asking again frees its copy, which the loader would
// otherwise keep until the thread ends.
std::string takeLoaderError() {
  const char* why = dlerror();
  std::string text = why ? why : "unknown error";
  dlerror();
  return text;
}

}  // namespace

Library::Library(std::string soname, std::vector<const char*> names)
    : soname_(std::move(soname)), names_(std::move(names)), fileName_(soname_) {}

void* Library::function(std::size_t index) {
  if (!resolved_.load(std::memory_order_acquire)) _resolve();
  return functions_[index];
}

void Library::_resolve() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (resolved_.load(std::memory_order_relaxed)) return;
  // Never closed: functions handed out stay valid for the life of the process. Local, so that
  // the library's symbols do not take part in other libraries' look-ups.
  dlerror();
  void* handle = dlopen(fileName_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    throw LibraryUnavailable("cannot load the library " + fileName_ + ": " + takeLoaderError());
  }
  std::vector<void*> functions(names_.size(), nullptr);
  for (std::size_t i = 0; i < names_.size(); ++i) {
    functions[i] = dlsym(handle, names_[i]);
    if (!functions[i]) {
      takeLoaderError();
      throw LibraryUnavailable("the library " + fileName_ + " has no function " + names_[i]);
    }
  }
  functions_ = std::move(functions);
  resolved_.store(true, std::memory_order_release);
}

void Library::openInsteadForTesting(const std::string& fileName) {
  std::lock_guard<std::mutex> lock(mutex_);
  fileName_ = fileName.empty() ? soname_ : fileName;
  resolved_.store(false, std::memory_order_release);
}

}  // namespace on_demand
