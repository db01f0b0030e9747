/*
 * Makes throwaway keys and X.509 certificates with OpenSSL and turns them into PEM or DER strings
 * for tests. A key from MakeKey goes into MakeCertificate, together with an issuer's certificate
 * and key when a chain is wanted, and the writers pass the result through a memory BIO into a
 * string. What is made comes back in owning pointers, while raw pointer parameters are borrowed
 * and stay the caller's. Failures caught by the shared check surface as std::runtime_error.
 */
#include "support/TestCertificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace velto::test {

namespace {

// Callers write the success test themselves because OpenSSL's results differ: a non-null pointer,
// exactly 1, or for X509_sign a size above 0.
void require(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("OpenSSL: ") + what + " failed");
    }
}

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// The data pointer leads into the BIO's own buffer, so the bytes are copied out before the caller
// frees it. The explicit size matters for DER, which may contain zero bytes.
std::string contentOf(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// The value is in OpenSSL's configuration syntax. The context names issuer and subject so that
// values such as "hash" and "keyid:always" can be worked out from those certificates. X509_add_ext
// stores a copy, so the extension made here is still freed here.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr && X509_add_ext(certificate, extension, -1) == 1, "adding an extension");
    X509_EXTENSION_free(extension);
}

} // namespace

void OpenSslFree::operator()(EVP_PKEY* key) const {
    EVP_PKEY_free(key);
}

void OpenSslFree::operator()(X509* certificate) const {
    X509_free(certificate);
}

// The key starts as null, so both a failed generation and a type without a case end in the
// exception below.
KeyPtr MakeKey(KeyType type) {
    EVP_PKEY* key = nullptr;
    switch (type) {
    case KeyType::EcP256:
        key = EVP_EC_gen("P-256");
        break;
    case KeyType::Rsa2048:
        key = EVP_RSA_gen(2048);
        break;
    case KeyType::EcP224:
        key = EVP_EC_gen("P-224");
        break;
    case KeyType::Rsa1024:
        key = EVP_RSA_gen(1024);
        break;
    }
    require(key != nullptr, "making a key");
    return KeyPtr(key);
}

// Pass issuer and issuerKey together: the first supplies the issuer name and key identifier, the
// second the signature, and each falls back to the certificate's own on its own. With neither, the
// certificate is self-signed.
CertificatePtr MakeCertificate(const CertificateSpec& wanted, EVP_PKEY* key, X509* issuer,
                               EVP_PKEY* issuerKey) {
    // Counts on across calls, so certificates of one issuer get different serial numbers: 1, then
    // 2, and so on.
    static long serial = 1;
    CertificatePtr certificate(X509_new());
    X509* c = certificate.get();
    // X.509 versions are stored from zero, so 2 means version 3, the one that allows extensions.
    require(c != nullptr && X509_set_version(c, 2) == 1, "making a certificate");
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial++);
    // The dates are taken as given and not compared with the clock, so expired or not yet valid
    // certificates can be made too.
    require(ASN1_TIME_set(X509_getm_notBefore(c), wanted.notBefore) != nullptr &&
                ASN1_TIME_set(X509_getm_notAfter(c), wanted.notAfter) != nullptr,
            "setting the dates");
    // This points into the certificate, so adding the entry changes its subject directly.
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(wanted.commonName.c_str()), -1, -1, 0);
    // The issuer name is copied, so a self-signed certificate needs its common name in place
    // before this. The public key must also be set before the key identifier is hashed from it
    // below.
    require(X509_set_issuer_name(c, issuer != nullptr ? X509_get_subject_name(issuer) : name) == 1 &&
                X509_set_pubkey(c, key) == 1,
            "naming the certificate");
    X509* signer = issuer != nullptr ? issuer : c;
    addExtension(c, signer, NID_basic_constraints, wanted.ca ? "critical,CA:TRUE" : "CA:FALSE");
    addExtension(c, signer, NID_subject_key_identifier, "hash");
    // Taken from the signer's subject key identifier. A self-signed certificate is its own signer,
    // so the extension above has to be added first.
    addExtension(c, signer, NID_authority_key_identifier, "keyid:always");
    // Other certificates get no key usage extension at all.
    if (wanted.ca) {
        addExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    if (!wanted.extendedKeyUsage.empty()) {
        addExtension(c, signer, NID_ext_key_usage, wanted.extendedKeyUsage.c_str());
    }
    if (!wanted.subjectAltNames.empty()) {
        addExtension(c, signer, NID_subject_alt_name, wanted.subjectAltNames.c_str());
    }
    const EVP_MD* digest = wanted.digest == SignatureDigest::Sha1  ? EVP_sha1()
                           : wanted.digest == SignatureDigest::Md5 ? EVP_md5()
                                                                   : EVP_sha256();
    // Signing comes last because the signature covers every field and extension set above; a later
    // change would make it invalid.
    require(X509_sign(c, issuerKey != nullptr ? issuerKey : key, digest) > 0, "signing");
    return certificate;
}

