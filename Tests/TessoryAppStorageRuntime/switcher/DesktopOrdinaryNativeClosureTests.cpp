// The native closure of an ordinary cleanup: what it accounts for, its bounds
// (8,192 names, 16 MiB in all, handoff chains 128 deep) and one over each,
// the faults it must refuse, and its revalidation after each change.

#include "DesktopAccountSwitcherTestSupport.hpp"
#include "SwitcherArtifactFixtures.hpp"

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>
#include <sys/stat.h>
#include <fcntl.h>

namespace tessory::storage {
namespace {

using namespace testing;
using Code = DesktopSwitchError::Code;

// Each test works on its own instance: a switcher sandbox, the two open directories the closure
// call takes, and the operations it is asked to clean up. Arrange files through path() first, then
// call build() or refusal(), since both read the directory as it stands at that moment.
struct ClosureFixture {
    ClosureFixture() {
        // The journal directory has to exist before a handle is opened on it two lines below.
        makeDirectory(fixture.journalDirectory());
        root = std::make_unique<DesktopSecureDirectory>(fixture.sandbox.codex, false);
        directory = std::make_unique<DesktopSecureDirectory>(fixture.journalDirectory(), false);
    }
    std::filesystem::path path(const std::string& name) const { return fixture.journalDirectory() / name; }
    // The digests stand for the journal and the backup this cleanup is about to remove; leaving
    // them out builds a closure with no such expectation.
    std::optional<OrdinaryNativeClosure> build(const std::optional<std::string>& journalDigest = std::nullopt,
                                               const std::optional<std::string>& backupDigest = std::nullopt) {
        return fixture.switcher->ordinaryNativeClosure(operations, *root, *directory, journalDigest, backupDigest);
    }
    // Discards the closure and yields only the code of the error that build() throws, so it suits
    // arrangements that must fail.
    Code refusal(const std::optional<std::string>& journalDigest = std::nullopt,
                 const std::optional<std::string>& backupDigest = std::nullopt) {
        return switchErrorOf([&] { build(journalDigest, backupDigest); });
    }

