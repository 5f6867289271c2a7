// In test programs a refused destination fails the test that tried it, naming the test and
// the destination; one tried outside any test fails the run.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "loopback_guard.h"

namespace {

std::mutex g_outsideMutex;
std::vector<std::string> g_outside;

void reportToTest(const std::string& what) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) {
    std::lock_guard lock(g_outsideMutex);
    g_outside.push_back(what);
    return;
  }
  ADD_FAILURE() << test->test_suite_name() << "." << test->name() << " tried to reach beyond "
                << "this machine: " << what << " (tests use 127.0.0.0/8 and ::1 only)";
}

class OutsideTests : public ::testing::Environment {
 public:
  void TearDown() override {
    std::lock_guard lock(g_outsideMutex);
    for (const std::string& what : g_outside) {
      ADD_FAILURE() << "outside any test, something tried to reach beyond this machine: " << what;
    }
  }
};

const bool g_installed = [] {
  loopback_guard::setReporter(reportToTest);
  ::testing::AddGlobalTestEnvironment(new OutsideTests);
  return true;
}();

}  // namespace
