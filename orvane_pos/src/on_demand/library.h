#pragma once
// Libraries that one feature alone needs (the workbook export, patch archives, update
// signatures, the printer list) are opened on that feature's first use instead of at start-up:
// every library mapped before main() costs the dynamic loader its relocations and symbol
// look-ups on each start, while the cashier waits for the first window.
//
// Each library has one file here that defines the C functions the program calls in it, with
// the library's own names and types, and forwards them to the functions resolved from the
// opened library. Those definitions are hidden: they serve this program's code only, and
// libraries in the process that call the same names still reach the real ones.
#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace on_demand {

// A library that cannot be opened, or lacks a function the program calls; what() names the
// library (and the function).
class LibraryUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Library {
 public:
  // soname: the name the library is opened by (taken from the library the build found);
  // names: every function the program calls in it.
  Library(std::string soname, std::vector<const char*> names);
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // The function names[index]. The first call opens the library and resolves every name at
  // once, so that a feature fails on its first call, before it holds anything of the library.
  // Throws LibraryUnavailable; a later call tries again.
  void* function(std::size_t index);

  const std::string& soname() const { return soname_; }

  // Tests: open fileName in place of the library (one that does not exist, or another library
  // that lacks the functions), or the library itself again when fileName is empty. A library
  // once opened stays in the process; only the functions handed out change.
  void openInsteadForTesting(const std::string& fileName);

 private:
  void _resolve();

  const std::string soname_;
  const std::vector<const char*> names_;
  std::string fileName_;
  std::vector<void*> functions_;
  std::atomic<bool> resolved_{false};
  std::mutex mutex_;
};

// The libraries the program opens on demand.
Library& libzip();
Library& libxlsxwriter();
Library& libcrypto();
Library& qtPrintSupport();

// Position of `name` in `names`; used at compile time, so that a function forwarded without
// being listed does not build.
template <std::size_t N>
constexpr std::size_t indexOf(const std::array<const char*, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (std::string_view(names[i]) == name) return i;
  }
  throw std::logic_error("function not listed");
}

}  // namespace on_demand

// The resolved `name` of `library`, typed as the library's header declares it; `names` is the
// file's constexpr list of the library's functions.
#define ORVANE_ON_DEMAND(library, names, name)                                       \
  reinterpret_cast<decltype(&name)>((library).function(                              \
      std::integral_constant<std::size_t, ::on_demand::indexOf(names, #name)>::value))

// Marks a forwarding definition as this program's own (see the top of this file).
#define ORVANE_ON_DEMAND_DEFINITION __attribute__((visibility("hidden")))
