// MD5 through CNG. The provider is opened once and kept: opening it is the costly step.
#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>

#include "platform/md5.h"

namespace kvs::platform {

std::array<uint8_t, 16> Md5(std::string_view bytes) {
  // The provider is opened on the first call and kept for the life of the process. A failed open
  // is kept as null, so every later call throws without trying again.
  static const BCRYPT_ALG_HANDLE algorithm = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (BCryptOpenAlgorithmProvider(&h, BCRYPT_MD5_ALGORITHM, nullptr, 0) < 0) h = nullptr;
    return h;
  }();
  if (!algorithm) throw std::runtime_error("MD5 digest failed");
  std::array<uint8_t, 16> digest{};
  BCRYPT_HASH_HANDLE hash = nullptr;
  // Each call creates its own hash object. The ok chain skips the remaining steps after the first
  // negative status, and the object is destroyed before any throw.
  bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
  ok = ok && BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                            static_cast<ULONG>(bytes.size()), 0) >= 0;
  ok = ok && BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0) >= 0;
  if (hash) BCryptDestroyHash(hash);
  if (!ok) throw std::runtime_error("MD5 digest failed");
  return digest;
}

}  // namespace kvs::platform
