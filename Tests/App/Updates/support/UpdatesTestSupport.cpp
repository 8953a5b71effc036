/*
 * Supplies the update tests with signing keys, archives, installed builds, feeds and a local HTTPS
 * server. The function buildEntries() is the single description of a build: buildArchive() packs
 * it, installBuild() writes it to disk, and installedBuildState() compares a folder against it, so
 * these stay in step. For downloads, signedItem() describes an archive and appcastText() turns
 * such items into a feed. UpdateServer then serves feed and archives, and its client() sends
 * requests for the real update hosts to that server.
 */
#include "support/UpdatesTestSupport.hpp"

#include "Updates/state/ProductUpdateConfiguration.hpp"

#include "TessoryPlatform/text/Base64.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace tessory::updates::testing {

namespace fs = std::filesystem;

// Makes a new random Ed25519 key pair per object, so signatures from two instances do not verify
// against each other's public key.
TestSigningKey::TestSigningKey() {
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (context == nullptr || EVP_PKEY_keygen_init(context) != 1 || EVP_PKEY_keygen(context, &key) != 1) {
        // Also reached when the context is null, which EVP_PKEY_CTX_free accepts.
        EVP_PKEY_CTX_free(context);
        throw std::runtime_error("Ed25519 key generation failed");
    }
    EVP_PKEY_CTX_free(context);
    key_ = key;
    // In and out: OpenSSL reads the buffer's capacity here and writes back the key's size, which
    // is 32 bytes for Ed25519.
    std::size_t length = 32;
    publicKey_.resize(length);
    if (EVP_PKEY_get_raw_public_key(key, publicKey_.data(), &length) != 1 || length != 32) {
        throw std::runtime_error("Ed25519 public key unreadable");
    }
}

TestSigningKey::~TestSigningKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

std::string TestSigningKey::publicKeyBase64() const { return platform::base64Encode(publicKey_); }

std::string TestSigningKey::sign(platform::ByteView message) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // An Ed25519 signature is 64 bytes, whatever the length of the message.
    platform::Bytes signature(64);
    std::size_t length = signature.size();
    // The digest argument stays null because Ed25519 hashes internally; OpenSSL offers it only
    // through the one-shot EVP_DigestSign, not through update calls. The && chain stops at the
    // first failure, and the context is freed before the throw.
    const bool signed_ = context != nullptr &&
                         EVP_DigestSignInit(context, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_)) == 1 &&
                         EVP_DigestSign(context, signature.data(), &length, message.data(), message.size()) == 1;
    EVP_MD_CTX_free(context);
    if (!signed_) throw std::runtime_error("Ed25519 signing failed");
    return platform::base64Encode(signature);
}

std::string TestSigningKey::sign(std::string_view message) const {
    return sign(platform::ByteView(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
}

// Packs the entries in the given order, with paths and link targets as they stand, so tests can
// also build archives with unusual contents. For both kinds of link, content holds the target; for
// folders and fifos it is not used.
platform::Bytes makeTarGz(const std::vector<TestArchiveEntry>& entries) {
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    std::vector<std::uint8_t> buffer(16 * 1024 * 1024);
    std::size_t used = 0;
    if (archive_write_open_memory(writer, buffer.data(), buffer.size(), &used) != ARCHIVE_OK) {
        throw std::runtime_error("archive writer");
    }
    for (const auto& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.c_str());
        archive_entry_set_perm(entry, item.mode);
        switch (item.type) {
        case TestArchiveEntry::Type::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The size has to be set before the header is written, since tar stores it there and
            // libarchive limits the data that follows to it.
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
            break;
        case TestArchiveEntry::Type::folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
        case TestArchiveEntry::Type::symbolicLink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.content.c_str());
            break;
        case TestArchiveEntry::Type::hardLink:
            // A hard link is a regular entry with a link target; it gets no size and no data of
            // its own.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, item.content.c_str());
            break;
        case TestArchiveEntry::Type::fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
        }
        archive_write_header(writer, entry);
        if (item.type == TestArchiveEntry::Type::file) {
            archive_write_data(writer, item.content.data(), item.content.size());
        }
        archive_entry_free(entry);
    }
    // Closing flushes the compressor and the last block, so the value of used is final only after
    // this. Trimming the buffer earlier would cut off the end of the archive.
    archive_write_close(writer);
    archive_write_free(writer);
    buffer.resize(used);
    return buffer;
}

