// The SSL files of a configuration, read as the service's TLS stack reads them: with OpenSSL.
#include "config/checks/ConfigChecks.h"

#include "config/model/ConfigFields.h"
#include "config/model/ConfigurationData.h"

#include "platform/FileAccess.h"
#include "platform/Files.h"

#include <openssl/bio.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace velto {

namespace {

struct Free {
    void operator()(X509* p) const { X509_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509_STORE* p) const { X509_STORE_free(p); }
    void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
    void operator()(OSSL_DECODER_CTX* p) const { OSSL_DECODER_CTX_free(p); }
    // Frees the stack but not the certificates in it: checkChain pushes pointers that the chain
    // vector still owns, and sk_X509_pop_free would free them twice.
    void operator()(STACK_OF(X509) * p) const { sk_X509_free(p); }
    void operator()(X509_SIG* p) const { X509_SIG_free(p); }
    void operator()(PBEPARAM* p) const { PBEPARAM_free(p); }
    void operator()(PBE2PARAM* p) const { PBE2PARAM_free(p); }
    void operator()(PBKDF2PARAM* p) const { PBKDF2PARAM_free(p); }
    void operator()(EXTENDED_KEY_USAGE* p) const { EXTENDED_KEY_USAGE_free(p); }
};
template <class T> using Owned = std::unique_ptr<T, Free>;

// OpenSSL keeps its errors in a queue of the thread: nothing of one check may reach the next.
struct ClearErrors {
    ~ClearErrors() { ERR_clear_error(); }
};

void add(std::vector<TFinding>& findings, const char* field, TSeverity severity, const char* code,
         std::string message) {
    findings.push_back({ServerFieldPath(field), severity, code, std::move(message)});
}

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// The bytes of one of the three files, or nothing with a finding that says why.
std::optional<std::string> readSslFile(const char* field, const std::string& path,
                                       const TCheckEnvironment& environment,
                                       std::vector<TFinding>& findings) {
    using TKind = TCheckEnvironment::TKind;
    // The tests run in order of cost and each failure returns at once, so a file gives at most one
    // finding here and its bytes are not requested until its kind and size have passed.
    if (path.empty()) {
        add(findings, field, TSeverity::Error, "ssl-file-not-set", "no file is given, and useSSL is on");
        return std::nullopt;
    }
    const TCheckEnvironment::TPathFacts facts = environment.Inspect(path);
    if (facts.kind == TKind::Missing) {
        add(findings, field, TSeverity::Error, "ssl-file-missing", quoted(path) + " does not exist");
        return std::nullopt;
    }
    if (facts.kind != TKind::Regular) {
        add(findings, field, TSeverity::Error, "ssl-file-not-regular",
            quoted(path) + (facts.kind == TKind::Folder ? " is a folder" : " is not a regular file"));
        return std::nullopt;
    }
    if (facts.size == 0) {
        add(findings, field, TSeverity::Error, "ssl-file-empty", quoted(path) + " is empty");
        return std::nullopt;
    }
    // Far larger than any certificate bundle: not read, so that a wrong path costs nothing.
    if (facts.size > kMaxSslFileSize) {
        add(findings, field, TSeverity::Error, "ssl-file-too-large",
            quoted(path) + " has " + std::to_string(facts.size) +
                " bytes, too many for a certificate or a key");
        return std::nullopt;
    }
    // The file can grow after Inspect, so the limit is given to Read as well. The casts of the
    // size to int and long further down rely on it: 4 MiB is 4,194,304 bytes, far within both.
    TCheckEnvironment::TRead read = environment.Read(path, kMaxSslFileSize);
    if (!read.bytes) {
        add(findings, field, TSeverity::Error, "ssl-file-unreadable",
            quoted(path) + " cannot be read: " + read.failure);
    }
    return std::move(read.bytes);
}

// Password callback for the PEM readers that offers none. With a null callback and no password,
// OpenSSL's default one would prompt on the terminal when it meets an encrypted block.
int noPassword(char*, int, int, void*) {
    return 0;
}

// Every certificate of a PEM file, or the one of a DER file.
std::vector<Owned<X509>> readCertificates(const std::string& bytes) {
    const ClearErrors clear;
    std::vector<Owned<X509>> certificates;
    Owned<BIO> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    while (bio) {
        // Each call goes on where the last one stopped and passes over PEM blocks of other kinds,
        // such as a private key in the same file. The end of the input also comes back as null
        // with an error in the queue, which `clear` removes on return.
        X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, noPassword, nullptr);
        if (certificate == nullptr) {
            break;
        }
        certificates.emplace_back(certificate);
    }
    if (certificates.empty()) {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        if (X509* certificate = d2i_X509(nullptr, &data, static_cast<long>(bytes.size()))) {
            certificates.emplace_back(certificate);
        }
    }
    return certificates;
}

