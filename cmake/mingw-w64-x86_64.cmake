# The same library cross-built as a 64-bit Windows DLL with Debian's mingw-w64 (-posix: the
# -win32 thread model of g++ 12 has no std::thread). Hosts get the 32-bit DLL; this build exists
# so that Wine can run the Windows code where the kernel runs no 32-bit programs and qemu-user is
# missing (Wine's 32-bit loader is a 32-bit Linux program), and so that the benchmark times the
# library under Wine rather than under the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
