#include <dlfcn.h>
#include <gtest/gtest.h>

// The shared library loads with dlopen, as a host program would.
TEST(SharedLibrary, LoadsWithDlopen) {
  void* h = dlopen(KVS_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  dlclose(h);
}
