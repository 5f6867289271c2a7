// Command heads: the first bytes of the packets, one constant per command. A head is handed to
// the packet builders and exchange primitives as a byte span, so its length travels with it.
// Protocol-1 heads are a command byte and a little-endian block number (sometimes with further
// fixed bytes); protocol-2 heads begin 0xD0, 0xD2 or 0xD4, a sub-command and 0x00. No head is
// shared between export families; each family adds its own block below.
#pragma once

#include <array>
#include <cstdint>

namespace kvs::heads {

using Head3 = std::array<uint8_t, 3>;

// ---- connection ----
inline constexpr Head3 Connect = {0x0E, 0x01, 0x00};
inline constexpr Head3 DisConnect = {0x0E, 0x02, 0x00};

}  // namespace kvs::heads
