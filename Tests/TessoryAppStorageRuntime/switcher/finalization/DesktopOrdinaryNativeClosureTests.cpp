// The native closure of an ordinary cleanup: what it accounts for, its bounds
// (8,192 names, 16 MiB in all, handoff chains 128 deep) and one over each,
// the faults it must refuse, and its revalidation after each change.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherTestSupport.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherFileSteps.hpp"
#include "TessoryAppStorageRuntime/switcher/SwitcherArtifactFixtures.hpp"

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
using DesktopOrdinaryNativeClosureCode = DesktopSwitchError::Case;

// Each test case builds its own fixture, so files, modes and access lists left by one case can't
// reach the next. The journal directory is made before the two directory handles are opened on it
// and on the codex directory. Files are then written by path, while the closure is read through
// the handles.
struct ClosureFixture {
    ClosureFixture() {
        makeDirectory(fixture.journalDirectory());
        root = std::make_unique<DesktopSecureDirectory>(fixture.sandbox.codex, false);
        directory = std::make_unique<DesktopSecureDirectory>(fixture.journalDirectory(), false);
    }
    std::filesystem::path path(const std::string& name) const { return fixture.journalDirectory() / name; }
    // The two digests go straight through to the closure; a test that leaves them out passes
    // nothing for both. An empty result is possible as well as a throw, so callers check the
    // optional before they read files from it.
    std::optional<OrdinaryNativeClosure> build(const std::optional<std::string>& journalDigest = std::nullopt,
                                               const std::optional<std::string>& backupDigest = std::nullopt) {
        return DesktopAccountSwitcherFileSteps(*fixture.switcher).ordinaryNativeClosure(operations, *root, *directory, journalDigest, backupDigest);
    }
    // Runs the same build but keeps only the case of the DesktopSwitchError it raises. The closure
    // itself is dropped, so this is for arrangements that must fail.
    DesktopOrdinaryNativeClosureCode refusal(const std::optional<std::string>& journalDigest = std::nullopt,
                 const std::optional<std::string>& backupDigest = std::nullopt) {
        return switchErrorOf([&] { build(journalDigest, backupDigest); });
    }

    // Declared first so that it is destroyed last: members go in reverse order, so both directory
    // handles are released before the fixture that supplied their paths.
    SwitcherFixture fixture;
    // The list must not be empty for a closure to be built. Its single operation also stands for
    // the one being cleaned up, which is why a test can plant a handoff file under its id and
    // expect a refusal.
    std::vector<DesktopReplacementOperation> operations{makeOperation("acct-inert")};
    // Held by pointer because members are initialised before the constructor body runs, and the
    // journal directory is only made in that body.
    std::unique_ptr<DesktopSecureDirectory> root;
    std::unique_ptr<DesktopSecureDirectory> directory;
};

