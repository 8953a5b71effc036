// The engine against a local HTTPS feed signed by a key made in the test:
// an update found, downloaded with progress, verified, staged and switched
// in; and each refusal leaving the installed build whole.

#include "Updates/engine/UpdateEngine.hpp"
#include "Updates/engine/UpdateInstallation.hpp"
#include "Updates/state/ProductUpdateConfiguration.hpp"

#include "support/UpdatesTestSupport.hpp"
#include "TestSupport/ErrorOf.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace tessory::updates {
namespace {

using Code = UpdateEngineError::Case;
using testing::runInstalled;
using testing::TestHttpReply;

// Gives each test its own key, server and root folder with build 100 installed. Members initialise
// in the order they are declared, so the server must come before the client taken from it, and the
// root folder before the installation that uses its path.
class UpdateEngineTest : public ::testing::Test {
protected:
    testing::TestSigningKey key;
    std::unique_ptr<testing::UpdateServer> serverOwner = std::make_unique<testing::UpdateServer>();
    std::shared_ptr<platform::HttpClient> http = serverOwner->client();
    testing::UpdateServer& server() { return *serverOwner; }
    tessory::testing::TemporaryDirectory root{"updates-engine"};
    UpdateInstallation installation{root.path()};

    void SetUp() override { testing::installBuild(root.path(), "100"); }

    // Each call builds a new engine on whatever client http holds at that moment, so a test that
    // replaces the server gets engines that talk to the new one.
    UpdateEngine engine(platform::Bytes publicKey) const {
        return UpdateEngine({.feedURL = ProductUpdateConfiguration::stableFeed(), .publicKey = std::move(publicKey)}, *http);
    }
    UpdateEngine engine() const { return engine(key.publicKey()); }

    void publish(const std::vector<testing::TestFeedItem>& items) {
        const auto feed = testing::appcastText(items);
        // The signature covers the very string that is served, so the feed text is built once and
        // used for both.
        server().publishFeed(feed, key.sign(feed));
    }

    // Every step an update takes; throws where the engine refuses.
    void runUpdate() {
        const auto item = engine().check(*installation.installedBuild(), {});
        // This is deliberately another type than UpdateEngineError, so a missing offer cannot pass
        // for the refusal a row expects.
        if (!item) throw std::runtime_error("no update");
        const auto archive = engine().download(*item, {}, {});
        // Verification comes before staging, so bytes that fail it are never unpacked. The
        // installed build changes only in the last step, switchTo, and a throw at any step before
        // it leaves build 100 in place.
        engine().verify(*item, archive);
        installation.switchTo(installation.stage(archive, item->version));
    }

    // Checks two things: the installed build is still 100, and no staged folder or other remainder
    // lies beside it.
    void expectOldBuildWhole() {
        EXPECT_EQ(testing::installedBuildState(root.path()), "100");
        EXPECT_EQ(testing::leftoversBelow(root.path()), std::vector<std::string>{});
    }
};

TEST_F(UpdateEngineTest, anUpdateIsFoundDownloadedWithProgressVerifiedAndSwitchedIn) {
    const auto archive = testing::buildArchive("200");
    // Both items are above build 100 and the lower one is listed first, so taking the first match
    // would choose 150.
    publish({testing::signedItem(key, "150", testing::buildArchive("150")), testing::signedItem(key, "200", archive)});
    // The older archive is really on offer, so a wrong fetch would succeed and show up in the
    // request list checked at the end.
    server().publishArchive("Tessory-150.tar.gz", TestHttpReply::text(200, "never fetched"));
    server().publishArchive("Tessory-200.tar.gz", TestHttpReply::text(200, std::string(archive.begin(), archive.end())));

    const auto item = engine().check("100", {});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->version, "200");
    EXPECT_EQ(item->displayVersion, "200.0");

    std::uint64_t expected = 0;
    // The length callback reports the total, while the received callback reports the size of each
    // piece. The pieces are therefore added up, and their sum must equal the archive's size
    // however many arrive.
    std::uint64_t received = 0;
    std::size_t arrivals = 0;
    const auto downloaded = engine().download(
        *item, {.expectedLength = [&](std::uint64_t length) { expected = length; },
                .received = [&](std::uint64_t bytes) { received += bytes, ++arrivals; }},
        {});
    EXPECT_EQ(downloaded, archive);
    EXPECT_EQ(expected, archive.size());
    EXPECT_EQ(received, archive.size());
    EXPECT_GE(arrivals, 1u);

    engine().verify(*item, downloaded);
    const auto staged = installation.stage(downloaded, item->version);
    // The staged build lies directly below the root, but it does not count as installed until
    // switchTo.
    EXPECT_EQ(staged.parent_path(), root.path());
    EXPECT_EQ(testing::installedBuildState(root.path()), "100"); // nothing switched yet
    installation.switchTo(staged);
    EXPECT_EQ(testing::installedBuildState(root.path()), "200");
    EXPECT_EQ(testing::leftoversBelow(root.path()), std::vector<std::string>{});
    EXPECT_EQ(installation.installedBuild(), "200");
    // Runs the installed program itself, which shows that the switched-in files work together and
    // not only that they exist.
    EXPECT_EQ(runInstalled(installation.executable()), "200 200\n");
    for (const auto& request : server().server().requests()) EXPECT_NE(request.path, "/Tessory-150.tar.gz");
}

