#include "platform/heap.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ORVANE_GLIBC_HEAP 1
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#endif

namespace platform {

void takeHeapInLargePages() {
#ifdef ORVANE_GLIBC_HEAP
  constexpr int kStep = 16 << 20;
  // One heap: a worker's own arena would grow 4 kB at a time, outside the advised range. The
  // program's few threads allocate little while they run, so they hardly ever wait on it.
  mallopt(M_ARENA_MAX, 1);
  // Each growth of the heap takes kStep beyond the request, and a free keeps kStep at its top.
  mallopt(M_TOP_PAD, kStep);
  // Grow the heap once now, by asking for more than its free top holds, and advise the new
  // range. Later growth, past the first step, gets ordinary pages. The request is held below
  // the size that goes to a mapping of its own, then that size is put back to its default (a
  // top pad set by hand already keeps it from moving by itself).
  constexpr int kOwnMapping = 128 << 10;
  mallopt(M_MMAP_THRESHOLD, 2 * kStep);
  auto* const before = static_cast<char*>(sbrk(0));
  void* volatile probe = std::malloc(mallinfo2().keepcost + 4096);
  auto* const after = static_cast<char*>(sbrk(0));
  std::free(probe);
  mallopt(M_MMAP_THRESHOLD, kOwnMapping);
  if (before == reinterpret_cast<char*>(-1) || after <= before) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(before) + page - 1) & ~(page - 1);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(after);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
}

}  // namespace platform
