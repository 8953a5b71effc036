/*
 * Builds a certificate authority and its server certificates in memory with OpenSSL. Authority and
 * server certificates share one path: makeCertificate fills in the common fields, the caller adds
 * issuer name and extensions, the authority's key signs, and the result is encoded as PEM. The
 * constructor does this once for the self-signed authority and keeps key and certificate in Keys;
 * each issueServerCertificate call makes a fresh key and only reads that state. A failed step
 * throws through check, and the owning pointers release what was built so far.
 */
#include "TestSupport/TestCertificateAuthority.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace tessory::testing {

namespace {

// These deleters let unique_ptr own OpenSSL objects, so an exception from check frees them.
struct KeyFree {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};
struct BioFree {
    void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertificatePointer = std::unique_ptr<X509, CertificateFree>;
using BioPointer = std::unique_ptr<BIO, BioFree>;

void check(bool condition, const char* step) {
    if (!condition) throw std::runtime_error(std::string("test certificate: ") + step + " failed");
}

KeyPointer makeP256Key() {
    KeyPointer key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "P-256 key generation");
    return key;
}

void setRandomSerial(X509* certificate) {
    // BN_bin2bn reads the most significant byte first, so clearing the top bit of bytes[0] (0xFF
    // becomes 0x7F) keeps the serial below 2^127. Random serials keep certificates of one issuer
    // distinct without a stored counter.
    unsigned char bytes[16];
    check(RAND_bytes(bytes, sizeof bytes) == 1, "serial");
    bytes[0] &= 0x7F; // positive
    BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
    check(number != nullptr, "serial");
    // X509_get_serialNumber returns the certificate's own field, which is filled in place and must
    // not be freed here. The outcome is kept in a variable so that `number` is freed before check
    // can throw.
    const bool stored = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
    BN_free(number);
    check(stored, "serial");
}

void setCommonName(X509_NAME* name, const std::string& commonName) {
    // The first -1 has OpenSSL measure the text up to its terminating zero; the second appends the
    // entry, and 0 makes it a name component of its own. OpenSSL limits a common name to 64
    // characters, so a longer one throws.
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1,
          "subject name");
}

void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The context tells OpenSSL which certificates values such as "hash" and "keyid" refer to. The
    // subject's public key, and the issuer's key identifier where one is asked for, must therefore
    // be in place before the call.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "extension");
    // X509_add_ext stores a copy, so the local extension is freed whether or not adding worked.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    check(added, "extension");
}

// The result is unfinished: issuer name, extensions and signature are left to the caller, and
// signing must come last because the signature covers the other fields.
CertificatePointer makeCertificate(EVP_PKEY* subjectKey, const std::string& commonName) {
    CertificatePointer certificate(X509_new());
    check(certificate != nullptr, "certificate allocation");
    // Versions count from zero, so 2 means X.509 version 3, the one that allows extensions.
    check(X509_set_version(certificate.get(), 2) == 1, "version");
    setRandomSerial(certificate.get());
    // Offsets are in seconds from now: -3600 for the start and 172800 for the end. Starting in the
    // past keeps a slightly slow clock from finding the certificate not yet valid.
    check(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60 * 60) != nullptr, "validity");
    check(X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 2 * 24 * 60 * 60) != nullptr, "validity");
    check(X509_set_pubkey(certificate.get(), subjectKey) == 1, "public key");
    setCommonName(X509_get_subject_name(certificate.get()), commonName);
    return certificate;
}

std::string certificateToPem(X509* certificate) {
    BioPointer bio(BIO_new(BIO_s_mem()));
    check(bio != nullptr && PEM_write_bio_X509(bio.get(), certificate) == 1, "PEM encoding");
    char* data = nullptr;
    // `data` points into the BIO's own buffer, so the text is copied into the string before `bio`
    // frees it.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string keyToPem(EVP_PKEY* key) {
    BioPointer bio(BIO_new(BIO_s_mem()));
    // The null cipher writes the private key unencrypted, so a server can load it without a
    // passphrase.
    check(bio != nullptr && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "PEM encoding");
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

} // namespace

// Defined here so that the header needs no OpenSSL types. The destructor is defaulted below this
// point because unique_ptr needs the complete type to delete it.
struct TestCertificateAuthority::Keys {
    KeyPointer key;
    CertificatePointer certificate;
};

TestCertificateAuthority::TestCertificateAuthority(const std::string& commonName) : keys_(std::make_unique<Keys>()) {
    keys_->key = makeP256Key();
    keys_->certificate = makeCertificate(keys_->key.get(), commonName);
    X509* certificate = keys_->certificate.get();
    // Issuer and subject are the same name, and the certificate's own key signs it below, which
    // makes it self-signed.
    check(X509_set_issuer_name(certificate, X509_get_subject_name(certificate)) == 1, "issuer name");
    // Clients accept a certificate as an issuer only if it is marked as a CA, and a key usage
    // extension, when present, must allow certificate signing.
    addExtension(certificate, certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate, certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(certificate, certificate, NID_subject_key_identifier, "hash");
    // X509_sign returns the signature's size, so success is any value above zero, not exactly 1.
    check(X509_sign(certificate, keys_->key.get(), EVP_sha256()) > 0, "CA signature");
    certificatePem_ = certificateToPem(certificate);
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

void TestCertificateAuthority::writeCertificate(const std::filesystem::path& path) const {
    writeFixtureFile(path, certificatePem_);
}

TestServerCertificate
TestCertificateAuthority::issueServerCertificate(const std::vector<std::string>& dnsNames,
                                                 const std::vector<std::string>& ipAddresses) const {
    check(!dnsNames.empty() || !ipAddresses.empty(), "server certificate without names");
    auto key = makeP256Key();
    // The common name is the first DNS name, or the first address when there are none; the check
    // above guarantees that one exists.
    auto certificate = makeCertificate(key.get(), dnsNames.empty() ? ipAddresses.front() : dnsNames.front());
    X509* issuer = keys_->certificate.get();
    check(X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer)) == 1, "issuer name");

    std::string alternativeNames;
    for (const auto& name : dnsNames) alternativeNames += (alternativeNames.empty() ? "DNS:" : ",DNS:") + name;
    for (const auto& address : ipAddresses) alternativeNames += (alternativeNames.empty() ? "IP:" : ",IP:") + address;
    addExtension(certificate.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate.get(), issuer, NID_key_usage, "critical,digitalSignature");
    addExtension(certificate.get(), issuer, NID_ext_key_usage, "serverAuth");
    addExtension(certificate.get(), issuer, NID_subject_key_identifier, "hash");
    // Copies the authority's subject key identifier, and "always" makes its absence an error, so
    // this depends on the extension the constructor adds.
    addExtension(certificate.get(), issuer, NID_authority_key_identifier, "keyid:always");
    addExtension(certificate.get(), issuer, NID_subject_alt_name, alternativeNames);
    // The authority's key signs here, not the new server key, whose public half is already in the
    // certificate.
    check(X509_sign(certificate.get(), keys_->key.get(), EVP_sha256()) > 0, "server signature");
    // The new key is freed on return, so the PEM text handed back is its only remaining copy.
    return TestServerCertificate{certificateToPem(certificate.get()), keyToPem(key.get())};
}

} // namespace tessory::testing