TEST(DesktopOrdinaryNativeClosureTests, AccountsForTheSwitchFilesAndHandoffChains) {
    ClosureFixture closure;
    // With no operations there is nothing to close over: the result is an empty optional, not an
    // error.
    EXPECT_FALSE(DesktopAccountSwitcherFileSteps(*closure.fixture.switcher).ordinaryNativeClosure({}, *closure.root, *closure.directory, std::nullopt,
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
    // The marker holds exactly the UUID that its name carries, with nothing after it. The refusal
    // test below shows that even one trailing line break breaks this rule.
    writePrivate(closure.path("cancelled-" + cancelled), cancelled);
    built = closure.build();
    ASSERT_TRUE(built);
    // The three switch files stay counted, every file the chain helper reports is added, and the
    // marker makes one more. A file left out, or a stray one let in, would shift this sum.
    EXPECT_EQ(built->files.size(), 3u + chain.files.size() + 1);

    // An own ownership record of a retained login a chain depends on.
    const auto& firstTarget = CurrentAccessNames::target(chain.operations.front().id);
    // The record is acceptable because it names the target of the chain's first operation. A
    // record whose target no chain depends on is refused in the next test.
    RetainedArtifactOwnership ownership;
    ownership.owner = "tessory.mac.stable";
    ownership.artifactName = firstTarget;
    ownership.artifactDigest = digestOf("target-0");
    writePrivate(closure.path("owned-" + platform::Uuid::random().uuidString() + ".json"),
                 platform::toString(ownership.encode()));
    EXPECT_TRUE(closure.build());
}

// The expected code tells two kinds of failure apart. Names or files the closure can't place give
// recoveryRequired, while files of a known family whose contents or references don't agree give
// conflict. A directory with the wrong mode gives unsafePath.
TEST(DesktopOrdinaryNativeClosureTests, RefusesWhatItCannotAccountFor) {
    // The arrange step gets a fresh fixture whose journal directory is empty, so the fault it
    // plants is the only reason for the refusal.
    struct Case {
        std::string name;
        std::function<void(ClosureFixture&)> arrange;
        DesktopOrdinaryNativeClosureCode expected;
    };
    const std::vector<Case> cases{
        {"a file of no family", [](ClosureFixture& c) { writePrivate(c.path("notes.txt"), "x"); },
         DesktopOrdinaryNativeClosureCode::recoveryRequired},
        {"a history with a lower-case UUID",
         [](ClosureFixture& c) {
             // The name has the right shape apart from the letter case of its UUID, so family
             // matching must be case-sensitive. The contents play no part in the expected result.
             writePrivate(c.path("handoff-" + platform::Uuid::random().lowercaseString() + ".history"), "{}");
         },
         DesktopOrdinaryNativeClosureCode::recoveryRequired},
        {"a cancellation marker with a line break",
         [](ClosureFixture& c) {
             const auto id = platform::Uuid::random().uuidString();
             writePrivate(c.path("cancelled-" + id), id + "\n");
         },
         DesktopOrdinaryNativeClosureCode::conflict},
        {"a manifest no journal references",
         [](ClosureFixture& c) {
             const auto chain = writeHandoffChain(c.fixture.sandbox.codex, {});
             // The chain is written whole and then loses its leaf, so the manifest is left without
             // the journal that pointed to it.
             std::filesystem::remove(c.path(chain.leaf));
         },
         DesktopOrdinaryNativeClosureCode::conflict},
        {"a dependency on the backup this cleanup removes",
         [](ClosureFixture& c) {
             writePrivate(c.path("previous.auth"), "old");
             // The chain's prior original has the digest of "old", the same bytes as previous.auth
             // and the same digest the loop passes as the backup. Removing the backup would take
             // away something the chain still needs.
             writeHandoffChain(c.fixture.sandbox.codex, {.ordinaryPriorOriginal = digestOf("old")});
         },
         DesktopOrdinaryNativeClosureCode::recoveryRequired},
        {"an ownership record no chain depends on",
         [](ClosureFixture& c) {
             const auto target = CurrentAccessNames::target(platform::Uuid::random());
             // The target exists and its digest matches the record, so the record is consistent in
             // itself. What remains wrong is that no chain uses that target.
             writePrivate(c.path(target), "t");
             RetainedArtifactOwnership record;
             record.owner = "tessory.mac.stable";
             record.artifactName = target;
             record.artifactDigest = digestOf("t");
             writePrivate(c.path("owned-" + platform::Uuid::random().uuidString() + ".json"),
                          platform::toString(record.encode()));
         },
         DesktopOrdinaryNativeClosureCode::recoveryRequired},
        {"handoff artefacts of a settled operation",
         [](ClosureFixture& c) { writePrivate(c.path(CurrentAccessNames::target(c.operations.front().id)), "t"); },
         DesktopOrdinaryNativeClosureCode::recoveryRequired},
        {"a group-readable journal directory", [](ClosureFixture& c) { setMode(c.fixture.journalDirectory(), 0750); },
         DesktopOrdinaryNativeClosureCode::unsafePath},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ClosureFixture closure;
        // Arranging happens after the fixture has opened its directory handles. The 0750 case
        // therefore shows that the directory's mode is checked when the closure is built, not just
        // when the handle is opened.
        entry.arrange(closure);
        // The backup digest is passed in every case, but only the case with a chain that depends
        // on "old" turns on it.
        EXPECT_EQ(closure.refusal(std::nullopt, digestOf("old")), entry.expected);
    }
}

// Each bound is tested from both sides, and each has its own way to fail: too many names and too
// long a chain are conflict, too many bytes are storage.
TEST(DesktopOrdinaryNativeClosureTests, HoldsItsBoundsExactlyAndRefusesOneOver) {
    // Names: 8,192 accounted names pass; one more is conflict.
    {
        ClosureFixture closure;
        writePrivate(closure.path("lock"), "");
        // Starting at 1 leaves room for the lock file: 8,191 markers and the lock make 8,192
        // names. The marker added after the first build is number 8,193.
        for (int index = 1; index < 8192; ++index) {
            const auto id = platform::Uuid::random().uuidString();
            writePrivate(closure.path("cancelled-" + id), id);
        }
        EXPECT_TRUE(closure.build());
        const auto id = platform::Uuid::random().uuidString();
        writePrivate(closure.path("cancelled-" + id), id);
        EXPECT_EQ(closure.refusal(), DesktopOrdinaryNativeClosureCode::conflict);
    }
    // Bytes: exactly 16 MiB in all passes; one byte more is storage.
    {
        const auto total = [](const std::filesystem::path& directory) {
            std::uintmax_t sum = 0;
            for (const auto& entry : std::filesystem::directory_iterator(directory)) sum += entry.file_size();
            return sum;
        };
        ClosureFixture probe;
        // This fixture is only measured, never built: its 17 targets alone come to 17,000,000
        // bytes, already more than the 16,777,216 allowed.
        writeHandoffChain(probe.fixture.sandbox.codex,
                          {.journals = 17, .target = [](std::size_t) { return std::string(1'000'000, 'x'); }});
        // What is left after the targets is the size of the journals, manifests and other files
        // the helper writes. It is measured so that the test doesn't depend on their exact format.
        const auto overhead = total(probe.fixture.journalDirectory()) - 17 * 1'000'000;
        // Sixteen full targets leave 777,216 bytes, and the last target gets that less the
        // overhead. With an overhead of 20,000, for example, it would be 757,216 bytes long.
        const auto last = OrdinaryNativeClosure::kMaximumTotalBytes - overhead - 16 * 1'000'000;
        // Keeps the last target within the bound for a single file, so that only the total is
        // under test. It also catches an overhead above 777,216, because the unsigned subtraction
        // would then wrap to a huge number.
        ASSERT_LE(last, OrdinaryNativeClosure::kMaximumFileBytes);
        for (const std::uintmax_t extra : {0, 1}) {
            ClosureFixture closure;
            writeHandoffChain(closure.fixture.sandbox.codex, {.journals = 17, .target = [&](std::size_t k) {
                                                                  return std::string(k == 16 ? last + extra : 1'000'000,
                                                                                     'x');
                                                              }});
            // Checks that the overhead didn't change with the length of the last target. Without
            // this, a shift of one byte in the other files could make either side of the bound
            // pass or fail for the wrong reason.
            ASSERT_EQ(total(closure.fixture.journalDirectory()), OrdinaryNativeClosure::kMaximumTotalBytes + extra);
            if (extra == 0) {
                EXPECT_TRUE(closure.build());
            } else {
                EXPECT_EQ(closure.refusal(), DesktopOrdinaryNativeClosureCode::storage);
            }
        }
    }
    // Chains: a leaf with 128 journals before it passes; 129 is conflict.
    for (const std::size_t journals : {129u, 130u}) {
        ClosureFixture closure;
        // The count includes the leaf: 129 journals are a leaf with 128 before it, and 130 put 129
        // before it.
        writeHandoffChain(closure.fixture.sandbox.codex, {.journals = journals});
        if (journals == 129) {
            EXPECT_TRUE(closure.build());
        } else {
            EXPECT_EQ(closure.refusal(), DesktopOrdinaryNativeClosureCode::conflict);
        }
    }
}

TEST(DesktopOrdinaryNativeClosureTests, RaisesTheFirstFailureInNameOrder) {
    // A directory large enough to be read on several threads, with two faults:
    // the one whose name sorts first is raised, whatever is read first.
    const auto marker = [](ClosureFixture& c, const std::string& head) {
        // The head replaces the first characters of the UUID instead of being added, so the name
        // keeps its length and stays valid. It steers where the marker sorts; an empty head leaves
        // a plain random UUID.
        const auto id = head + platform::Uuid::random().uuidString().substr(head.size());
        writePrivate(c.path("cancelled-" + id), id);
        return c.path("cancelled-" + id);
    };
    // Seventeen files of 1,000,000 bytes: the byte bound is passed at the last.
    const auto writeTargets = [](ClosureFixture& c) {
        for (int index = 0; index < 17; ++index) {
            // Sixteen of these and the 200 markers of 36 bytes make 16,007,200 bytes, still under
            // 16,777,216. The seventeenth goes over, so the failure belongs to the last target in
            // name order.
            writePrivate(c.path(CurrentAccessNames::target(platform::Uuid::random())), std::string(1'000'000, 'x'));
        }
    };
    // An ASSERT needs a function returning void, and its failure leaves only this lambda. The loop
    // below still goes on to its own check.
    const auto foreignAcl = [](const std::filesystem::path& path) {
        // Masked, so the mode keeps its group bits clear: only the list refuses it.
        ASSERT_TRUE(setAcl(path, "u::rw-,u:65534:r--,g::---,m::---,o::---")) << "precondition";
    };
    struct Case {
        std::string name;
        std::function<void(ClosureFixture&)> arrange;
        DesktopOrdinaryNativeClosureCode expected;
    };
    const std::vector<Case> cases{
        {"a file whose access list lets another user read, before a name of no family",
         [&](ClosureFixture& c) {
             // Everything in a "cancelled-" name sorts before "zz-notes.txt", so unsafePath must
             // win although the stray name would be recoveryRequired.
             foreignAcl(marker(c, "0"));
             writePrivate(c.path("zz-notes.txt"), "x");
         },
         DesktopOrdinaryNativeClosureCode::unsafePath},
        {"a name of no family, before a group-readable file",
         [&](ClosureFixture& c) {
             writePrivate(c.path("a-notes.txt"), "x");
             // The reverse of the case above: "a-notes.txt" sorts before every "cancelled-" name,
             // so the wrong mode on the marker must not be what is reported.
             setMode(marker(c, "F"), 0640);
         },
         DesktopOrdinaryNativeClosureCode::recoveryRequired},
        {"a hard-linked file, before the byte bound is passed",
         [&](ClosureFixture& c) {
             const auto early = marker(c, "0");
             // Both names now share one inode with two links, so whichever of them sorts first
             // carries the same fault.
             ASSERT_EQ(::link(early.c_str(), c.path("cancelled-" + platform::Uuid::random().uuidString()).c_str()), 0);
             writeTargets(c);
         },
         DesktopOrdinaryNativeClosureCode::unsafePath},
        {"the byte bound passed, before a symbolic link",
         [&](ClosureFixture& c) {
             writeTargets(c);
             // The link's target doesn't exist, so it is the link itself that counts. This case
             // and the next plant the same two faults and change only the link's name: "owned-"
             // comes after the targets, "cancelled-0" before them.
             ASSERT_EQ(
                 ::symlink("elsewhere", c.path("owned-" + platform::Uuid::random().uuidString() + ".json").c_str()), 0);
         },
         DesktopOrdinaryNativeClosureCode::storage},
        {"a symbolic link, before the byte bound is passed",
         [&](ClosureFixture& c) {
             writeTargets(c);
             const auto id = "0" + platform::Uuid::random().uuidString().substr(1);
             ASSERT_EQ(::symlink("elsewhere", c.path("cancelled-" + id).c_str()), 0);
         },
         DesktopOrdinaryNativeClosureCode::unsafePath},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ClosureFixture closure;
        // These markers are valid, so they give the reader bulk without adding a fault or changing
        // which one comes first.
        for (int index = 0; index < 200; ++index) marker(closure, "");
        entry.arrange(closure);
        EXPECT_EQ(closure.refusal(), entry.expected);
    }
}

// Unsafe states and mere differences are kept apart: a file that would be refused on a first
// reading gives unsafePath, while one that is acceptable but no longer the same gives conflict.
TEST(DesktopOrdinaryNativeClosureTests, TheSecondReadingRefusesAnyChangeSinceTheFirst) {
    const std::string contents(4096, 'c');
    const auto replace = [](const std::filesystem::path& path,
                            const std::function<void(const std::filesystem::path&)>& make) {
        // The replacement is made beside the file because a rename must stay on one file system.
        // It swaps the name to a new inode in one step, where writing in place could keep the old
        // one.
        const auto temporary = path.parent_path() / "temporary";
        make(temporary);
        std::filesystem::rename(temporary, path);
    };
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path&)> change;
        std::optional<DesktopOrdinaryNativeClosureCode> expected; // nothing: the reading passes
    };
    const std::vector<Case> cases{
        {"nothing", [](const std::filesystem::path&) {}, std::nullopt},
        {"the same bytes written again", [&](const std::filesystem::path& path) { writePrivate(path, contents); },
         DesktopOrdinaryNativeClosureCode::conflict},
        {"one byte changed, size and modification time kept",
         [&](const std::filesystem::path& path) {
             struct stat before {};
             ::stat(path.c_str(), &before);
             auto changed = contents;
             changed[100] = 'd';
             writePrivate(path, changed);
             // The first entry is the access time, which is left alone; the second puts the old
             // modification time back. The change time can't be set this way and moves on, and the
             // content digest differs too, so size and modification time alone would miss this
             // change.
             struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         },
         DesktopOrdinaryNativeClosureCode::conflict},
        {"a copy renamed over it",
         [&](const std::filesystem::path& path) {
             // Bytes, size and mode are as before, but the inode is new, and the inode is part of
             // the identity.
             replace(path, [&](const auto& temporary) { writePrivate(temporary, contents); });
         },
         DesktopOrdinaryNativeClosureCode::conflict},
        {"a symbolic link renamed over it",
         [&](const std::filesystem::path& path) {
             replace(path, [&](const auto& temporary) { std::filesystem::create_symlink("elsewhere", temporary); });
         },
         DesktopOrdinaryNativeClosureCode::unsafePath},
        {"a second hard link",
         [](const std::filesystem::path& path) {
             // The contents are untouched. The link count alone makes the file unacceptable, so
             // the result is unsafePath and not conflict.
             ASSERT_EQ(::link(path.c_str(), (path.parent_path() / "link").c_str()), 0);
         },
         DesktopOrdinaryNativeClosureCode::unsafePath},
        {"made group-readable", [](const std::filesystem::path& path) { setMode(path, 0640); }, DesktopOrdinaryNativeClosureCode::unsafePath},
        {"an access list naming only the owner",
         [](const std::filesystem::path& path) {
             // The empty mask keeps the group bits of the mode clear, so the file still passes the
             // safety checks. It is refused only because it had no such list at the first reading.
             const auto own = std::to_string(::geteuid());
             ASSERT_TRUE(setAcl(path, "u::rw-,u:" + own + ":rw-,g::---,m::---,o::---")) << "precondition";
         },
         DesktopOrdinaryNativeClosureCode::conflict},
        {"grown by a byte", [&](const std::filesystem::path& path) { writePrivate(path, contents + "c"); },
         DesktopOrdinaryNativeClosureCode::conflict},
        {"grown past the file bound",
         [](const std::filesystem::path& path) {
             // One byte over the limit for a single file gives unsafePath, whereas growth from
             // 4,096 to 4,097 bytes, within the limit, is just a conflict.
             writePrivate(path, std::string(OrdinaryNativeClosure::kMaximumFileBytes + 1, 'c'));
         },
         DesktopOrdinaryNativeClosureCode::unsafePath},
        {"removed", [](const std::filesystem::path& path) { std::filesystem::remove(path); }, DesktopOrdinaryNativeClosureCode::unsafePath},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ClosureFixture closure;
        const auto name = "cancelled-" + platform::Uuid::random().uuidString();
        writePrivate(closure.path(name), contents);
        const auto user = static_cast<std::uint32_t>(::geteuid());
        const auto first = DesktopAccountSwitcherFileSteps::firstNativeClosureRead(name, *closure.directory, user);
        // Both ways of reading must agree on the identity while the file is unchanged. Otherwise a
        // later conflict could come from the readers and not from the change.
        EXPECT_EQ(first.identity, DesktopAccountSwitcherFileSteps(*closure.fixture.switcher).nativeClosureFile(name, *closure.directory).identity);
        entry.change(closure.path(name));
        platform::Bytes scratch;
        // Stays empty when nothing is thrown, which is what the "nothing" case expects. A single
        // comparison at the end then covers both passing and refused readings.
        std::optional<DesktopOrdinaryNativeClosureCode> code;
        try {
            EXPECT_EQ(DesktopAccountSwitcherFileSteps::rereadNativeClosureFile(name, *closure.directory, user, first, scratch),
                      first.identity);
        } catch (const DesktopSwitchError& error) {
            code = error.errorCase();
        }
        EXPECT_EQ(code, entry.expected);
    }
}

