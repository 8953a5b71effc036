#pragma once
// Fixtures of the update tests: a signing key made in the test (never kept),
// build archives as tar.gz, feeds, an HTTPS server that answers for the feed
// and release hosts, and installations whose wholeness can be read back.

#include "Updates/engine/UpdateAppcast.hpp"

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TestSupport/TestHttpsServer.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessory::updates::testing {

using tessory::testing::TestHttpReply;
using tessory::testing::TestHttpsServer;

class TestSigningKey {
public:
    TestSigningKey();
    ~TestSigningKey();
    TestSigningKey(const TestSigningKey&) = delete;
    TestSigningKey& operator=(const TestSigningKey&) = delete;

    const platform::Bytes& publicKey() const noexcept { return publicKey_; }
    std::string publicKeyBase64() const;
    // Base64 of the Ed25519 signature of `message`.
    std::string sign(platform::ByteView message) const;
    std::string sign(std::string_view message) const;

private:
    void* key_ = nullptr; // EVP_PKEY
    platform::Bytes publicKey_;
};

struct TestArchiveEntry {
    enum class Type { file, folder, symbolicLink, hardLink, fifo };
    std::string path;
    Type type = Type::file;
    std::string content; // a file's bytes, or a link's target
    unsigned mode = 0644;
};

platform::Bytes makeTarGz(const std::vector<TestArchiveEntry>& entries);
// The entries of a whole build: BUILD, bin/tessory (a script that prints the
// build it was shipped with, then the build file beside it), two payload files.
std::vector<TestArchiveEntry> buildEntries(const std::string& build);
platform::Bytes buildArchive(const std::string& build);

// Writes <root>/current as the build's entries would be extracted.
void installBuild(const std::filesystem::path& root, const std::string& build);
// The build <root>/current holds when every file of it is that build's;
// "mixture: ..." or "missing: ..." otherwise.
std::string installedBuildState(const std::filesystem::path& root);
// Names below the root other than "current".
std::vector<std::string> leftoversBelow(const std::filesystem::path& root);
// What an installed build's executable prints when run ("not started" when
// it cannot be).
std::string runInstalled(const std::filesystem::path& executable);

struct TestFeedItem {
    std::string version;
    std::string displayVersion;
    std::optional<std::string> archiveURL;
    std::optional<std::uint64_t> length;
    std::optional<std::string> signature;
    bool informationOnly = false;
};
std::string appcastText(const std::vector<TestFeedItem>& items);
// An item for an archive published at "https://<release host>/<name>".
TestFeedItem signedItem(const TestSigningKey& key, const std::string& build, const platform::Bytes& archive);
std::string releaseURL(const std::string& name);

// One TLS server for the feed and release hosts; the client reaches it under
// their names (resolve override) and the usual port (URL rewritten).
class UpdateServer {
public:
    UpdateServer();
    TestHttpsServer& server() noexcept { return server_; }
    std::shared_ptr<platform::HttpClient> client() const;

    // The feed at its stable address; a signature of nothing publishes none.
    void publishFeed(const std::string& text, const std::optional<std::string>& signature);
    void publishArchive(const std::string& name, TestHttpReply reply);

private:
    TestHttpsServer server_;
};

} // namespace tessory::updates::testing
