# The same library cross-built as a 64-bit Windows DLL. Hosts get the 32-bit DLL; this build
# exists so that Wine can run the Windows code where the kernel runs no 32-bit programs and
# qemu-user is missing (Wine's 32-bit loader is a 32-bit Linux program), and so that the
# benchmark times the library under Wine rather than under the emulator.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ORVANE_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
