// The stored pinned list and the application reference: the bytes a save
// writes must read back as the same list; a list with a missing key or a
// wrong type must read as unreadable (so the controller keeps it untouched);
// a reference resolves only to the regular file it names.

#include "NativeModules/common/WorkspaceNativeState.hpp"
#include "NativeModules/pinned/WorkspaceApplicationReference.hpp"
#include "NativeModules/pinned/WorkspacePinnedApp.hpp"
#include "PinnedAppsFixture.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

// Covers the two stored forms behind a pinned application, the encoded list and the reference to
// its desktop entry, and the validation that a reference is made from. The list tests feed text
// through a byte helper to the decoder. The later tests build real entries in private folders,
// validate them, and then alter the files to see what the reference or the validation makes of
// them. Refusals of entries and references arrive as WorkspaceNativeError, while an unreadable
// list throws JsonReadError.
platform::Bytes bytesOf(std::string_view text) { return platform::Bytes(text.begin(), text.end()); }

TEST(WorkspacePinnedAppTests, ListRoundTripsAndReadsKeysInAnyOrderIgnoringOthers) {
    // The values are chosen to strain the encoding: a name outside ASCII, a bookmark with a zero
    // byte and 0xff, and an empty name and bookmark that must survive as empty.
    const std::vector<WorkspacePinnedApp> apps = {
        {.id = platform::Uuid::random(), .name = "计算器", .bundleIdentifier = "org.example.Calc.desktop",
         .bookmark = {0, 1, 2, 0xff}},
        {.id = platform::Uuid::random(), .name = "", .bundleIdentifier = "b.desktop", .bookmark = {}},
    };
    const auto bytes = encodeWorkspacePinnedApps(apps);
    EXPECT_EQ(decodeWorkspacePinnedApps(bytes), apps);
    // Encoding the decoded list again must give identical bytes, so a load followed by a save does
    // not alter the stored value.
    EXPECT_EQ(encodeWorkspacePinnedApps(decodeWorkspacePinnedApps(bytes)), bytes);
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(apps[0].id.uuidString()), std::string::npos);

    // The keys come in another order, with an unknown one among them. "AAE=" is base64 for the
    // bytes 0 and 1, and the lowercase id is accepted but comes back in uppercase.
    const auto decoded = decodeWorkspacePinnedApps(bytesOf(
        R"([{"extra":1,"bookmark":"AAE=","name":"n","bundleIdentifier":"x.desktop","id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"}])"));
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].id.uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(decoded[0].bookmark, (platform::Bytes{0, 1}));
    EXPECT_TRUE(decodeWorkspacePinnedApps(bytesOf("[]")).empty());
}

TEST(WorkspacePinnedAppTests, AnyMissingKeyOrWrongTypeMakesTheWholeListUnreadable) {
    // The first four rows each leave out one key. The next three hold a malformed id, a number as
    // name and a bookmark that is not base64. The rest have the wrong shape: an object instead of
    // an array, a number as element, a bare string and a cut-off array.
    const char* unreadable[] = {
        R"([{"name":"n","bundleIdentifier":"x","bookmark":"AA=="}])",
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","bundleIdentifier":"x","bookmark":"AA=="}])",
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"n","bookmark":"AA=="}])",
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"n","bundleIdentifier":"x"}])",
        R"([{"id":"not-a-uuid","name":"n","bundleIdentifier":"x","bookmark":"AA=="}])",
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":7,"bundleIdentifier":"x","bookmark":"AA=="}])",
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"n","bundleIdentifier":"x","bookmark":"%%"}])",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})",
        R"([1])",
        R"("text")",
        "[",
    };
    for (const char* text : unreadable) {
        EXPECT_THROW((void)decodeWorkspacePinnedApps(bytesOf(text)), platform::JsonReadError) << text;
    }
}

