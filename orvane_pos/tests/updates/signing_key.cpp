/*
 * Generates a fresh Ed25519 key in the constructor, throwing when OpenSSL cannot, and holds it in
 * a unique_ptr whose deleter calls EVP_PKEY_free. The public key is exported in two Base64 forms,
 * the raw bytes or the DER public-key structure, and sign() makes a one-shot Ed25519 signature.
 * Export failures return an empty array, while a signing failure throws.
 */
#include "signing_key.h"

#include <openssl/x509.h>

#include <stdexcept>

SigningKey::SigningKey() {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1) {
    EVP_PKEY_CTX_free(ctx);
    throw std::runtime_error("cannot make an Ed25519 key");
  }
  EVP_PKEY_CTX_free(ctx);
  key_.reset(key);
}

QByteArray SigningKey::publicKeyBase64() const {
  unsigned char raw[32];
  size_t len = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(key_.get(), raw, &len) != 1) return {};
  return QByteArray(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(len)).toBase64();
}

QByteArray SigningKey::publicKeyDerBase64() const {
  unsigned char* der = nullptr;
  // With a null output pointer i2d_PUBKEY allocates the buffer itself; its bytes are copied into
  // the QByteArray before OPENSSL_free releases it.
  const int len = i2d_PUBKEY(key_.get(), &der);
  if (len <= 0) return {};
  QByteArray out(reinterpret_cast<const char*>(der), len);
  OPENSSL_free(der);
  return out.toBase64();
}

QByteArray SigningKey::sign(const QByteArray& data) const {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char sig[64];
  size_t len = sizeof sig;
  // Ed25519 signs the message whole, so no digest is given to the init call.
  const bool ok =
      ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_.get()) == 1 &&
      EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(data.constData()),
                     static_cast<size_t>(data.size())) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) throw std::runtime_error("cannot sign");
  return QByteArray(reinterpret_cast<const char*>(sig), static_cast<qsizetype>(len));
}
