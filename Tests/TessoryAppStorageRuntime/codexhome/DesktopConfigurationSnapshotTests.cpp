#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopConfigurationSnapshot.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationError.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {
namespace {

using DesktopConfigurationSnapshotCode = DesktopSwitchError::Case;
using Snapshot = DesktopConfigurationSnapshot;
using namespace storage::testing;

class DesktopConfigurationSnapshotTests : public ::testing::Test {
protected:
    CodexHomeSandbox sandbox;
    std::filesystem::path config() const { return sandbox.codex / "config.toml"; }

    Snapshot capture(const std::function<void()>& afterRead = {}) {
        const DesktopSecureDirectory root(sandbox.codex, false);
        return Snapshot::capture(root, sandbox.codex, sandbox.home, afterRead);
    }
    void validate(const Snapshot& snapshot) {
        const DesktopSecureDirectory root(sandbox.codex, false);
        snapshot.validate(root, sandbox.codex, sandbox.home);
    }
    DesktopExternalConfigurationError::Case externalErrorOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const DesktopExternalConfigurationError& error) {
            return error.errorCase();
        }
        ADD_FAILURE() << "no external configuration error";
        return DesktopExternalConfigurationError::Case::selectionRequired;
    }
};

TEST_F(DesktopConfigurationSnapshotTests, AbsentConfigurationDependsOnlyOnTheCodexHomeItself) {
    const Snapshot absent = capture();
    EXPECT_FALSE(absent.bytes);
    ASSERT_EQ(absent.provenance.size(), 2u);
    EXPECT_EQ(absent.provenance[1], "absent");
    EXPECT_TRUE(absent.provenance[0].ends_with(":ordinary-admission"));

    setMode(sandbox.codex, 0750);
    EXPECT_EQ(capture().generation(), absent.generation());
    validate(absent);

    std::filesystem::rename(sandbox.codex, sandbox.home / "old-codex");
    makeDirectory(sandbox.codex);
    EXPECT_NE(capture().generation(), absent.generation());

    writeFile(config(), "");
    const Snapshot empty = capture();
    EXPECT_TRUE(empty.bytes && empty.bytes->empty());
    EXPECT_NE(empty.generation(), absent.generation());
}

TEST_F(DesktopConfigurationSnapshotTests, DirectFileIsCapturedAndItsEditsAreNoticed) {
    writeFile(config(), "model = \"gpt-5\"\n", 0644);
    const Snapshot direct = capture();
    ASSERT_TRUE(direct.bytes);
    EXPECT_EQ(platform::toString(*direct.bytes), "model = \"gpt-5\"\n");
    ASSERT_EQ(direct.provenance.size(), 3u);
    EXPECT_EQ(direct.provenance[1], "direct");
    EXPECT_EQ(direct.generation().size(), 64u);
    validate(direct);

    writeFile(config(), "model = \"o3\"\n", 0644);
    EXPECT_EQ(switchErrorOf([&] { validate(direct); }), DesktopConfigurationSnapshotCode::conflict);
}

TEST_F(DesktopConfigurationSnapshotTests, UnsafeDirectFilesAreRefused) {
    writeFile(config(), "a = 1\n");
    std::filesystem::create_hard_link(config(), sandbox.home / "second-link");
    EXPECT_EQ(switchErrorOf([&] { capture(); }), DesktopConfigurationSnapshotCode::unsafePath);
    std::filesystem::remove(sandbox.home / "second-link");

    writeFile(config(), std::string(Snapshot::kMaximumConfigurationBytes + 1, '#'));
    EXPECT_EQ(switchErrorOf([&] { capture(); }), DesktopConfigurationSnapshotCode::unsafePath);
    std::filesystem::remove(config());

    ASSERT_EQ(::mkfifo(config().c_str(), 0600), 0);
    EXPECT_EQ(switchErrorOf([&] { capture(); }), DesktopConfigurationSnapshotCode::unsafePath);
    std::filesystem::remove(config());

    if (canChangeOwner()) {
        writeFile(config(), "a = 1\n");
        giveToOtherUser(config());
        EXPECT_EQ(switchErrorOf([&] { capture(); }), DesktopConfigurationSnapshotCode::unsafePath);
    }
}

TEST_F(DesktopConfigurationSnapshotTests, ChangeDuringTheFirstReadingIsAConflict) {
    writeFile(config(), "a = 1\n");
    EXPECT_EQ(switchErrorOf([&] { capture([&] { writeFile(config(), "a = 22\n"); }); }), DesktopConfigurationSnapshotCode::conflict);
}

