// The companion's bundle validation over a copy of the shipped resource
// root with one fault planted at a time: the first failure is the one
// reported, with the case's code; listed files are read without following
// links, without blocking and never past the size limit; a folder that
// cannot be listed fails the validation.

#include "HostCompanionTestSupport.hpp"

#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/TextRegularExpression.hpp"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace tessory::hostcompanion {
namespace {

using test::CopiedRoot;
using test::writeText;
namespace fs = std::filesystem;

// The resource root in the source tree. The tests read it or copy it and make their changes in the
// copy, so one test cannot spoil the next.
fs::path copiedFrom() { return test::sourceResourceRoot(TESSORY_TEST_SOURCE_DIR); }

// The listed file that most cases damage. The plan and the receipt below serve the cases about
// decoding the examples.
const std::string kConsent = "Guides/consent.md";
const std::string kPlan = "HostContracts/host-action-plan.synthetic.json";
const std::string kReceipt = "HostContracts/host-receipt.synthetic.json";

// The code of the validation's failure; "" when it passes; "filesystem" for
// a platform error passed through.
std::string outcomeOf(const CopiedRoot& copy) {
    // The summary is dropped, since a pass is reported as an empty text. An exception of another
    // type is not caught here, so it fails the test instead of passing for an outcome.
    try {
        HostCompanionResources::validate(copy.root, HostCompanionFileManager::standard(), true);
        return "";
    } catch (const HostCompanionValidationError& error) {
        // The text holds the code and its detail, as in missing_resource:Guides/consent.md, so the
        // cases check which resource was blamed as well as why.
        return error.what();
    } catch (const fs::filesystem_error&) {
        return "filesystem";
    }
}

// Moves a listed file and its manifest entry together, so the new name is the one thing left to
// fail. Renaming the file alone would be reported as a missing resource. The digest and size stay
// as recorded, because the bytes do not change.
void renameListed(CopiedRoot& copy, const std::string& from, const std::string& to) {
    fs::rename(copy.file(from), copy.file(to));
    // The entry is looked up by its old path, which works because the manifest in memory has not
    // been changed yet.
    copy.entry(from).path = to;
    copy.writeManifest();
}

TEST(HostCompanionValidationTests, TheShippedRootCopiedElsewhereValidatesWithTheFixedSummary) {
    CopiedRoot copy(copiedFrom());
    const auto summary = HostCompanionResources::validate(copy.root, HostCompanionFileManager::standard());
    // The manifest is not among the fifteen: it is counted apart on the next line. The counts by
    // install state and by provenance each put all fifteen under one name.
    EXPECT_EQ(summary.resourceCount, 15);
    EXPECT_EQ(summary.selfExcludedManifestCount, 1);
    EXPECT_EQ(summary.executableCount, 0);
    EXPECT_EQ(summary.installStateCounts, (std::map<std::string, std::int64_t>{{"not_installed", 15}}));
    EXPECT_EQ(summary.provenanceCounts, (std::map<std::string, std::int64_t>{{"written_by_tessory", 15}}));
    EXPECT_EQ(summary.rejectedCount, 0);
    EXPECT_EQ(summary.resourceRoot, "HostCompanion");
    // Compared with the version read from the copied manifest, so a new version of the resources
    // needs no change here.
    EXPECT_EQ(summary.manifestVersion, copy.manifest.manifestVersion);
    EXPECT_EQ(summary.nextGate, "independent implementation review before Batch 1D-C or E4");
    // A root named with "." and ".." components is standardised first.
    EXPECT_EQ(HostCompanionResources::validate(copy.root / ".." / "HostCompanion" / ".", HostCompanionFileManager::standard()),
              summary);
}

// The validation stops at its first failure, so each case must leave everything checked earlier in
// order. Cases about content therefore call refreshDigests; without it the changed bytes would be
// reported as a wrong size or digest. The cases for those two mismatches leave the call out on
// purpose.
TEST(HostCompanionValidationTests, EachPlantedFaultIsTheFirstFailureWithItsCode) {
    // Read once from the source tree. The two cases that need the text capture their own copy of
    // it.
    const std::string plan = test::fileText(copiedFrom() / kPlan);
    const struct {
        const char* name;
        // A std::function and not a plain function pointer, because some of the lambdas capture
        // the plan's text.
        std::function<void(CopiedRoot&)> plant;
        std::string outcome;
    } cases[] = {
        {"schema", [](auto& c) { c.manifest.schemaVersion = "v2"; c.writeManifest(); }, "unsupported_schema_version:v2"},
        {"root", [](auto& c) { c.manifest.resourceRoot = "Other"; c.writeManifest(); }, "invalid_resource_path:Other"},
        {"policy", [](auto& c) { c.manifest.manifestHashPolicy = "p"; c.writeManifest(); }, "invalid_manifest_hash_policy:p"},
        {"self count", [](auto& c) { c.manifest.selfExcludedManifestCount = 0; c.writeManifest(); },
         "manifest_entry_count:expected_1_actual_0"},
        {"14 entries", [](auto& c) {
             c.manifest.resources.pop_back();
             c.writeManifest();
             fs::remove(c.file(kConsent));   // no file is touched before the count fails
         }, "manifest_entry_count:expected_15_actual_14"},
        {"not a manifest", [](auto& c) { writeText(c.manifestFile(), "{"); }, "malformed_manifest"},
        {"no manifest", [](auto& c) { fs::remove(c.manifestFile()); }, "missing_manifest"},
        {"blank provenance", [](auto& c) { c.entry(kConsent).provenance = " \n\t"; c.writeManifest(); },
         "missing_provenance:" + kConsent},
        {"blank license", [](auto& c) { c.entry(kConsent).license = ""; c.writeManifest(); }, "missing_license:" + kConsent},
        {"declared executable", [](auto& c) { c.entry(kConsent).executable = true; c.writeManifest(); },
         "executable_resource:" + kConsent},
        {"marker in kind", [](auto& c) { c.entry(kConsent).kind = "guide.T-M_P"; c.writeManifest(); },
         "unsafe_marker:" + kConsent},
        {"marker in id", [](auto& c) { c.entry(kConsent).id = "Users/guide"; c.writeManifest(); },
         "unsafe_marker:" + kConsent},
        {"marker in path", [](auto& c) { renameListed(c, kConsent, "Guides/pro-file.md"); }, "unsafe_marker:Guides/pro-file.md"},
        {"absolute", [](auto& c) { c.entry(kConsent).path = "/Guides/consent.md"; c.writeManifest(); },
         "invalid_resource_path:/Guides/consent.md"},
        {"tilde", [](auto& c) { c.entry(kConsent).path = "~/consent.md"; c.writeManifest(); },
         "invalid_resource_path:~/consent.md"},
        {"backslash", [](auto& c) { c.entry(kConsent).path = "Guides\\consent.md"; c.writeManifest(); },
         "invalid_resource_path:Guides\\consent.md"},
        {"percent", [](auto& c) { c.entry(kConsent).path = "Guides/con%20sent.md"; c.writeManifest(); },
         "path_traversal:Guides/con%20sent.md"},
        {"trailing slash", [](auto& c) { c.entry(kConsent).path = "Guides/"; c.writeManifest(); }, "path_traversal:Guides/"},
        {"dot first", [](auto& c) { c.entry(kConsent).path = "./Guides/consent.md"; c.writeManifest(); },
         "path_traversal:./Guides/consent.md"},
        {"two dots inside", [](auto& c) { c.entry(kConsent).path = "Guides/con..sent.md"; c.writeManifest(); },
         "path_traversal:Guides/con..sent.md"},
        {"duplicate", [](auto& c) { c.entry(kConsent).path = "Guides/overview.md"; c.writeManifest(); },
         "duplicate_path:Guides/overview.md"},
        {"case duplicate", [](auto& c) { c.entry(kConsent).path = "GUIDES/overview.md"; c.writeManifest(); },
         "casefold_duplicate:GUIDES/overview.md"},
        {"missing file", [](auto& c) { fs::remove(c.file(kConsent)); }, "missing_resource:" + kConsent},
        {"no extension", [](auto& c) { renameListed(c, kConsent, "Guides/consent"); }, "blocked_extension:Guides/consent"},
        {"script extension", [](auto& c) { renameListed(c, kConsent, "Guides/consent.sh"); }, "blocked_extension:Guides/consent.sh"},
        {"upper-case extension", [](auto& c) { renameListed(c, kConsent, "Guides/consent.MD"); }, ""},
        {"link out of the root", [](auto& c) {
             // The file outside gets the same bytes as the listed one, so its size and digest
             // would match through the link. The refusal can then come from nothing but where the
             // link leads.
             writeText(c.folder / "outside.md", test::fileText(c.file(kConsent)));
             fs::remove(c.file(kConsent));
             fs::create_symlink(c.folder / "outside.md", c.file(kConsent));
         }, "symlink_escape:" + kConsent},
        {"link to the root", [](auto& c) {
             // The root does not count as lying inside itself: a link that resolves to exactly the
             // root is refused as an escape too.
             fs::remove(c.file(kConsent));
             fs::create_directory_symlink(c.root, c.file(kConsent));
         }, "symlink_escape:" + kConsent},
        // A link's own mode is 777 on this platform, so a link inside the root
        // is refused by its permissions once it passes the escape test.
        {"link inside the root", [](auto& c) {
             // A relative target is resolved from the folder that holds the link, so this one
             // leads to the overview in Guides and stays within the root.
             fs::remove(c.file(kConsent));
             fs::create_symlink("overview.md", c.file(kConsent));
         }, "executable_resource:" + kConsent},
        {"mode 755", [](auto& c) { fs::permissions(c.file(kConsent), fs::perms(0755)); }, "executable_resource:" + kConsent},
        {"one byte more", [](auto& c) { writeText(c.file(kConsent), test::fileText(c.file(kConsent)) + "x"); },
         "size_mismatch:" + kConsent},
        {"same size, other bytes", [](auto& c) {
             // Overwriting the last byte keeps the size, so the size check passes and the digest
             // is what fails. This relies on the file not already ending in an exclamation mark.
             auto text = test::fileText(c.file(kConsent));
             text.back() = '!';
             writeText(c.file(kConsent), text);
         }, "hash_mismatch:" + kConsent},
        {"upper-case digest", [](auto& c) {
             // The digest has the same value in capitals, so it is compared as text and must be
             // written in lower case. The cast to unsigned char is needed because toupper is
             // undefined for negative values.
             for (auto& ch : c.entry(kConsent).sha256) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
             c.writeManifest();
         }, "hash_mismatch:" + kConsent},
        {"65,536 bytes", [](auto& c) { writeText(c.file(kConsent), std::string(65536, 'a')); c.refreshDigests(); }, ""},
        {"65,537 bytes", [](auto& c) { writeText(c.file(kConsent), std::string(65537, 'a')); c.refreshDigests(); },
         "oversized_resource:" + kConsent},
        {"much larger", [](auto& c) { writeText(c.file(kConsent), std::string(4 << 20, 'a')); c.refreshDigests(); },
         "oversized_resource:" + kConsent},
        {"Mach-O", [](auto& c) { writeText(c.file(kConsent), std::string("\xCF\xFA\xED\xFE rest", 9)); c.refreshDigests(); },
         "macho_signature:" + kConsent},
        {"ELF", [](auto& c) { writeText(c.file(kConsent), std::string("\x7F" "ELF\x02\x01\x01", 7)); c.refreshDigests(); },
         "executable_resource:" + kConsent},
        {"script start", [](auto& c) { writeText(c.file(kConsent), "#!/bin/sh\n"); c.refreshDigests(); },
         "executable_resource:" + kConsent},
        {"launch agent", [](auto& c) { writeText(c.file(kConsent), "Install a Launch Agents item\n"); c.refreshDigests(); },
         "launchagent_signature:" + kConsent},
        {"register MCP", [](auto& c) { writeText(c.file(kConsent), "then Register-mcp here\n"); c.refreshDigests(); },
         "hook_mcp_installer_signature:" + kConsent},
        {"not UTF-8", [](auto& c) { writeText(c.file(kConsent), "\xFF launch agent send_message_to_thread\n"); c.refreshDigests(); },
         ""},
        {"tool name elsewhere", [](auto& c) { writeText(c.file(kConsent), "use send_message_to_thread\n"); c.refreshDigests(); },
         "unsafe_marker:" + kConsent},
        {"plan with a number for a flag", [plan](auto& c) {
             // The 19 characters replaced are the quoted name (12), the colon, the space and the
             // word false (5). If the plan no longer held that text, find would return npos and
             // replace would throw, so the case cannot pass without its fault. The result is still
             // valid JSON, with a number where the flag was.
             auto changed = plan;
             changed.replace(changed.find("\"isArchived\": false"), 19, "\"isArchived\": 0");
             writeText(c.file(kPlan), changed);
             c.refreshDigests();
         }, "schema_example_decode:" + kPlan},
        {"plan at the receipt's path", [plan](auto& c) { writeText(c.file(kReceipt), plan); c.refreshDigests(); },
         "schema_example_decode:" + kReceipt},
        {"hidden extra file", [](auto& c) { writeText(c.file(".hidden.md"), "x"); }, "extra_resource:.hidden.md"},
        {"second manifest", [](auto& c) {
             // One manifest, at its fixed path, is left out of the search for extra files. A copy
             // with the same name in another folder is an extra resource like any other.
             writeText(c.file("Guides/manifest/host-companion-manifest.json"), test::fileText(c.manifestFile()));
         }, "extra_resource:Guides/manifest/host-companion-manifest.json"},
        {"a FIFO", [](auto& c) {
             // The listed file has to go first, since mkfifo fails when the name exists. Nothing
             // ever writes to the FIFO, so an ordinary blocking open for reading would hang the
             // test; the expected outcome is an error that comes back at once.
             fs::remove(c.file(kConsent));
             ASSERT_EQ(::mkfifo(c.file(kConsent).c_str(), 0644), 0);
         }, "filesystem"},
        {"a linked folder on the way", [](auto& c) {
             // After the rename and the link, each listed path under Guides still leads to the
             // same bytes. The refusal shows that links are not followed in the folders on the way
             // either, not just in the last component.
             fs::rename(c.file("Guides"), c.file("Elsewhere"));
             fs::create_directory_symlink("Elsewhere", c.file("Guides"));
         }, "filesystem"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets its own copy of the root, since most of the changes cannot be undone by
        // the next case.
        CopiedRoot copy(copiedFrom());
        test.plant(copy);
        EXPECT_EQ(outcomeOf(copy), test.outcome);
    }
}

// The same tree is validated twice, first with the folder closed and then open. The second result
// proves that the folder held an unlisted file, which the first run had to report as an error and
// not pass over.
TEST(HostCompanionValidationTests, AFolderThatCannotBeListedFailsInsteadOfHidingWhatItHolds) {
    CopiedRoot copy(copiedFrom());
    // Creates the folder along with the file. Neither is in the manifest.
    writeText(copy.file("Sealed/extra.md"), "x");
    fs::permissions(copy.file("Sealed"), fs::perms::none);
    // Root may list a folder whatever its mode, so without dropping those capabilities the first
    // expectation would fail whenever the tests run as root.
    test::withoutFolderReadOverride([&] { EXPECT_EQ(outcomeOf(copy), "filesystem"); });
    // Access is given back before the second run, which has to list the folder to name the file in
    // it.
    fs::permissions(copy.file("Sealed"), fs::perms::owner_all);
    EXPECT_EQ(outcomeOf(copy), "extra_resource:Sealed/extra.md");
}

TEST(HostCompanionValidationTests, TheManifestIsReadWholeWhateverItsSize) {
    // The limit of 65,536 bytes that the listed files obey does not hold for the manifest. Here it
    // is more than sixteen times that long and must still be read to its end, because the document
    // starts after the spaces. A read cut short at 1 MiB would see nothing but white space.
    CopiedRoot copy(copiedFrom());
    // White space before the document keeps it the same manifest, past 1 MiB.
    writeText(copy.manifestFile(), std::string(1'048'576, ' ') + copy.manifest.encode());
    EXPECT_EQ(outcomeOf(copy), "");
}

TEST(HostCompanionValidationTests, ThePathsIdsAndKindsShippedCarryNoScreenedMarker) {
    // Decoded straight from the source tree: nothing is changed here, so no copy is needed.
    const auto manifest = HostCompanionManifest::decode(
        test::fileText(copiedFrom() / HostCompanionResources::manifestRelativePath));
    for (const auto& entry : manifest.resources) {
        // The list holds pointers, so the three texts are looked at without being copied.
        for (const auto* text : {&entry.id, &entry.path, &entry.kind}) {
            EXPECT_FALSE(HostCompanionResources::containsUnsafeMarker(*text)) << *text;
        }
    }
    // The fold turns letters to lower case and drops the underscore, hyphen, dot, colon, slash,
    // backslash, space and newline, which leaves the letters run together. Markers are looked for
    // in this form, so separators and capitals cannot split one.
    EXPECT_EQ(HostCompanionResources::folded("Launch_Agent-x.y:z/W\\v \n"), "launchagentxyzwv");
    // Folds to myprofile, in which the marker is found although it does not start the text.
    EXPECT_TRUE(HostCompanionResources::containsUnsafeMarker("my.PROFILE"));
}

// The fold removes what the expression [\s_\-.:/]+ matches, for every code
// point: each one between two letters, folded and matched alike.
TEST(HostCompanionValidationTests, TheFoldRemovesWhatTheSeparatorExpressionMatches) {
    // The backslashes are doubled for the C++ literal. The expression has no backslash among its
    // separators, which is why the loop below turns each one into a slash before matching.
    const platform::RegularExpression separators("[\\s_\\-.:/]+");
    int removed = 0;
    // Starts at 1, leaving out the null character, and ends at the last code point of Unicode.
    for (char32_t codePoint = 1; codePoint <= 0x10FFFF; ++codePoint) {
        // Surrogates are not characters and have no valid UTF-8 form.
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) continue;
        // Past the first plane (which holds every separator) the first code
        // points of each block of 4,096.
        if (codePoint > 0xFFFF && codePoint % 4096 > 16) continue;
        // With a letter on each side, a removed code point leaves exactly ab. Alone or at an end,
        // it could not be told apart from one that was trimmed.
        std::string text = "a";
        platform::appendUtf8(text, codePoint);
        text += "b";
        // The expected text is built in three steps: lower case, backslash to slash, then the
        // matches removed. The middle step has to come before the last, or the backslash would
        // survive.
        auto expected = platform::lowercased(text);
        std::replace(expected.begin(), expected.end(), '\\', '/');
        expected = separators.replacingMatches(expected, "");
        const auto folded = HostCompanionResources::folded(text);
        // Reports a mismatch and goes on, so one run names every code point that differs, in
        // hexadecimal.
        if (folded != expected) ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(codePoint);
        // Counts what the fold itself removed, independent of the expression.
        if (folded == "ab") ++removed;
    }
    // The comparison in the loop would also hold if the fold and the expression both missed the
    // same separator. The fixed count rules that out: 25 and 5 and 1 make 31.
    EXPECT_EQ(removed, 31) << "Unicode's 25 white space characters, _ - . : / and \\";
}

} // namespace
} // namespace tessory::hostcompanion
