#pragma once
// An Ed25519 key pair made for one test run: the publisher's side of update signatures.
#include <openssl/evp.h>

#include <QByteArray>
#include <memory>

class SigningKey {
 public:
  SigningKey();
  // Base64 of the raw 32-byte public key, as the installation setting holds it.
  QByteArray publicKeyBase64() const;
  // Base64 of the DER public-key structure (the other accepted form).
  QByteArray publicKeyDerBase64() const;
  // The raw 64-byte signature of data.
  QByteArray sign(const QByteArray& data) const;

 private:
  struct Free {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  };
  std::unique_ptr<EVP_PKEY, Free> key_;
};