TEST(DesktopOrdinaryNativeClosureTests, EveryFilesAccessListEntersItsIdentityAndIsChecked) {
    const auto aclField = [](const std::string& identity) {
        // device:inode:owner:mode:size:mtime s:ns:ctime s:ns:ACL digest:content digest
        std::vector<std::string> fields;
        std::stringstream stream(identity);
        for (std::string field; std::getline(stream, field, ':');) fields.push_back(field);
        // Counting from zero, field 9 is the digest of the access list and field 10 that of the
        // contents. Any other number of fields gives an empty string, which can't equal a digest.
        return fields.size() == 11 ? fields[9] : std::string();
    };
    ClosureFixture closure;
    const auto id = platform::Uuid::random().uuidString();
    const auto marker = "cancelled-" + id;
    writePrivate(closure.path(marker), id);
    auto built = closure.build();
    ASSERT_TRUE(built);
    EXPECT_EQ(aclField(built->files.at(marker)), digestOf("no-acl"));

    // A list that names only the owner is accepted and recorded (its mask is
    // the group bits of the mode, which must stay clear).
    const auto own = std::to_string(::geteuid());
    // The owner still has access although the mask is empty, because the owner's own entry is
    // matched before any named user and the mask doesn't limit it.
    ASSERT_TRUE(setAcl(closure.path(marker), "u::rw-,u:" + own + ":rw-,g::---,m::---,o::---")) << "precondition";
    built = closure.build();
    ASSERT_TRUE(built);
    const auto recorded = aclField(built->files.at(marker));
    // A digest is 64 hexadecimal characters. This check must stand beside the next one, since an
    // empty string from a malformed identity would also differ from the "no-acl" digest.
    EXPECT_EQ(recorded.size(), 64u);
    EXPECT_NE(recorded, digestOf("no-acl"));

    // One that lets another user read is refused.
    ASSERT_TRUE(setAcl(closure.path(marker), "u::rw-,u:65534:r--,g::---,m::r--,o::---")) << "precondition";
    EXPECT_EQ(closure.refusal(), DesktopOrdinaryNativeClosureCode::unsafePath);
}