std::vector<TestArchiveEntry> buildEntries(const std::string& build) {
    // The script prints the build number written into it, then the content of the BUILD file
    // beside bin. A complete build 42 prints "42 42"; a script of 41 next to the BUILD file of 42
    // prints "41 42", which exposes a mixed installation.
    const std::string script = "#!/bin/sh\n"
                               "# shipped with build " + build + "\n"
                               "here=\"$(dirname \"$0\")\"\n"
                               "echo \"" + build + " $(cat \"$here/../BUILD\")\"\n";
    // BUILD must end in exactly one newline, as installedBuildState() cuts off one character. The
    // fill letter of large.bin comes from the length of the build string: "42" has two characters
    // and gives 'c'.
    return {
        {"bin", TestArchiveEntry::Type::folder, "", 0755},
        {"bin/tessory", TestArchiveEntry::Type::file, script, 0755},
        {"BUILD", TestArchiveEntry::Type::file, build + "\n", 0644},
        {"share/tessory/payload.txt", TestArchiveEntry::Type::file, "payload of " + build + "\n", 0644},
        {"share/tessory/large.bin", TestArchiveEntry::Type::file, std::string(200'000, static_cast<char>('a' + build.size() % 20)), 0644},
    };
}

platform::Bytes buildArchive(const std::string& build) { return makeTarGz(buildEntries(build)); }

void installBuild(const fs::path& root, const std::string& build) {
    const fs::path current = root / "current";
    fs::create_directories(current);
    for (const auto& entry : buildEntries(build)) {
        if (entry.type == TestArchiveEntry::Type::folder) {
            fs::create_directories(current / entry.path);
            continue;
        }
        // Needed because share/tessory has no folder entry of its own.
        fs::create_directories((current / entry.path).parent_path());
        // The temporary stream closes at the end of this statement, so the content is written out
        // before the permissions change.
        std::ofstream(current / entry.path, std::ios::binary) << entry.content;
        fs::permissions(current / entry.path, static_cast<fs::perms>(entry.mode));
    }
}

namespace {

std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    // A file that cannot be opened gives nullopt, while an empty one gives an empty string;
    // callers tell the two apart.
    if (!stream) return std::nullopt;
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

} // namespace

// Returns what the program writes to standard output, final newline included. The shell starts it,
// so a missing executable gives empty output rather than "not started", which is kept for a failed
// popen.
std::string runInstalled(const fs::path& executable) {
    std::string output;
    FILE* pipe = ::popen(("'" + executable.string() + "'").c_str(), "r");
    if (pipe == nullptr) return "not started";
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ::pclose(pipe);
    return output;
}

// Takes the number from BUILD, rebuilds the expected entries for it and compares each file's
// content. The result is the bare number if they agree, otherwise a text naming the first entry
// that is missing or differs. Permissions and additional files do not affect it.
std::string installedBuildState(const fs::path& root) {
    const fs::path current = root / "current";
    const auto build = readFile(current / "BUILD");
    if (!build || build->empty()) return "missing: BUILD";
    // Drops the newline, "42\n" becoming "42". The check for empty above keeps size() - 1 from
    // wrapping around.
    const std::string number = build->substr(0, build->size() - 1);
    for (const auto& entry : buildEntries(number)) {
        if (entry.type == TestArchiveEntry::Type::folder) {
            if (!fs::is_directory(current / entry.path)) return "missing: " + entry.path;
            continue;
        }
        const auto content = readFile(current / entry.path);
        if (!content) return "missing: " + entry.path;
        if (*content != entry.content) return "mixture: " + entry.path + " is not of build " + number;
    }
    return number;
}

// Looks at direct children of root only. Directory order is unspecified, so a caller expecting
// several names should not rely on their order.
std::vector<std::string> leftoversBelow(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.path().filename() != "current") names.push_back(entry.path().filename().string());
    }
    return names;
}

std::string releaseURL(const std::string& name) {
    return "https://" + std::string(ProductUpdateConfiguration::releaseHost()) + "/" + name;
}

