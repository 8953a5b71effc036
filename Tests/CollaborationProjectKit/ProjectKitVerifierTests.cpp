// The project kit over bundles written here: the verifier's rules in their
// order (at most one per entry, hash before size), where a bundled path
// leads and where it leads nowhere, a bundle that is not there, and the
// inventory's counts.

#include "ProjectKitBundleTestSupport.hpp"

#include "CollaborationProjectKit/inventory/CollaborationProjectKitInventory.hpp"
#include "CollaborationProjectKit/verifier/CollaborationProjectKitResourceVerifier.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tessory::collaboration {
namespace {

using namespace projectkittest;
using Issues = std::vector<std::string>;
using Verifier = CollaborationProjectKitResourceVerifier;

// The order of the members matters, as they are initialised from top to bottom: the folder must
// exist before the kit is written into it, and the kit before the bundle is opened.
struct WrittenKit {
    tessory::testing::TemporaryDirectory folder{"project-kit"};
    std::filesystem::path bundle = folder / "CollaborationProjectKit.bundle";
    // This initialiser does the writing, so a WrittenKit has its files on disk as soon as it is
    // constructed.
    CollaborationManifest manifest = writtenKit(bundle);
    CollaborationProjectKitBundle opened{bundle};
    // Where entry r<number> lies on disk, for tests that remove or overwrite it behind the
    // manifest's back.
    std::filesystem::path file(int number) const { return bundle / "Collaboration" / "kit" / ("r" + std::to_string(number) + ".md"); }
};

TEST(ProjectKitVerifierTests, ASoundKitHasNoIssuesAndItsManifestLoadsAsWritten) {
    WrittenKit kit;
    // Equality with the manifest in memory shows that nothing is lost in encoding, writing and
    // decoding it.
    EXPECT_EQ(kit.opened.loadManifest(), kit.manifest);
    EXPECT_EQ(kit.opened.manifestURL(), kit.bundle / "Collaboration" / "manifest.json");
    EXPECT_EQ(Verifier::validateIncludedResources(kit.manifest, kit.opened), Issues{});
}

TEST(ProjectKitVerifierTests, EachEntryGetsTheFirstRuleThatFiresAfterTheManifestsOwnIssues) {
    const struct {
        const char* name;
        // Gets the kit, to change files, and its first entry, to change what the manifest claims.
        // The entry is a reference into the kit's manifest in memory, which is the one verified;
        // the manifest on disk stays as written.
        std::function<void(WrittenKit&, CollaborationResourceEntry&)> change;
        // The manifest's own issues stand first, then what reading found. A missing path ends the
        // checks of an entry: the first case also spoils the digest, and no hash issue follows.
        // Hash and size are both reported when both differ, as when the 11-byte file shrinks to
        // one byte.
        Issues issues;
    } cases[] = {
        {"no bundled path", [](auto&, auto& e) { e.bundledPath.reset(); e.sha256 = "x"; },
         {"included_resource_missing_required_provenance:kit/r0.md", "included_resource_missing_bundle_url:kit/r0.md"}},
        {"no size", [](auto&, auto& e) { e.size.reset(); },
         {"included_resource_missing_required_provenance:kit/r0.md", "included_resource_missing_hash_or_size:kit/r0.md"}},
        {"missing file", [](auto& k, auto&) { std::filesystem::remove(k.file(0)); },
         {"included_resource_unreadable:kit/r0.md"}},
        {"upper-case digest", [](auto&, auto& e) {
             // The digest keeps its value and changes only its spelling; it is compared as text,
             // so upper case is a mismatch. The cast to unsigned char is needed because toupper is
             // undefined for negative values.
             for (auto& c : *e.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         }, {"included_resource_hash_mismatch:kit/r0.md"}},
        {"wrong size only", [](auto&, auto& e) { *e.size += 3; }, {"included_resource_size_mismatch:kit/r0.md"}},
        {"shorter file", [](auto& k, auto&) { writeTextFile(k.file(0), "r"); },
         {"included_resource_hash_mismatch:kit/r0.md", "included_resource_size_mismatch:kit/r0.md"}},
        // Read one byte past the recorded size and no further: both mismatches.
        {"longer file", [](auto& k, auto&) { writeTextFile(k.file(0), resourceText(0) + std::string(100000, 'x')); },
         {"included_resource_hash_mismatch:kit/r0.md", "included_resource_size_mismatch:kit/r0.md"}},
        {"recorded size past the limit", [](auto&, auto& e) { e.size = Verifier::kMaximumResourceBytes + 1; },
         {"included_resource_unreadable:kit/r0.md"}},
        {"negative size", [](auto&, auto& e) { e.size = -1; }, {"included_resource_unreadable:kit/r0.md"}},
        {"a link to the file", [](auto& k, auto& e) {
             // The link leads to the very bytes the entry describes, so digest and size would
             // match. It is refused for being a link.
             std::filesystem::create_symlink(k.file(0), k.file(0).parent_path() / "link.md");
             e.bundledPath = "kit/link.md";
         }, {"included_resource_unreadable:kit/r0.md"}},
        {"a linked folder on the way", [](auto& k, auto& e) {
             // Here the last name is a regular file and only the folder before it is a link, so
             // looking at the final component alone would miss it.
             std::filesystem::create_directory_symlink(k.file(0).parent_path(), k.bundle / "Collaboration" / "via");
             e.bundledPath = "via/r0.md";
         }, {"included_resource_unreadable:kit/r0.md"}},
        {"a FIFO", [](auto& k, auto& e) {
             // An ordinary open for reading waits on a FIFO until a writer comes, and none does
             // here; the verifier must report the entry without hanging. A failing assertion
             // leaves only this lambda, not the test.
             ASSERT_EQ(::mkfifo((k.file(0).parent_path() / "fifo").c_str(), 0600), 0);
             e.bundledPath = "kit/fifo";
         }, {"included_resource_unreadable:kit/r0.md"}},
        {"a folder", [](auto&, auto& e) { e.bundledPath = "kit"; }, {"included_resource_unreadable:kit/r0.md"}},
        {"climbs out", [](auto& k, auto& e) {
             // A file with the right content is put where the path leads, still within the bundle
             // but above Collaboration. Without it the case would pass merely because the file is
             // missing.
             writeTextFile(k.bundle / "r0.md", resourceText(0));
             e.bundledPath = "../r0.md";
         }, {"included_resource_unreadable:kit/r0.md"}},
        {"absolute", [](auto& k, auto& e) { e.bundledPath = k.file(0).string(); },
         {"included_resource_unreadable:kit/r0.md"}},
        {"dot component", [](auto&, auto& e) { e.bundledPath = "kit/./r0.md"; }, {"included_resource_unreadable:kit/r0.md"}},
        {"empty component", [](auto&, auto& e) { e.bundledPath = "kit//r0.md"; }, {"included_resource_unreadable:kit/r0.md"}},
        {"empty path", [](auto&, auto& e) { e.bundledPath = ""; }, {"included_resource_unreadable:kit/r0.md"}},
    };
    // The changes touch files as well as the manifest, so each case gets a kit of its own. Sizes
    // that cannot be right, negative or one past the limit, are reported as unreadable although
    // the file itself is intact.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        WrittenKit kit;
        test.change(kit, kit.manifest.resources[0]);
        EXPECT_EQ(Verifier::validateIncludedResources(kit.manifest, kit.opened), test.issues);
    }
}

TEST(ProjectKitVerifierTests, EntriesAreReportedInManifestOrderAndOnlyIncludedOnesAreRead) {
    WrittenKit kit;
    // Entry 5 is damaged before entry 2, yet the report must name 2 first, as the manifest does.
    std::filesystem::remove(kit.file(5));
    *kit.manifest.resources[2].size += 1;
    // A copy with a path that leads nowhere and the executable flag set: either would matter on an
    // included entry, while an excluded one adds no issue and is not counted.
    auto excluded = kit.manifest.resources[1];
    excluded.inclusion = CollaborationResourceInclusion::excluded;
    excluded.bundledPath = "nowhere.md";
    excluded.executable = true;
    kit.manifest.resources.push_back(excluded);
    // One wrong number gives two issues: 17 is not the required 18, and it does not match the 18
    // entries that are included.
    kit.manifest.includedSummary.includedExact = 17;
    EXPECT_EQ(Verifier::validateIncludedResources(kit.manifest, kit.opened),
              (Issues{"included_exact_must_be_18", "included_resource_count_mismatch",
                      "included_resource_size_mismatch:kit/r2.md", "included_resource_unreadable:kit/r5.md"}));
}

TEST(ProjectKitVerifierTests, ABundleThatIsNotThereIsAMissingManifestAndNoLocationsNotAStop) {
    // A bundle may be built without a folder; the failure comes only when something is asked of
    // it.
    const CollaborationProjectKitBundle none(std::nullopt);
    // EXPECT_THROW would check the type alone, and the error's case matters here.
    try {
        none.loadManifest();
        FAIL() << "loaded";
    } catch (const CollaborationProjectKitResourceError& error) {
        EXPECT_EQ(error.errorCase(), CollaborationProjectKitResourceError::Case::missingManifest);
    }
    tessory::testing::TemporaryDirectory folder{"project-kit-none"};
    // Nothing exists at that path. The search reports this by a bundle without a folder, not by
    // throwing.
    const auto beside = CollaborationProjectKitBundle::besideExecutable(folder / "bin" / "tessory");
    EXPECT_FALSE(beside.folder());
    EXPECT_THROW(beside.manifestURL(), CollaborationProjectKitResourceError);
    WrittenKit kit;
    EXPECT_EQ(none.url(kit.manifest.resources[0]), std::nullopt);
    // The manifest is a conforming one, so the 18 issues are one for each entry. The size is
    // asserted first because the next line indexes the vector.
    auto issues = Verifier::validateIncludedResources(kit.manifest, none);
    ASSERT_EQ(issues.size(), 18u);
    EXPECT_EQ(issues[0], "included_resource_missing_bundle_url:kit/r0.md");
    // A bundle folder without its manifest.
    std::filesystem::remove(kit.bundle / "Collaboration" / "manifest.json");
    // The bundle was opened while the manifest was still there, so its presence is checked at the
    // call and not remembered from the opening.
    EXPECT_THROW(kit.opened.manifestURL(), CollaborationProjectKitResourceError);
}

TEST(ProjectKitVerifierTests, AResourceHasALocationOnlyWhenIncludedWithPlainRelativeNames) {
    WrittenKit kit;
    auto entry = kit.manifest.resources[0];
    // No such file was written: a location is worked out from the names alone, and whether
    // something readable lies there is for the verifier to find out.
    entry.bundledPath = "kit/deeper/r.md";
    EXPECT_EQ(kit.opened.url(entry), kit.bundle / "Collaboration" / "kit" / "deeper" / "r.md");
    // Refused are absolute and empty paths, dot and dot-dot components, and empty components,
    // which a doubled or a trailing slash produces. Paths are not tidied up first: kit/../r.md
    // would stay inside the folder and is refused all the same.
    for (const char* path : {"/etc/passwd", "", "kit/../r.md", "./r.md", "kit//r.md", "kit/", ".."}) {
        entry.bundledPath = path;
        EXPECT_EQ(kit.opened.url(entry), std::nullopt) << path;
    }
    // The good path is put back so that only the inclusion can be the reason; after that the entry
    // is included again and only the path is gone.
    entry.bundledPath = "kit/r0.md";
    entry.inclusion = CollaborationResourceInclusion::excluded;
    EXPECT_EQ(kit.opened.url(entry), std::nullopt);
    entry.inclusion = CollaborationResourceInclusion::included;
    entry.bundledPath.reset();
    EXPECT_EQ(kit.opened.url(entry), std::nullopt);
}

// Sets just what the counting tests need. No file stands behind the path, since the inventory is
// built from the manifest alone.
CollaborationResourceEntry inventoryEntry(std::string path, CollaborationResourceKind kind,
                                          CollaborationResourceInclusion inclusion, bool executable = false) {
    CollaborationResourceEntry entry;
    entry.canonicalNormalizedPath = std::move(path);
    entry.kind = kind;
    entry.inclusion = inclusion;
    entry.executable = executable;
    return entry;
}

TEST(ProjectKitVerifierTests, TheInventoryCountsByKindAndInclusionAndSortsReviewPathsByCodePoint) {
    using K = CollaborationResourceKind;
    using I = CollaborationResourceInclusion;
    // An empty manifest must give the same as a default inventory, that is, no count starts
    // anywhere else.
    EXPECT_EQ(CollaborationProjectKitInventory(CollaborationManifest{}), CollaborationProjectKitInventory{});
    CollaborationManifest manifest;
    // Of the included entries there is one of each kind, three in all. The excluded schema has a
    // count of its own, while the excluded template appears in none. The second b.md shows that a
    // path under review is listed even if another entry includes it.
    manifest.resources = {
        inventoryEntry("a.md", K::projectKit, I::included),
        inventoryEntry("b.md", K::template_, I::included),
        inventoryEntry("c.json", K::schema, I::included),
        inventoryEntry("d.json", K::schema, I::excluded),
        inventoryEntry("e.md", K::template_, I::excluded),
        inventoryEntry("z\xC3\xA9.md", K::template_, I::semanticReviewRequired),   // "zé", composed
        inventoryEntry("ze\xCC\x81.md", K::schema, I::semanticReviewRequired),      // the same, decomposed
        inventoryEntry("b.md", K::projectKit, I::semanticReviewRequired),
        inventoryEntry("\xC3\x85.md", K::projectKit, I::semanticReviewRequired),    // "Å" sorts after "z"
        inventoryEntry("scripts/run.sh", K::projectKit, I::excluded, true),
    };
    const CollaborationProjectKitInventory inventory(manifest);
    EXPECT_EQ(inventory.projectKitCount, 1);
    EXPECT_EQ(inventory.templateCount, 1);
    EXPECT_EQ(inventory.schemaCount, 1);
    EXPECT_EQ(inventory.totalIncluded(), 3);
    EXPECT_EQ(inventory.excludedSchemaCandidateCount, 1);
    // By raw bytes the decomposed path would come first, since its e is 0x65 and the composed
    // letter starts with 0xC3. Expected is the order of the manifest, as the two spellings are the
    // same text. The last path goes after z by its composed letter; taken apart, it would begin
    // with a plain A and come before b.
    EXPECT_EQ(inventory.semanticReviewPaths,
              (Issues{"b.md", "z\xC3\xA9.md", "ze\xCC\x81.md", "\xC3\x85.md"}));
    // The only script above is excluded, so neither its folder nor its executable flag counts.
    EXPECT_FALSE(inventory.hasExecutableScripts);

    // An included entry counts as a script if it lies in a folder named exactly scripts, at any of
    // the depths tried, or if it is flagged executable. A longer folder name or a file that is
    // itself called scripts does not count.
    const struct {
        const char* path;
        bool executable;
        bool expected;
    } scripts[] = {
        {"scripts/run.sh", false, true},   {"kit/scripts/run.sh", false, true}, {"kit/myscripts/run.sh", false, false},
        {"scripts", false, false},         {"kit/scripts", false, false},       {"kit/run.sh", true, true},
    };
    for (const auto& test : scripts) {
        CollaborationManifest one;
        one.resources = {inventoryEntry(test.path, K::projectKit, I::included, test.executable)};
        EXPECT_EQ(CollaborationProjectKitInventory(one).hasExecutableScripts, test.expected) << test.path;
    }
    // Pins the policy's values, so whoever changes them has to change them here as well.
    EXPECT_EQ(CollaborationProjectKitPolicy::batch1A(),
              (CollaborationProjectKitPolicy{false, true, "record_only_do_not_copy_batch1a",
                                             "semantic_review_required_before_inclusion"}));
}

} // namespace
} // namespace tessory::collaboration
