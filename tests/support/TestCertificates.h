#pragma once

// Keys and certificates made with OpenSSL while a test runs, so that nothing secret is committed
// and no certificate in the tree expires.

#include <ctime>
#include <memory>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace velto::test {

struct OpenSslFree {
    void operator()(EVP_PKEY* key) const;
    void operator()(X509* certificate) const;
};
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree>;
using CertificatePtr = std::unique_ptr<X509, OpenSslFree>;

// The two sizes clients accept as they are, and one below each.
enum class KeyType { EcP256, Rsa2048, EcP224, Rsa1024 };
KeyPtr MakeKey(KeyType type = KeyType::EcP256);

enum class SignatureDigest { Sha256, Sha1, Md5 }; // MD5 with an RSA key only

struct CertificateSpec {
    std::string commonName;
    std::time_t notBefore;
    std::time_t notAfter;
    bool ca = false;
    SignatureDigest digest = SignatureDigest::Sha256;
    // As OpenSSL's configuration writes them; none when empty.
    std::string extendedKeyUsage = {}; // "serverAuth,clientAuth"
    std::string subjectAltNames = {};  // "DNS:srv01.example.com,IP:10.0.0.7"
};

// Signed by the issuer with its key; self-signed when there is no issuer.
CertificatePtr MakeCertificate(const CertificateSpec& wanted, EVP_PKEY* key, X509* issuer = nullptr,
                               EVP_PKEY* issuerKey = nullptr);

std::string CertificatePem(X509* certificate);
std::string CertificateDer(X509* certificate);

enum class KeyForm {
    Pkcs8,                // "BEGIN PRIVATE KEY"
    Pkcs8Encrypted,       // "BEGIN ENCRYPTED PRIVATE KEY" (AES-256-CBC, PBKDF2)
    Traditional,          // "BEGIN RSA PRIVATE KEY" / "BEGIN EC PRIVATE KEY"
    TraditionalEncrypted, // the same with "Proc-Type: 4,ENCRYPTED" (AES-128-CBC)
    Pkcs8EncryptedDer,    // the encrypted PKCS#8 structure in DER
};
std::string KeyText(EVP_PKEY* key, KeyForm form, const std::string& password = {});

// An encrypted PKCS#8 key (AES-256-CBC, PBKDF2; PEM or DER) whose parameters ask for `iterations`
// rounds, made without their cost: encrypted with one round, then the parameters replaced. The
// password does not open it; the count is what it is made for.
std::string KeyAskingForRounds(EVP_PKEY* key, const std::string& password, int iterations, bool der);

} // namespace velto::test
