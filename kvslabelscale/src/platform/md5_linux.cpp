/*
 * Computes the MD5 digest of a byte string in a single OpenSSL call, and throws when the call
 * fails or yields a digest other than 16 bytes.
 */
#include <openssl/evp.h>

#include <stdexcept>

#include "platform/md5.h"

namespace kvs::platform {

std::array<uint8_t, 16> Md5(std::string_view bytes) {
  std::array<uint8_t, 16> digest{};
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &len, EVP_md5(), nullptr) != 1 ||
      len != digest.size())
    throw std::runtime_error("MD5 digest failed");
  return digest;
}

}  // namespace kvs::platform