std::string subjectOf(X509* certificate) {
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    // XN_FLAG_RFC2253 escapes control characters and bytes above 127, so the subject comes out as
    // plain ASCII and the cut at 200 can't split a multi-byte character.
    if (!bio || X509_NAME_print_ex(bio.get(), X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253) < 0) {
        return "?";
    }
    char* text = nullptr;
    // The pointer is into the BIO's own memory, so the text has to be copied before `bio` is
    // freed.
    const long size = BIO_get_mem_data(bio.get(), &text);
    // A subject is no secret, but it is outside input: kept to a sensible length.
    return std::string(text, static_cast<std::size_t>(std::min<long>(size, 200)));
}

std::string dateOf(const ASN1_TIME* time) {
    std::tm tm{};
    if (ASN1_TIME_to_tm(time, &tm) != 1) {
        return "?";
    }
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &tm);
    return text;
}

void checkValidity(const char* field, X509* certificate, std::time_t now, std::vector<TFinding>& findings) {
    const ClearErrors clear;
    const std::string name = "the certificate \"" + subjectOf(certificate) + "\"";
    const ASN1_TIME* notBefore = X509_get0_notBefore(certificate);
    const ASN1_TIME* notAfter = X509_get0_notAfter(certificate);
    // 30 days are 2,592,000 seconds: checked on 1 March, a certificate that ends on 20 March gives
    // the warning and one that ends on 5 April gives nothing.
    std::time_t soon = now + 30 * 24 * 3600;
    // X509_cmp_time gives 1 when the certificate's date is later than the other and -1 when it is
    // earlier or equal, so a certificate whose notAfter is this very second counts as expired.
    if (X509_cmp_time(notBefore, &now) > 0) {
        add(findings, field, TSeverity::Error, "certificate-not-yet-valid",
            name + " is valid only from " + dateOf(notBefore));
    }
    if (X509_cmp_time(notAfter, &now) < 0) {
        add(findings, field, TSeverity::Error, "certificate-expired",
            name + " expired on " + dateOf(notAfter));
    } else if (X509_cmp_time(notAfter, &soon) < 0) {
        add(findings, field, TSeverity::Warning, "certificate-expires-soon",
            name + " expires on " + dateOf(notAfter));
    }
}

// The usages an extended key usage names, as OpenSSL calls them ("clientAuth, codeSigning").
std::string usagesOf(X509* certificate) {
    // X509_get_ext_d2i returns a new object for the caller to free, or null when the extension is
    // absent; the loop then doesn't run and the result is "nothing".
    Owned<EXTENDED_KEY_USAGE> usages(
        static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(certificate, NID_ext_key_usage, nullptr, nullptr)));
    std::string names;
    for (int i = 0; usages && i < sk_ASN1_OBJECT_num(usages.get()); ++i) {
        const ASN1_OBJECT* usage = sk_ASN1_OBJECT_value(usages.get(), i);
        std::string name;
        // OBJ_nid2sn answers "UNDEF", not null, for an unknown usage, so NID_undef is tested too;
        // such a usage is shown as its dotted number.
        if (const char* known = OBJ_nid2sn(OBJ_obj2nid(usage));
            known != nullptr && OBJ_obj2nid(usage) != NID_undef) {
            name = known;
        } else {
            char dotted[80];
            name = OBJ_obj2txt(dotted, sizeof dotted, usage, 1) > 0 ? dotted : "?";
        }
        names += (names.empty() ? "" : ", ") + name;
    }
    // Outside input: kept to a sensible length.
    return names.empty() ? "nothing" : names.substr(0, 200);
}