    // Declared first, so it is destroyed last: both directory handles are released before the
    // fixture they were opened in goes away.
    SwitcherFixture fixture;
    // The identifiers are random, so no handoff file belongs to this operation unless a test
    // writes one under its id.
    std::vector<DesktopReplacementOperation> operations{makeOperation("acct-inert")};
    std::unique_ptr<DesktopSecureDirectory> root;
    std::unique_ptr<DesktopSecureDirectory> directory;
};

TEST(DesktopOrdinaryNativeClosureTests, AccountsForTheSwitchFilesAndHandoffChains) {
    ClosureFixture closure;
    // Calls the switcher directly because build() always passes the fixture's operation. An empty
    // operation list gives an empty optional, not an error.
    EXPECT_FALSE(closure.fixture.switcher->ordinaryNativeClosure({}, *closure.root, *closure.directory, std::nullopt,
                                                                 std::nullopt));
    writePrivate(closure.path("journal.json"), "{}");
    writePrivate(closure.path("previous.auth"), "old");
    writePrivate(closure.path("lock"), "");
    auto built = closure.build();
    ASSERT_TRUE(built);
    EXPECT_EQ(built->files.size(), 3u);
    EXPECT_TRUE(built->files.contains("previous.auth"));

    const auto chain = writeHandoffChain(closure.fixture.sandbox.codex, {.journals = 3});
    const auto cancelled = platform::Uuid::random().uuidString();
    writePrivate(closure.path("cancelled-" + cancelled), cancelled);
    built = closure.build();
    ASSERT_TRUE(built);
    // A chain of 3 with no ordinary prior journal writes 9 files: target and manifest for the
    // first link, target, prior journal and manifest for the other two, then the history. With the
    // 3 switch files and the marker that makes 13.
    EXPECT_EQ(built->files.size(), 3u + chain.files.size() + 1);

    // An own ownership record of a retained login a chain depends on.
    const auto& firstTarget = CurrentAccessNames::target(chain.operations.front().id);
    // The record is acceptable because later journals in the chain list the first target among
    // their dependencies, under this name and digest.
    RetainedArtifactOwnership ownership;
    ownership.owner = "tessory.mac.stable";
    ownership.artifactName = firstTarget;
    ownership.artifactDigest = digestOf("target-0");
    writePrivate(closure.path("owned-" + platform::Uuid::random().uuidString() + ".json"),
                 platform::toString(ownership.encode()));
    EXPECT_TRUE(closure.build());
}

TEST(DesktopOrdinaryNativeClosureTests, RefusesWhatItCannotAccountFor) {
    struct Case {
        std::string name;
        std::function<void(ClosureFixture&)> arrange;
        Code expected;
    };
    const std::vector<Case> cases{
        {"a file of no family", [](ClosureFixture& c) { writePrivate(c.path("notes.txt"), "x"); },
         Code::recoveryRequired},
        {"a history with a lower-case UUID",
         [](ClosureFixture& c) {
             // Only the letter case of the UUID sets this name apart from a proper history name.
             writePrivate(c.path("handoff-" + platform::Uuid::random().lowercaseString() + ".history"), "{}");
         },
         Code::recoveryRequired},
        {"a cancellation marker with a line break",
         [](ClosureFixture& c) {
             // The name is well formed, so the content decides: 37 bytes where the 36 characters
             // of the id are expected.
             const auto id = platform::Uuid::random().uuidString();
             writePrivate(c.path("cancelled-" + id), id + "\n");
         },
         Code::conflict},
        {"a manifest no journal references",
         [](ClosureFixture& c) {
             // The last journal lives only in the history file, so removing that file leaves its
             // manifest and target with nothing that refers to them.
             const auto chain = writeHandoffChain(c.fixture.sandbox.codex, {});
             std::filesystem::remove(c.path(chain.leaf));
         },
         Code::conflict},
        {"a dependency on the backup this cleanup removes",
         [](ClosureFixture& c) {
             // The chain's first journal depends on previous.auth with this digest, and the loop
             // below declares the same digest as the backup to remove.
             writePrivate(c.path("previous.auth"), "old");
             writeHandoffChain(c.fixture.sandbox.codex, {.ordinaryPriorOriginal = digestOf("old")});
         },
         Code::recoveryRequired},
        {"an ownership record no chain depends on",
         [](ClosureFixture& c) {
             // Record, name and digest agree with the file on disk. What differs from the accepted
             // record in the test above is that no chain needs the target.
             const auto target = CurrentAccessNames::target(platform::Uuid::random());
             writePrivate(c.path(target), "t");
             RetainedArtifactOwnership record;
             record.owner = "tessory.mac.stable";
             record.artifactName = target;
             record.artifactDigest = digestOf("t");
             writePrivate(c.path("owned-" + platform::Uuid::random().uuidString() + ".json"),
                          platform::toString(record.encode()));
         },
         Code::recoveryRequired},
        {"handoff artefacts of a settled operation",
         [](ClosureFixture& c) {
             // Uses the id of the very operation passed to the closure, so the target belongs to
             // the cleanup itself and not to a retained chain.
             writePrivate(c.path(CurrentAccessNames::target(c.operations.front().id)), "t");
         },
         Code::recoveryRequired},
        {"a group-readable journal directory",
         [](ClosureFixture& c) { setMode(c.fixture.journalDirectory(), 0750); }, Code::unsafePath},
    };
    // A new fixture per case keeps one arrangement from causing the refusal expected of the next.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ClosureFixture closure;
        entry.arrange(closure);
        EXPECT_EQ(closure.refusal(std::nullopt, digestOf("old")), entry.expected);
    }
}

TEST(DesktopOrdinaryNativeClosureTests, HoldsItsBoundsExactlyAndRefusesOneOver) {
    // Names: 8,192 accounted names pass; one more is conflict.
    {
        ClosureFixture closure;
        // The lock file is the first name, which is why the loop starts at 1 and adds 8,191
        // markers.
        writePrivate(closure.path("lock"), "");
        for (int index = 1; index < 8192; ++index) {
            const auto id = platform::Uuid::random().uuidString();
            writePrivate(closure.path("cancelled-" + id), id);
        }
        EXPECT_TRUE(closure.build());
        const auto id = platform::Uuid::random().uuidString();
        writePrivate(closure.path("cancelled-" + id), id);
        EXPECT_EQ(closure.refusal(), Code::conflict);
    }
    // Bytes: exactly 16 MiB in all passes; one byte more is storage.
    {
        const auto total = [](const std::filesystem::path& directory) {
            std::uintmax_t sum = 0;
            for (const auto& entry : std::filesystem::directory_iterator(directory)) sum += entry.file_size();
            return sum;
        };
        // Measures how many bytes a chain of 17 needs besides its targets. The real chains below
        // must encode to the same length, and the assertion on their total stops the test if they
        // do not.
        ClosureFixture probe;
        writeHandoffChain(probe.fixture.sandbox.codex,
                          {.journals = 17, .target = [](std::size_t) { return std::string(1'000'000, 'x'); }});
        const auto overhead = total(probe.fixture.journalDirectory()) - 17 * 1'000'000;
        // 16 MiB is 16,777,216 bytes, so after 16 targets of 1,000,000 the last one gets 777,216
        // less the overhead. The arithmetic is unsigned: a larger overhead would wrap to a huge
        // value, which the next assertion catches.
        const auto last = OrdinaryNativeClosure::kMaximumTotalBytes - overhead - 16 * 1'000'000;
        ASSERT_LE(last, OrdinaryNativeClosure::kMaximumFileBytes);
        for (const std::uintmax_t extra : {0, 1}) {
            ClosureFixture closure;
            // Index 16 is the seventeenth target, the only one whose size varies, so the two
            // rounds differ by a single byte.
            writeHandoffChain(closure.fixture.sandbox.codex,
                              {.journals = 17, .target = [&](std::size_t k) {
                                   return std::string(k == 16 ? last + extra : 1'000'000, 'x');
                               }});
            ASSERT_EQ(total(closure.fixture.journalDirectory()), OrdinaryNativeClosure::kMaximumTotalBytes + extra);
            if (extra == 0) {
                EXPECT_TRUE(closure.build());
            } else {
                EXPECT_EQ(closure.refusal(), Code::storage);
            }
        }
    }
    // Chains: a leaf with 128 journals before it passes; 129 is conflict.
    for (const std::size_t journals : {129u, 130u}) {
        ClosureFixture closure;
        // Each journal after the first keeps its predecessor as a prior journal file, so 129
        // journals put 128 behind the leaf. Even 130 links make only 390 files, far below the name
        // bound.
        writeHandoffChain(closure.fixture.sandbox.codex, {.journals = journals});
        if (journals == 129) {
            EXPECT_TRUE(closure.build());
        } else {
            EXPECT_EQ(closure.refusal(), Code::conflict);
        }
    }
}

TEST(DesktopOrdinaryNativeClosureTests, EveryFilesAccessListEntersItsIdentityAndIsChecked) {
    const auto aclField = [](const std::string& identity) {
        // device:inode:owner:mode:size:mtime s:ns:ctime s:ns:ACL digest:content digest
        std::vector<std::string> fields;
        std::stringstream stream(identity);
        for (std::string field; std::getline(stream, field, ':');) fields.push_back(field);
        // Counting from zero, the ACL digest is field 9. An identity of another shape gives an
        // empty string, which fails the comparisons below.
        return fields.size() == 11 ? fields[9] : std::string();
    };
    ClosureFixture closure;
    const auto id = platform::Uuid::random().uuidString();
    const auto marker = "cancelled-" + id;
    writePrivate(closure.path(marker), id);
    auto built = closure.build();
    ASSERT_TRUE(built);
    // A file without a list is recorded as the digest of a fixed word, so adding a list later
    // changes the identity.
    EXPECT_EQ(aclField(built->files.at(marker)), digestOf("no-acl"));

    // A list that names only the owner is accepted and recorded (its mask is
    // the group bits of the mode, which must stay clear).
    const auto own = std::to_string(::geteuid());
    ASSERT_TRUE(setAcl(closure.path(marker), "u::rw-,u:" + own + ":rw-,g::---,m::---,o::---")) << "precondition";
    built = closure.build();
    ASSERT_TRUE(built);
    const auto recorded = aclField(built->files.at(marker));
    // 64 is the length of a SHA-256 digest in hex.
    EXPECT_EQ(recorded.size(), 64u);
    EXPECT_NE(recorded, digestOf("no-acl"));

    // One that lets another user read is refused.
    ASSERT_TRUE(setAcl(closure.path(marker), "u::rw-,u:65534:r--,g::---,m::r--,o::---")) << "precondition";
    // The mask must grant read for the entry to take effect, and it then shows as the group bits
    // of the mode, so both list and mode have widened.
    EXPECT_EQ(closure.refusal(), Code::unsafePath);
}

TEST(DesktopOrdinaryNativeClosureTests, RevalidationAcceptsOnlyTheDeclaredChange) {
    ClosureFixture closure;
    auto& switcher = *closure.fixture.switcher;
    writePrivate(closure.path("journal.json"), "{}");
    writePrivate(closure.path("previous.auth"), "old");
    writeHandoffChain(closure.fixture.sandbox.codex, {.journals = 2});
    auto built = closure.build();
    ASSERT_TRUE(built);

    // With no closure there is nothing to compare: the call passes although journal.json still
    // exists, and the optional stays empty.
    std::optional<OrdinaryNativeClosure> none;
    switcher.revalidateOrdinaryNativeClosure(none, *closure.root, *closure.directory, {{"journal.json", std::nullopt}});
    EXPECT_FALSE(none);

    // The journal still there while its removal is declared.
    EXPECT_EQ(switchErrorOf([&] {
                  // A name mapped to no value declares that the file is gone.
                  switcher.revalidateOrdinaryNativeClosure(built, *closure.root, *closure.directory,
                                                           {{"journal.json", std::nullopt}});
              }),
              Code::conflict);
    std::filesystem::remove(closure.path("journal.json"));
    switcher.revalidateOrdinaryNativeClosure(built, *closure.root, *closure.directory, {{"journal.json", std::nullopt}});
    // Success updates the closure in place, so the later call that declares no change is measured
    // against the state without the journal.
    EXPECT_FALSE(built->files.contains("journal.json"));

    // A change to a name outside the switch's own files.
    EXPECT_EQ(switchErrorOf([&] {
                  // This file never existed, so its absence matches the declaration; the name
                  // alone causes the refusal.
                  switcher.revalidateOrdinaryNativeClosure(built, *closure.root, *closure.directory,
                                                           {{"notes.txt", std::nullopt}});
              }),
              Code::conflict);
    // A file touched behind the closure's back.
    const auto before = *built;
    // Sets the modification time to second 1,000,000 and leaves the access time alone. Contents
    // and size stay the same, so only the timestamps in the identity can reveal it.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000, 0}};
    ::utimensat(AT_FDCWD, closure.path("previous.auth").c_str(), times, 0);
    EXPECT_EQ(switchErrorOf([&] {
                  switcher.revalidateOrdinaryNativeClosure(built, *closure.root, *closure.directory, {});
              }),
              Code::conflict);
    // A refused revalidation must leave the closure exactly as it was.
    EXPECT_EQ(*built, before);
}

} // namespace
} // namespace tessory::storage