// Revalidation works on the closure in place: a declared change that has really happened is taken
// into it, and any other difference is refused. The steps below share one closure, so their order
// matters.
TEST(DesktopOrdinaryNativeClosureTests, RevalidationAcceptsOnlyTheDeclaredChange) {
    ClosureFixture closure;
    auto& switcher = *closure.fixture.switcher;
    writePrivate(closure.path("journal.json"), "{}");
    writePrivate(closure.path("previous.auth"), "old");
    writeHandoffChain(closure.fixture.sandbox.codex, {.journals = 2});
    auto built = closure.build();
    ASSERT_TRUE(built);

    std::optional<OrdinaryNativeClosure> none;
    // With no closure to check, the call does nothing and doesn't build one, even when a change is
    // declared.
    DesktopAccountSwitcherFileSteps(switcher).revalidateOrdinaryNativeClosure(none, *closure.root, *closure.directory, {{"journal.json", std::nullopt}});
    EXPECT_FALSE(none);

    // The journal still there while its removal is declared.
    EXPECT_EQ(switchErrorOf([&] {
                  // A name paired with nothing declares that the file is gone. The refusal leaves
                  // the closure usable, as the same call succeeds once the file has been removed.
                  DesktopAccountSwitcherFileSteps(switcher).revalidateOrdinaryNativeClosure(built, *closure.root, *closure.directory,
                                                           {{"journal.json", std::nullopt}});
              }),
              DesktopOrdinaryNativeClosureCode::conflict);
    std::filesystem::remove(closure.path("journal.json"));
    DesktopAccountSwitcherFileSteps(switcher).revalidateOrdinaryNativeClosure(built, *closure.root, *closure.directory,
                                             {{"journal.json", std::nullopt}});
    EXPECT_FALSE(built->files.contains("journal.json"));

    // A change to a name outside the switch's own files.
    EXPECT_EQ(switchErrorOf([&] {
                  // No file of this name was ever written, so the directory agrees with the
                  // declaration. The name itself is what gets it refused.
                  DesktopAccountSwitcherFileSteps(switcher).revalidateOrdinaryNativeClosure(built, *closure.root, *closure.directory,
                                                           {{"notes.txt", std::nullopt}});
              }),
              DesktopOrdinaryNativeClosureCode::conflict);
    // A file touched behind the closure's back.
    const auto before = *built;
    // Only the modification time is set, to 1,000,000 seconds after the epoch. The contents stay
    // the same, yet no change was declared, so this is enough for a conflict.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000, 0}};
    ::utimensat(AT_FDCWD, closure.path("previous.auth").c_str(), times, 0);
    EXPECT_EQ(
        switchErrorOf([&] { DesktopAccountSwitcherFileSteps(switcher).revalidateOrdinaryNativeClosure(built, *closure.root, *closure.directory, {}); }),
        DesktopOrdinaryNativeClosureCode::conflict);
    // A failed revalidation must not leave the closure half updated, or a later call would compare
    // against a state that was never accepted.
    EXPECT_EQ(*built, before);
}

} // namespace
} // namespace tessory::storage