std::string CertificatePem(X509* certificate) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    require(PEM_write_bio_X509(bio.get(), certificate) == 1, "writing PEM");
    return contentOf(bio.get());
}

std::string CertificateDer(X509* certificate) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    require(i2d_X509_bio(bio.get(), certificate) == 1, "writing DER");
    return contentOf(bio.get());
}

// The password counts only for the encrypted forms; the plain ones pass no cipher and ignore it.
std::string KeyText(EVP_PKEY* key, KeyForm form, const std::string& password) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // OpenSSL's parameter is not const, though the password is only read.
    auto* pass = const_cast<char*>(password.c_str());
    const int passLength = static_cast<int>(password.size());
    int ok = 0;
    switch (form) {
    case KeyForm::Pkcs8:
        ok = PEM_write_bio_PKCS8PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
        break;
    case KeyForm::Pkcs8Encrypted:
        ok = PEM_write_bio_PKCS8PrivateKey(bio.get(), key, EVP_aes_256_cbc(), pass, passLength, nullptr,
                                           nullptr);
        break;
    case KeyForm::Traditional:
        ok = PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
        break;
    case KeyForm::TraditionalEncrypted:
        ok = PEM_write_bio_PrivateKey_traditional(bio.get(), key, EVP_aes_128_cbc(),
                                                  reinterpret_cast<unsigned char*>(pass), passLength, nullptr,
                                                  nullptr);
        break;
    case KeyForm::Pkcs8EncryptedDer:
        ok = i2d_PKCS8PrivateKey_bio(bio.get(), key, EVP_aes_256_cbc(), pass, passLength, nullptr, nullptr);
        break;
    }
    require(ok == 1, "writing a key");
    return contentOf(bio.get());
}

// Encrypts normally with one round, then swaps the algorithm block in front of the ciphertext. A
// count of 10000000 is therefore only written down here, and the work falls to whoever tries to
// decrypt.
std::string KeyAskingForRounds(EVP_PKEY* key, const std::string& password, int iterations, bool der) {
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> plain(EVP_PKEY2PKCS8(key),
                                                                                    PKCS8_PRIV_KEY_INFO_free);
    require(plain != nullptr, "taking the key's PKCS#8 form");
    // With -1 as the scheme, the given cipher selects PBES2; the 1 before the key is the round
    // count.
    std::unique_ptr<X509_SIG, decltype(&X509_SIG_free)> encrypted(
        PKCS8_encrypt(-1, EVP_aes_256_cbc(), password.data(), static_cast<int>(password.size()), nullptr, 0,
                      1, plain.get()),
        X509_SIG_free);
    require(encrypted != nullptr, "encrypting the key");
    // No salt or IV is given, so OpenSSL draws new random ones. They differ from those used for
    // the encryption, which is one more reason why the password does not fit.
    std::unique_ptr<X509_ALGOR, decltype(&X509_ALGOR_free)> asking(
        PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), iterations, nullptr, 0, nullptr, NID_hmacWithSHA256),
        X509_ALGOR_free);
    // Points into the encrypted structure, which keeps ownership; copying over it changes what is
    // written below.
    X509_ALGOR* algorithm = nullptr;
    X509_SIG_getm(encrypted.get(), &algorithm, nullptr);
    require(asking != nullptr && X509_ALGOR_copy(algorithm, asking.get()) == 1, "setting the rounds");
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    require((der ? i2d_PKCS8_bio(bio.get(), encrypted.get())
                 : PEM_write_bio_PKCS8(bio.get(), encrypted.get())) == 1,
            "writing the key");
    return contentOf(bio.get());
}

} // namespace velto::test