// What clients ask of the certificate a server shows, beyond its dates and its chain.
void checkServerCertificate(X509* certificate, std::vector<TFinding>& findings) {
    const ClearErrors clear;
    const std::string name = "the certificate \"" + subjectOf(certificate) + "\"";
    int digest = NID_undef;
    int signer = NID_undef;
    // Splits the signature algorithm into digest and key type: sha1WithRSAEncryption gives
    // NID_sha1 and is reported, sha256WithRSAEncryption passes. Ed25519 names no separate digest,
    // so `digest` stays NID_undef and gives no finding.
    if (OBJ_find_sigid_algs(X509_get_signature_nid(certificate), &digest, &signer) == 1 &&
        (digest == NID_sha1 || digest == NID_md5)) {
        add(findings, "certFile", TSeverity::Error, "certificate-signature-weak",
            name + " is signed with " + (digest == NID_sha1 ? "SHA-1" : "MD5") +
                ", which clients no longer accept");
    }
    if (const EVP_PKEY* key = X509_get0_pubkey(certificate)) {
        const bool rsa = EVP_PKEY_is_a(key, "RSA") == 1 || EVP_PKEY_is_a(key, "RSA-PSS") == 1;
        const bool ec = EVP_PKEY_is_a(key, "EC") == 1;
        // Key types other than RSA and EC get 0, which no positive size is below, so the message
        // can choose between those two names. An RSA key of 1024 bits or an EC key of 224 warns;
        // 2048 and 256 don't.
        const int least = rsa ? 2048 : ec ? 256 : 0;
        const int bits = EVP_PKEY_get_bits(key);
        if (bits > 0 && bits < least) {
            add(findings, "certFile", TSeverity::Warning, "certificate-key-too-small",
                name + " has " + (rsa ? "an RSA" : "an EC") + " key of " + std::to_string(bits) +
                    " bits, fewer than " + std::to_string(least));
        }
    }
    const std::uint32_t extensions = X509_get_extension_flags(certificate);
    if ((extensions & EXFLAG_CA) != 0) {
        add(findings, "certFile", TSeverity::Error, "certificate-is-ca",
            name + " is a CA certificate (basicConstraints CA:TRUE), not a server's: clients refuse it");
    }
    // The flag tells that the extension is present. A certificate without one isn't restricted to
    // particular uses, so only a list that leaves out serverAuth, such as clientAuth alone, is
    // reported.
    if ((extensions & EXFLAG_XKUSAGE) != 0 &&
        (X509_get_extended_key_usage(certificate) & XKU_SSL_SERVER) == 0) {
        add(findings, "certFile", TSeverity::Error, "certificate-not-for-servers",
            name + " is for " + usagesOf(certificate) +
                " only (extended key usage), without serverAuth: clients refuse it for a server");
    }
    if (X509_get_ext_by_NID(certificate, NID_subject_alt_name, -1) < 0) {
        add(findings, "certFile", TSeverity::Warning, "certificate-without-san",
            name + " has no subject alternative name: clients that ignore the common name refuse it");
    }
}

// A private key that others may read is no longer private; one they may change can be swapped.
void checkKeyFileAccess(const std::string& path, const TCheckEnvironment& environment,
                        std::vector<TFinding>& findings) {
    // An unset, missing or irregular key file returns quietly, because readSslFile has already
    // reported it for this field before CheckSslFiles gets here.
    if (path.empty()) {
        return;
    }
    const TCheckEnvironment::TPathFacts facts = environment.Inspect(path);
    if (facts.kind != TCheckEnvironment::TKind::Regular) {
        return;
    }
    const platform::TExposure exposure = platform::ExposureOfMode(facts.mode, platform::PathFromUtf8(path));
    if (!exposure.othersMayRead && !exposure.othersMayWrite) {
        return;
    }
    const char* may = exposure.othersMayRead && exposure.othersMayWrite ? "read and changed"
                      : exposure.othersMayRead                          ? "read"
                                                                        : "changed";
    add(findings, "keyFile", TSeverity::Warning, "key-file-permissions",
        quoted(path) + " (mode " + exposure.permissions + ") can be " + may +
            " by its group or others; run: " + exposure.restrictCommand);
}

