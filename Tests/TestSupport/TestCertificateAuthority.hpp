#pragma once
// A certificate authority made at test time, for TLS servers that tests start
// on 127.0.0.1 (see TestHttpsServer).
//
// Each instance makes a fresh P-256 key and a self-signed CA certificate
// (valid from an hour ago for two days), and issues P-256 server certificates
// for the names and addresses a test asks for. Nothing is read from or
// written to disk unless a test writes the PEM text itself. A client that
// trusts `certificatePem()` accepts the server; one that trusts another
// authority refuses it. Immutable after construction; safe to share.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tessory::testing {

struct TestServerCertificate {
    std::string certificatePem;
    std::string privateKeyPem;
};

class TestCertificateAuthority {
public:
    // `commonName` names the authority in its certificate.
    explicit TestCertificateAuthority(const std::string& commonName = "Tessory Test Authority");
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    const std::string& certificatePem() const noexcept { return certificatePem_; }
    // Writes the authority's certificate as a PEM bundle a client can trust.
    void writeCertificate(const std::filesystem::path& path) const;

    // A server certificate with these subject alternative names (DNS names
    // and IPv4 addresses), for serverAuth, signed by this authority.
    TestServerCertificate issueServerCertificate(const std::vector<std::string>& dnsNames,
                                                 const std::vector<std::string>& ipAddresses) const;

private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
    std::string certificatePem_;
};

} // namespace tessory::testing
