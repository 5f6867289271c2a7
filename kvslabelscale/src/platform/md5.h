// MD5 of a byte string: the digest the scale's authenticated handshake is built on. Linux:
// OpenSSL. Windows: CNG.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kvs::platform {

// Throws std::runtime_error when the system cannot compute it.
std::array<uint8_t, 16> Md5(std::string_view bytes);

}  // namespace kvs::platform