std::vector<Owned<X509>> certificatesOf(const char* field, const std::string& path,
                                        const TCheckEnvironment& environment,
                                        std::vector<TFinding>& findings) {
    const std::optional<std::string> bytes = readSslFile(field, path, environment, findings);
    if (!bytes) {
        return {};
    }
    std::vector<Owned<X509>> certificates = readCertificates(*bytes);
    // An empty result always comes with a finding, from here or from readSslFile, so the caller
    // can skip its further checks without saying why.
    if (certificates.empty()) {
        add(findings, field, TSeverity::Error, "certificate-unreadable",
            quoted(path) + " holds no certificate (PEM or DER)");
    }
    for (const auto& certificate : certificates) {
        checkValidity(field, certificate.get(), environment.Now(), findings);
    }
    return certificates;
}

// The private key in the bytes, in any form OpenSSL reads (PEM or DER; PKCS#8, encrypted or not;
// the traditional form, with "Proc-Type: 4,ENCRYPTED" or not). With a password it is used for an
// encrypted key; without one, *encrypted tells whether the key asked for a password.
Owned<EVP_PKEY> decodeKey(const std::string& bytes, const std::string* password, bool* encrypted) {
    const ClearErrors clear;
    EVP_PKEY* key = nullptr;
    Owned<OSSL_DECODER_CTX> decoder(
        OSSL_DECODER_CTX_new_for_pkey(&key, nullptr, nullptr, nullptr, EVP_PKEY_KEYPAIR, nullptr, nullptr));
    if (!decoder) {
        return nullptr;
    }
    if (password != nullptr) {
        OSSL_DECODER_CTX_set_passphrase(
            decoder.get(), reinterpret_cast<const unsigned char*>(password->data()), password->size());
    } else {
        OSSL_DECODER_CTX_set_passphrase_cb(
            decoder.get(),
            [](char*, std::size_t, std::size_t*, const OSSL_PARAM*, void* asked) {
                *static_cast<bool*>(asked) = true;
                // No password is supplied, so decoding an encrypted key fails; the flag set just
                // before lets keyOf tell that from a file without a key.
                return 0;
            },
            encrypted);
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t size = bytes.size();
    // The decoder moves `data` and lowers `size` as it reads, so both are copies. It stores the
    // key through the address given at creation; EVP_PKEY_free accepts null if none was stored.
    if (OSSL_DECODER_from_data(decoder.get(), &data, &size) != 1) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return Owned<EVP_PKEY>(key);
}

// Opening a key costs as many hash rounds as its file asks for: beyond this, the password is not
// tried (the file decides; 100 million take most of a minute).
constexpr std::uint64_t kMaxKeyIterations = 10'000'000;

// The iteration count that an encrypted PKCS#8 key (PEM or DER) names for deriving its key from
// the password, read from its algorithm parameters without deriving anything; nothing for any
// other form.
std::optional<std::uint64_t> pkcs8Iterations(const std::string& bytes) {
    const ClearErrors clear;
    Owned<BIO> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    Owned<X509_SIG> encrypted(bio ? PEM_read_bio_PKCS8(bio.get(), nullptr, noPassword, nullptr) : nullptr);
    if (!encrypted) {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        encrypted.reset(d2i_X509_SIG(nullptr, &data, static_cast<long>(bytes.size())));
    }
    if (!encrypted) {
        return std::nullopt;
    }
    const X509_ALGOR* algorithm = nullptr;
    X509_SIG_get0(encrypted.get(), &algorithm, nullptr);
    const ASN1_OBJECT* id = nullptr;
    const void* parameter = nullptr;
    int parameterType = 0;
    X509_ALGOR_get0(&id, &parameterType, &parameter, algorithm);
    // The parameters must be an ASN.1 sequence before they can be unpacked as one of the
    // structures below. Unpacking takes the ASN1_TYPE itself, not the value X509_ALGOR_get0 hands
    // out, hence algorithm->parameter.
    if (parameterType != V_ASN1_SEQUENCE) {
        return std::nullopt;
    }
    const ASN1_TYPE* parameters = algorithm->parameter;
    const ASN1_INTEGER* iterations = nullptr;
    // These owners are declared outside the branches because `iterations` points into one of them
    // until the count is read at the end.
    Owned<PBE2PARAM> pbes2;
    Owned<PBKDF2PARAM> pbkdf2;
    Owned<PBEPARAM> pbes1;
    if (OBJ_obj2nid(id) == NID_pbes2) {
        pbes2.reset(
            static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), parameters)));
        // PBES2 names its key derivation separately. The count is read for PBKDF2; scrypt, for
        // one, has cost parameters of another kind, so the result is nothing.
        if (!pbes2 || pbes2->keyfunc == nullptr || OBJ_obj2nid(pbes2->keyfunc->algorithm) != NID_id_pbkdf2) {
            return std::nullopt;
        }
        pbkdf2.reset(static_cast<PBKDF2PARAM*>(
            ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbes2->keyfunc->parameter)));
        iterations = pbkdf2 ? pbkdf2->iter : nullptr;
    } else {
        // The older schemes (PKCS#5 v1, PKCS#12) give a salt and a count.
        pbes1.reset(static_cast<PBEPARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), parameters)));
        iterations = pbes1 ? pbes1->iter : nullptr;
    }
    std::uint64_t count = 0;
    // A missing count gives nothing; one that doesn't fit gives UINT64_MAX, which is above the
    // limit, so keyOf doesn't try the password and writes "an impossible number of". A count of
    // 600,000 is returned as it is.
    if (iterations == nullptr || ASN1_INTEGER_get_uint64(&count, iterations) != 1) {
        // Negative or beyond 64 bits: no count a sound key gives.
        return iterations == nullptr ? std::nullopt : std::optional<std::uint64_t>(UINT64_MAX);
    }
    return count;
}

