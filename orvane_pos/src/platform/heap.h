#pragma once
// How the program's heap takes memory from the system.

namespace platform {

// Called first in main(). With the GNU C library, every thread allocates from one heap, which
// grows in steps of 16 MB and whose first step is advised for transparent huge pages: the memory
// a start touches (the window's pixels, decoded pictures, fonts) then arrives in 2 MB pages
// rather than one fault per 4 kB page. On the machines this was measured on, a fault costs 10 to
// 20 µs, and a start took about 5,700 of them (now about 1,600). Elsewhere, and under the
// sanitizers' allocators, it does nothing.
void takeHeapInLargePages();

}  // namespace platform