TEST(WorkspacePinnedAppTests, ReferenceResolvesTheSameFileFreshAndAReplacedOneStaleAndRefusesAMovedOne) {
    testing::DesktopFolders folders;
    const auto path = folders.entry("app.desktop", "App");
    const auto application = validatedDesktopApplication(path, folders.environment());
    const auto reference = makeWorkspaceApplicationReference(application);
    // Making a reference can yield nothing, so this must hold before the dereference below.
    ASSERT_TRUE(reference);
    const auto decoded = decodeWorkspaceApplicationReference(*reference);
    EXPECT_EQ(decoded.path, path.string());
    EXPECT_EQ(decoded.desktopFileID, "app.desktop");

    auto resolved = resolveWorkspaceApplicationReference(*reference);
    EXPECT_EQ(resolved.path, path);
    EXPECT_FALSE(resolved.stale);

    // Replaced in place by a new file (as a package update does): stale.
    const auto replacement = folders.applications() / "replacement.tmp";
    std::filesystem::copy_file(path, replacement);
    // The rename puts a different file with the same contents at the path, so it is not a change
    // of text that makes the reference stale.
    std::filesystem::rename(replacement, path);
    resolved = resolveWorkspaceApplicationReference(*reference);
    EXPECT_EQ(resolved.path, path);
    EXPECT_TRUE(resolved.stale);

    // A link now stands at the path, or nothing does: refused.
    const auto moved = folders.applications() / "moved.desktop";
    // The original entry still exists under another name, but the reference does not follow it
    // there.
    std::filesystem::rename(path, moved);
    EXPECT_THROW((void)resolveWorkspaceApplicationReference(*reference), WorkspaceNativeError);
    // The link leads to a valid entry, yet it is refused because the path itself must be a regular
    // file.
    std::filesystem::create_symlink(moved, path);
    EXPECT_THROW((void)resolveWorkspaceApplicationReference(*reference), WorkspaceNativeError);
    EXPECT_THROW((void)resolveWorkspaceApplicationReference(bytesOf("{}")), WorkspaceNativeError);
}

TEST(WorkspacePinnedAppTests, OnlyARunnableApplicationEntryInAnApplicationFolderValidates) {
    testing::DesktopFolders folders;
    const auto environment = folders.environment();
    const auto script = folders.bin() / "tool";
    const auto notExecutable = folders.bin() / "plain";
    std::ofstream(notExecutable) << "x";
    ::chmod(notExecutable.c_str(), 0644);
    std::filesystem::create_directories(folders.root() / "elsewhere");
    // This entry is sound in itself, since "tool" exists in bin, so its folder is the one reason
    // for the refusal.
    std::ofstream(folders.root() / "elsewhere/app.desktop") << "[Desktop Entry]\nType=Application\nExec=tool\n";

    std::ofstream(folders.applications() / "link.desktop") << "[Desktop Entry]\nType=Link\nURL=https://example.com\n";

    struct Case {
        const char* name;
        std::filesystem::path path;
    };
    // Each row breaks one condition. The calls to folders.entry write their files while the table
    // is being built, so they exist before the loop starts.
    const Case refused[] = {
        {"relative", "share/applications/a.desktop"},
        {"wrong extension", folders.entry("a.app", "A")},
        {"missing", folders.applications() / "absent.desktop"},
        {"not an application", folders.applications() / "link.desktop"},
        {"hidden", folders.entry("hidden.desktop", "H", "tool", "Hidden=true\n")},
        {"outside the application folders", folders.root() / "elsewhere/app.desktop"},
        {"program not found", folders.entry("none.desktop", "N", "no-such-program")},
        {"program not executable", folders.entry("plain.desktop", "P", notExecutable.string())},
        {"relative program path", folders.entry("rel.desktop", "R", "bin/tool")},
        {"bad exec", folders.entry("bad.desktop", "B", "tool %x")},
    };
    for (const auto& testCase : refused) {
        try {
            (void)validatedDesktopApplication(testCase.path, environment);
            // Records the failure and goes on, so one wrongly accepted row does not hide the
            // others.
            ADD_FAILURE() << testCase.name;
        } catch (const WorkspaceNativeError& error) {
            EXPECT_EQ(error.text(), kWorkspaceNoRunnableAppText) << testCase.name;
        }
    }

    std::filesystem::create_directories(folders.applications() / "vendor");
    // Has no Name and an extension in capitals. The identifier is the path below the application
    // folder with the slash turned into a hyphen, the name falls back to the file name without its
    // extension, and %f is dropped, which leaves "--go" as the only argument.
    std::ofstream(folders.applications() / "vendor/Sub.DESKTOP")
        << "[Desktop Entry]\nType=Application\nExec=" << script.string() << " --go %f\nPath=/tmp\n";
    const auto nested = validatedDesktopApplication(folders.applications() / "vendor/Sub.DESKTOP", environment);
    EXPECT_EQ(nested.desktopFileID, "vendor-Sub.DESKTOP");
    EXPECT_EQ(nested.name, "Sub");
    EXPECT_EQ(nested.executable, script);
    EXPECT_EQ(nested.arguments, std::vector<std::string>{"--go"});
    EXPECT_EQ(nested.workingDirectory, std::filesystem::path("/tmp"));

    // A name of 120 characters is cut to 100 and the entry is still accepted.
    const std::string longName(120, 'n');
    const auto named = validatedDesktopApplication(folders.entry("long.desktop", longName), environment);
    EXPECT_EQ(named.name, std::string(100, 'n'));
    // The bare "tool" in Exec is found through PATH and gives the same absolute path as the
    // script.
    EXPECT_EQ(named.executable, script);
}

} // namespace
} // namespace tessory::app