// Opens the key without a password first, then with the stored one if the file asked for it. Each
// null result comes with one finding that says why, so the caller can leave out the comparison
// with the certificate.
Owned<EVP_PKEY> keyOf(const std::string& path, const std::string& password,
                      const TCheckEnvironment& environment, std::vector<TFinding>& findings) {
    const std::optional<std::string> bytes = readSslFile("keyFile", path, environment, findings);
    if (!bytes) {
        return nullptr;
    }
    bool encrypted = false;
    if (Owned<EVP_PKEY> key = decodeKey(*bytes, nullptr, &encrypted)) {
        if (!password.empty()) {
            add(findings, "sslKeyPassword", TSeverity::Warning, "key-not-encrypted",
                "the key in " + quoted(path) + " is not encrypted, so the stored key password is not used");
        }
        return key;
    }
    if (!encrypted) {
        add(findings, "keyFile", TSeverity::Error, "key-unreadable",
            quoted(path) + " holds no private key (PEM or DER, PKCS#8 or the traditional form)");
        return nullptr;
    }
    // This has to come before the second decodeKey, which does the hashing. Exactly 10,000,000
    // rounds are still tried; 20,000,000 give a warning, not an error, since the password may well
    // be right.
    if (const auto iterations = pkcs8Iterations(*bytes); iterations && *iterations > kMaxKeyIterations) {
        add(findings, "keyFile", TSeverity::Warning, "ssl-key-iterations-too-many",
            "the key in " + quoted(path) + " asks for " +
                (*iterations == UINT64_MAX ? std::string("an impossible number of")
                                           : std::to_string(*iterations)) +
                " password hashing rounds, more than " + std::to_string(kMaxKeyIterations) +
                "; its password was not tried");
        return nullptr;
    }
    // Passed by address even when empty, so an empty stored password is tried as a password and
    // the callback, which would write through the null `encrypted`, is not installed.
    Owned<EVP_PKEY> key = decodeKey(*bytes, &password, nullptr);
    if (!key) {
        add(findings, "sslKeyPassword", TSeverity::Error, "key-password-wrong",
            "the stored key password does not open the encrypted key in " + quoted(path));
    }
    return key;
}

