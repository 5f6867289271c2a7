// libcrypto as the update signature check calls it, opened on the first call.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "on_demand/library.h"

namespace {

// The position of each name is its index in the library's function table. LIBCRYPTO(name) finds
// that position at compile time, so a new forwarder needs its name added here. Every listed name
// is resolved on the first call. If any one is absent from the library, all of these functions
// fail.
constexpr std::array kNames = {"EVP_DigestVerify",    "EVP_DigestVerifyInit",
                               "EVP_MD_CTX_free",     "EVP_MD_CTX_new",
                               "EVP_PKEY_free",       "EVP_PKEY_get_id",
                               "EVP_PKEY_new_raw_public_key", "d2i_PUBKEY"};

}  // namespace

#define LIBCRYPTO(name) ORVANE_ON_DEMAND(on_demand::libcrypto(), kNames, name)

// Built once, on the first call of any forwarder below. The library is opened later, inside
// function().
on_demand::Library& on_demand::libcrypto() {
  static Library library(ORVANE_LIBCRYPTO_SONAME, {kNames.begin(), kNames.end()});
  return library;
}

// The first call of any forwarder here may throw LibraryUnavailable, not return an OpenSSL error
// code. Callers on the update check must handle both.
ORVANE_ON_DEMAND_DEFINITION int EVP_DigestVerify(EVP_MD_CTX* ctx, const unsigned char* signature,
                                                 size_t signatureSize, const unsigned char* data,
                                                 size_t size) {
  return LIBCRYPTO(EVP_DigestVerify)(ctx, signature, signatureSize, data, size);
}

ORVANE_ON_DEMAND_DEFINITION int EVP_DigestVerifyInit(EVP_MD_CTX* ctx, EVP_PKEY_CTX** pctx,
                                                     const EVP_MD* type, ENGINE* engine,
                                                     EVP_PKEY* key) {
  return LIBCRYPTO(EVP_DigestVerifyInit)(ctx, pctx, type, engine, key);
}

ORVANE_ON_DEMAND_DEFINITION void EVP_MD_CTX_free(EVP_MD_CTX* ctx) { LIBCRYPTO(EVP_MD_CTX_free)(ctx); }

ORVANE_ON_DEMAND_DEFINITION EVP_MD_CTX* EVP_MD_CTX_new() { return LIBCRYPTO(EVP_MD_CTX_new)(); }

ORVANE_ON_DEMAND_DEFINITION void EVP_PKEY_free(EVP_PKEY* key) { LIBCRYPTO(EVP_PKEY_free)(key); }

ORVANE_ON_DEMAND_DEFINITION int EVP_PKEY_get_id(const EVP_PKEY* key) {
  return LIBCRYPTO(EVP_PKEY_get_id)(key);
}

ORVANE_ON_DEMAND_DEFINITION EVP_PKEY* EVP_PKEY_new_raw_public_key(int type, ENGINE* engine,
                                                                  const unsigned char* key,
                                                                  size_t size) {
  return LIBCRYPTO(EVP_PKEY_new_raw_public_key)(type, engine, key, size);
}

// der is passed through untouched. The library itself advances *der past the bytes it parsed.
ORVANE_ON_DEMAND_DEFINITION EVP_PKEY* d2i_PUBKEY(EVP_PKEY** key, const unsigned char** der,
                                                 long size) {
  return LIBCRYPTO(d2i_PUBKEY)(key, der, size);
}
