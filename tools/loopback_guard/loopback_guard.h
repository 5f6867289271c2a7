// Keeps test programs on this machine. Linked into every test, benchmark and screenshot
// program: a connect, sendto or sendmsg towards an address beyond loopback (127.0.0.0/8, ::1)
// and a name look-up other than "localhost" are refused before they reach the kernel, and
// each refusal is reported.
#pragma once

#include <string>

namespace loopback_guard {

// Called once per refused destination ("connect 192.0.2.1:80", "name look-up example.com").
// The test programs turn it into a failure of the running test and answer true; a refusal
// no reporter takes is printed to standard error and makes the exit status non-zero.
using Reporter = bool (*)(const std::string& what);
void setReporter(Reporter reporter);

}  // namespace loopback_guard
