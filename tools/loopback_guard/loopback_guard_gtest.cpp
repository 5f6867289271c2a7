// In test programs a refused destination fails the test that tried it, naming the test and
// the destination; one tried outside any test is printed and fails the run at exit.
//
// Nothing here touches GoogleTest before main(): its flags and singleton are not yet made
// while static objects of other files are being constructed.
#include <gtest/gtest.h>

#include <string>

#include "loopback_guard.h"

namespace {

bool reportToTest(const std::string& what) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) return false;
  ADD_FAILURE() << test->test_suite_name() << "." << test->name() << " tried to reach beyond "
                << "this machine: " << what << " (tests use 127.0.0.0/8 and ::1 only)";
  return true;
}

const bool g_installed = [] {
  loopback_guard::setReporter(reportToTest);
  return true;
}();

}  // namespace
