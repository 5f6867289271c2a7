// Keeps test programs on this machine. Linked into every test, benchmark and screenshot
// program: a connect, sendto or sendmsg towards an address beyond loopback (127.0.0.0/8, ::1)
// and a name look-up other than "localhost" are refused before they reach the kernel, and
// each refusal is reported.
#pragma once

#include <string>

namespace loopback_guard {

// Called once per refused destination ("connect 192.0.2.1:80", "name look-up example.com").
// The test programs turn it into a test failure; without one, refusals are printed to
// standard error and the program's exit status becomes non-zero.
using Reporter = void (*)(const std::string& what);
void setReporter(Reporter reporter);

}  // namespace loopback_guard
