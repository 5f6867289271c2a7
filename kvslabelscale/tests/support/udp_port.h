#pragma once
// A UDP port of the loopback address that is free right now (the kernel's choice), for tests and
// benchmarks that must not meet on a fixed port.
#include <cstdint>

namespace kvsim {

uint16_t FreeUdpPort();

}  // namespace kvsim