TEST_F(UpdateEngineTest, eachRefusalLeavesTheInstalledBuildWhole) {
    const auto archive = testing::buildArchive("200");
    const std::string archiveText(archive.begin(), archive.end());
    // The rows that alter this item copy it first, so a change made for one row does not reach the
    // next.
    auto good = testing::signedItem(key, "200", archive);
    struct Row {
        const char* name;
        std::function<void()> publishAll;
        std::optional<Code> refusal; // nothing: no update is offered
    };
    const Row rows[] = {
        {"feed signed by another key",
         [&] {
             const testing::TestSigningKey other;
             const auto feed = testing::appcastText({good});
             // The text is the same as a valid feed's; only the signing key differs.
             server().publishFeed(feed, other.sign(feed));
         },
         Code::feedSignatureInvalid},
        {"feed changed after signing",
         [&] {
             const auto feed = testing::appcastText({good});
             // One added space leaves the XML meaning the same but changes the bytes, and the
             // signature covers bytes.
             server().publishFeed(feed + " ", key.sign(feed));
         },
         Code::feedSignatureInvalid},
        {"feed without signature", [&] { server().publishFeed(testing::appcastText({good}), std::nullopt); },
         Code::feedSignatureMissing},
        {"feed with an empty signature", [&] { server().publishFeed(testing::appcastText({good}), ""); },
         Code::feedSignatureMissing},
        {"archive signature of other bytes",
         [&] {
             auto item = good;
             // The signature is genuine and from the right key, but it belongs to build 201's
             // archive. The length still matches, so only the signature check can refuse.
             item.signature = key.sign(testing::buildArchive("201"));
             publish({item});
             server().publishArchive("Tessory-200.tar.gz", TestHttpReply::text(200, archiveText));
         },
         Code::archiveSignatureInvalid},
        {"archive without signature",
         [&] {
             auto item = good;
             item.signature.reset();
             publish({item});
             server().publishArchive("Tessory-200.tar.gz", TestHttpReply::text(200, archiveText));
         },
         Code::archiveSignatureMissing},
        {"truncated archive",
         [&] {
             publish({good});
             // The half archive is sent as a complete reply, so the transfer succeeds and the
             // length in the feed exposes the loss. The signature would not match either, but the
             // length is what gets reported.
             server().publishArchive("Tessory-200.tar.gz", TestHttpReply::text(200, archiveText.substr(0, archive.size() / 2)));
         },
         Code::archiveLengthMismatch},
        {"archive longer than the feed says",
         [&] {
             publish({good});
             server().publishArchive("Tessory-200.tar.gz", TestHttpReply::text(200, archiveText + "tail"));
         },
         Code::archiveLengthMismatch},
        {"archive that stops mid-way",
         [&] {
             publish({good});
             // The connection closes without any reply, which counts as unavailable and not as an
             // archive of length zero.
             server().publishArchive("Tessory-200.tar.gz", TestHttpReply::closeWithoutResponse());
         },
         Code::archiveUnavailable},
        {"signed archive of another build",
         [&] {
             // Length and signature fit these bytes, so download and verify both pass. Only
             // staging sees that the archive holds 199 where the feed promised 200.
             const auto other = testing::buildArchive("199");
             auto item = testing::signedItem(key, "200", other);
             publish({item});
             server().publishArchive("Tessory-200.tar.gz", TestHttpReply::text(200, std::string(other.begin(), other.end())));
         },
         Code::archiveBuildMismatch},
        {"feed of an older build",
         [&] {
             publish({testing::signedItem(key, "90", testing::buildArchive("90"))});
         },
         std::nullopt},
        {"feed of the installed build",
         [&] {
             publish({testing::signedItem(key, "100", testing::buildArchive("100"))});
         },
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new server for each row, so that a feed or archive published by an earlier row cannot
        // answer for this one. The client has to be renewed with it.
        serverOwner = std::make_unique<testing::UpdateServer>();
        http = serverOwner->client();
        row.publishAll();
        if (row.refusal) {
            EXPECT_ERROR_CASE(UpdateEngineError, runUpdate(), *row.refusal);
        } else {
            // These rows call check directly, since runUpdate would turn the missing offer into an
            // exception.
            EXPECT_EQ(engine().check("100", {}), std::nullopt);
        }
        expectOldBuildWhole();
    }
}

TEST_F(UpdateEngineTest, withoutAKeyNothingIsTrusted) {
    publish({testing::signedItem(key, "200", testing::buildArchive("200"))});
    // The feed is properly signed, yet an empty key refuses it. The case is feedSignatureInvalid,
    // because a signature exists but nothing can confirm it.
    EXPECT_ERROR_CASE(UpdateEngineError, engine({}).check("100", {}), Code::feedSignatureInvalid);
    EXPECT_TRUE(server().server().requests().empty()); // not even fetched
}

} // namespace
} // namespace tessory::updates