std::string appcastText(const std::vector<TestFeedItem>& items) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<rss version=\"2.0\" xmlns:tessory=\"https://tessory.app/xml/update\">\n<channel>\n"
                       "<title>Tessory</title>\n";
    for (const auto& item : items) {
        text += "<item>\n<title>Tessory " + item.displayVersion + "</title>\n";
        text += "<tessory:version>" + item.version + "</tessory:version>\n";
        text += "<tessory:shortVersionString>" + item.displayVersion + "</tessory:shortVersionString>\n";
        if (item.informationOnly) text += "<tessory:informationalUpdate/>\n";
        // One field is enough to open the archive element, and absent ones are left out, so a test
        // can publish an item lacking just its length or signature. Values go in unescaped and
        // must already be valid XML text.
        if (item.archiveURL || item.length || item.signature) {
            text += "<tessory:archive>\n";
            if (item.archiveURL) text += "<tessory:url>" + *item.archiveURL + "</tessory:url>\n";
            if (item.length) text += "<tessory:length>" + std::to_string(*item.length) + "</tessory:length>\n";
            if (item.signature) text += "<tessory:edSignature>" + *item.signature + "</tessory:edSignature>\n";
            text += "</tessory:archive>\n";
        }
        text += "</item>\n";
    }
    return text + "</channel>\n</rss>\n";
}

TestFeedItem signedItem(const TestSigningKey& key, const std::string& build, const platform::Bytes& archive) {
    // Length and signature come from the same bytes, so publish exactly this archive under the
    // matching name. Build "42" gets display version "42.0" and the file name Tessory-42.tar.gz.
    return {build, build + ".0", releaseURL("Tessory-" + build + ".tar.gz"), archive.size(), key.sign(archive), false};
}

namespace {

// Adds the test server's port to URLs of the update hosts, so the client
// reaches it under their own names and certificate.
class PortAddingClient final : public platform::HttpClient {
public:
    PortAddingClient(std::uint16_t port, const fs::path& authority) : port_(port) {
        platform::HttpCurlClientOptions options;
        options.caBundlePath = authority;
        for (const auto host : {ProductUpdateConfiguration::webHost(), ProductUpdateConfiguration::releaseHost()}) {
            // An override applies to a host and port together, so this port must be the one
            // perform() puts in the URL.
            options.resolveOverrides.push_back({.host = std::string(host), .port = port, .address = "127.0.0.1"});
        }
        client_ = std::make_unique<platform::HttpCurlClient>(options);
    }

    platform::HttpResponse perform(const platform::HttpRequest& request, std::stop_token stop) override {
        platform::HttpRequest routed = request;
        for (const auto host : {ProductUpdateConfiguration::webHost(), ProductUpdateConfiguration::releaseHost()}) {
            // The closing slash makes the whole host match and leaves URLs that already name a
            // port alone. A rewritten URL therefore cannot match again in the next round.
            const std::string prefix = "https://" + std::string(host) + "/";
            if (routed.url.starts_with(prefix)) {
                // Starting at size() - 1 keeps the slash: with port 5000, "/a.tar.gz" after the
                // host becomes ":5000/a.tar.gz".
                routed.url = "https://" + std::string(host) + ":" + std::to_string(port_) + routed.url.substr(prefix.size() - 1);
            }
        }
        return client_->perform(routed, std::move(stop));
    }

private:
    std::uint16_t port_;
    std::unique_ptr<platform::HttpCurlClient> client_;
};

} // namespace

UpdateServer::UpdateServer()
    : server_(TestHttpsServer::Options{.tls = true,
                                       .extraDnsNames = {std::string(ProductUpdateConfiguration::webHost()),
                                                         std::string(ProductUpdateConfiguration::releaseHost())}}) {}

std::shared_ptr<platform::HttpClient> UpdateServer::client() const {
    return std::make_shared<PortAddingClient>(server_.port(), server_.caCertificatePath());
}

void UpdateServer::publishFeed(const std::string& text, const std::optional<std::string>& signature) {
    const std::string path(ProductUpdateConfiguration::kFeedPath);
    server_.on(path, TestHttpReply::text(200, text));
    // Without a signature the .sig path is not touched. The added newline means that readers of
    // the signature must cope with trailing white space.
    if (signature) server_.on(path + ".sig", TestHttpReply::text(200, *signature + "\n"));
}

void UpdateServer::publishArchive(const std::string& name, TestHttpReply reply) {
    // The path matches the one in releaseURL(name), so pass the same name to both. The caller
    // chooses the reply, which may just as well be an error.
    server_.on("/" + name, std::move(reply));
}

} // namespace tessory::updates::testing