TEST_F(DesktopConfigurationSnapshotTests, LinkInsideTheHomeFolderIsFollowedDirectoryByDirectory) {
    makeDirectory(sandbox.home / "settings");
    writeFile(sandbox.home / "settings" / "work.toml", "model = \"gpt-5\"\n");
    std::filesystem::create_symlink("../settings/work.toml", config());
    const Snapshot linked = capture();
    ASSERT_TRUE(linked.bytes);
    EXPECT_EQ(platform::toString(*linked.bytes), "model = \"gpt-5\"\n");
    ASSERT_GE(linked.provenance.size(), 8u);
    EXPECT_EQ(linked.provenance[0], "link");
    EXPECT_EQ(linked.provenance[4], "../settings/work.toml");
    validate(linked);

    // The target must be private.
    setMode(sandbox.home / "settings" / "work.toml", 0644);
    EXPECT_EQ(switchErrorOf([&] { capture(); }), DesktopConfigurationSnapshotCode::unsafePath);
    setMode(sandbox.home / "settings" / "work.toml", 0600);

    // Redirecting the link outside the home folder: capture refuses it as
    // external, validation of the earlier snapshot sees a conflict.
    std::filesystem::remove(config());
    std::filesystem::create_symlink("/etc/shared.toml", config());
    EXPECT_EQ(externalErrorOf([&] { capture(); }), DesktopExternalConfigurationError::Case::unsupportedLocation);
    EXPECT_EQ(switchErrorOf([&] { validate(linked); }), DesktopConfigurationSnapshotCode::conflict);
}

TEST_F(DesktopConfigurationSnapshotTests, LinkTextsThatLeaveOrTrickTheWalkAreRefused) {
    const std::string homeName = sandbox.home.filename();
    makeDirectory(sandbox.home / "settings");
    writeFile(sandbox.home / "settings" / "work.toml", "a = 1\n");
    writeFile(sandbox.home / "plain.toml", "a = 1\n");
    std::filesystem::create_symlink(sandbox.home / "plain.toml", sandbox.home / "settings" / "alias.toml");

    struct Case {
        std::string text;
        std::optional<DesktopConfigurationSnapshotCode> switchError; // nothing: unsupportedLocation
    };
    const std::vector<Case> cases{
        {"../../../../../../etc/passwd", std::nullopt},
        {"/etc/shared.toml", std::nullopt},
        // Inside the home folder by text, but the walk would climb above it.
        {(sandbox.home / ".." / homeName / "plain.toml").string(), DesktopConfigurationSnapshotCode::unsafePath},
        {"../settings/alias.toml", DesktopConfigurationSnapshotCode::unsafePath}, // the target is a link itself
        {"../settings/", DesktopConfigurationSnapshotCode::unsafePath},
        {"../settings/missing.toml", DesktopConfigurationSnapshotCode::unsafePath},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text);
        std::filesystem::remove(config());
        std::filesystem::create_symlink(entry.text, config());
        if (entry.switchError) {
            EXPECT_EQ(switchErrorOf([&] { capture(); }), *entry.switchError);
        } else {
            EXPECT_EQ(externalErrorOf([&] { capture(); }),
                      DesktopExternalConfigurationError::Case::unsupportedLocation);
        }
    }

    // ".." further down the walk is fine.
    std::filesystem::remove(config());
    std::filesystem::create_symlink("../settings/../settings/work.toml", config());
    EXPECT_EQ(platform::toString(*capture().bytes), "a = 1\n");
}

TEST_F(DesktopConfigurationSnapshotTests, CodexHomeMustBeOwnerOnlyWritable) {
    giveToSharedGroup(sandbox.codex);
    setMode(sandbox.codex, 0770);
    EXPECT_EQ(switchErrorOf([&] { capture(); }), DesktopConfigurationSnapshotCode::unsafePath);
}

TEST_F(DesktopConfigurationSnapshotTests, EqualityIgnoresTheCapturedLease) {
    writeFile(config(), "a = 1\n");
    Snapshot first = capture();
    Snapshot second = first;
    second.capturedExternalLease = DesktopExternalConfigurationLease{};
    EXPECT_EQ(first, second);
    second.externalLeaseIdentity = DesktopExternalConfigurationLeaseIdentity{platform::Uuid::random(), 3};
    EXPECT_FALSE(first == second);
}

TEST_F(DesktopConfigurationSnapshotTests, AccessControlIdentityRefusesForeignRightsByKind) {
    writeFile(config(), "a = 1\n");
    if (!setAcl(config(), "u::rw-,u:65534:r--,g::---,m::r--,o::---")) GTEST_SKIP() << "no ACL support";
    const platform::UniqueFd file(::open(config().c_str(), O_RDONLY));
    // As a directory (others may read), the list is accepted and named; as a file it is refused.
    const std::string identity = Snapshot::aclIdentity(file.get(), true, platform::currentUserId());
    EXPECT_NE(identity, "no-acl");
    EXPECT_EQ(switchErrorOf([&] { Snapshot::aclIdentity(file.get(), false, platform::currentUserId()); }),
              DesktopConfigurationSnapshotCode::unsafePath);
    // An entry naming the owner is the owner's own.
    ASSERT_TRUE(setAcl(config(), "u::rw-,u:" + std::to_string(::geteuid()) + ":rw-,g::---,m::rw-,o::---"));
    EXPECT_NO_THROW(Snapshot::aclIdentity(file.get(), false, platform::currentUserId()));
}

} // namespace
} // namespace tessory::storage