// `chain` must not be empty, as its first certificate is the one verified; CheckSslFiles tests
// that.
void checkChain(const std::vector<Owned<X509>>& roots, const std::vector<Owned<X509>>& chain,
                std::vector<TFinding>& findings) {
    const ClearErrors clear;
    Owned<X509_STORE> store(X509_STORE_new());
    Owned<STACK_OF(X509)> untrusted(sk_X509_new_null());
    // Declared last so that it is freed first: it uses the store and the stack.
    Owned<X509_STORE_CTX> context(X509_STORE_CTX_new());
    if (!store || !untrusted || !context) {
        return;
    }
    for (const auto& root : roots) {
        // The store takes its own reference, so `roots` keeps ownership.
        X509_STORE_add_cert(store.get(), root.get());
    }
    // Starts at 1, because the first certificate is the server's own. The others are only
    // candidates for building the path: in a file with server, A and B, A and B are offered, but
    // the path must still end at a certificate from the root file.
    for (std::size_t i = 1; i < chain.size(); ++i) {
        sk_X509_push(untrusted.get(), chain[i].get());
    }
    if (X509_STORE_CTX_init(context.get(), store.get(), chain.front().get(), untrusted.get()) != 1) {
        return;
    }
    // Dates have findings of their own; the root file may hold an intermediate to stop at.
    X509_STORE_CTX_set_flags(context.get(), X509_V_FLAG_NO_CHECK_TIME | X509_V_FLAG_PARTIAL_CHAIN);
    if (X509_verify_cert(context.get()) != 1) {
        add(findings, "certFile", TSeverity::Error, "chain-broken",
            "the certificate does not lead to the root certificate: " +
                std::string(X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get()))));
    }
}

} // namespace

// UseSSL isn't tested here, so a caller must do it, as TNewFindings::Compare does. Findings are
// appended in a fixed order: root file, certificate file, key, key access, the server
// certificate's own properties, then the comparisons of certificate with key and with roots.
void CheckSslFiles(const TRestServerConfiguration& configuration, const TCheckEnvironment& environment,
                   std::vector<TFinding>& findings) {
    const TRestServerConnectionSettings& s = configuration.ServerConnectionSettings();
    const std::vector<Owned<X509>> roots =
        certificatesOf("rootCertFile", s.RootCertFile(), environment, findings);
    const std::vector<Owned<X509>> chain = certificatesOf("certFile", s.CertFile(), environment, findings);
    // Without the key password read from the file, only the key file itself can be looked at.
    Owned<EVP_PKEY> key;
    if (configuration.ProtectedValuesRead()) {
        key = keyOf(s.KeyFile(), s.SSLKeyPassword(), environment, findings);
    } else {
        readSslFile("keyFile", s.KeyFile(), environment, findings);
    }
    checkKeyFileAccess(s.KeyFile(), environment, findings);
    // The server's own certificate has to come first in certFile; whatever stands there is what
    // the checks below look at.
    if (!chain.empty()) {
        checkServerCertificate(chain.front().get(), findings);
    }
    if (key && !chain.empty()) {
        const ClearErrors clear;
        // Only 1 means equal. An RSA certificate with an EC key gives a negative result, not 0,
        // and is a mismatch too.
        if (EVP_PKEY_eq(X509_get0_pubkey(chain.front().get()), key.get()) != 1) {
            add(findings, "keyFile", TSeverity::Error, "key-mismatch",
                "the key does not belong to the certificate in " + quoted(s.CertFile()));
        }
    }
    // If either file gave no certificate, that is already reported, and a broken chain would just
    // repeat it.
    if (!roots.empty() && !chain.empty()) {
        checkChain(roots, chain, findings);
    }
}

} // namespace velto
