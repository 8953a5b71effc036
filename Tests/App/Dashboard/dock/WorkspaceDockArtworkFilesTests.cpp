// The dock icons' image files: a suggestion's from the scan; a pinned
// application's from the scan or, before any scan, from its entry read again
// under the scan's rules; and the placeholder (nothing) for an entry that is
// gone, linked, without an icon, or a reference that does not decode.

#include "Dashboard/dock/WorkspaceDockArtworkFiles.hpp"

#include "NativeModules/pinned/WorkspaceApplicationReference.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;

void writeArtworkFile(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(WorkspaceDockArtworkFilesTests, PinnedAndSuggestedIconsComeThroughTheIconThemeOrNotAtAll) {
    testing::TemporaryDirectory directory{"tessory-dock-artwork"};
    const auto root = fs::canonical(directory.path());
    const auto applications = root / "data/applications";
    const auto editorIcon = root / "data/icons/hicolor/48x48/apps/editor.png";
    const auto viewerIcon = root / "data/icons/hicolor/scalable/apps/viewer.svg";
    writeArtworkFile(editorIcon, "png");
    writeArtworkFile(viewerIcon, "svg");
    writeArtworkFile(applications / "editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nExec=true\nIcon=editor\n");
    writeArtworkFile(applications / "plain.desktop", "[Desktop Entry]\nType=Application\nName=Plain\nExec=true\n");
    writeArtworkFile(applications / "link-type.desktop", "[Desktop Entry]\nType=Link\nName=L\nIcon=editor\n");
    fs::create_symlink(applications / "editor.desktop", applications / "linked.desktop");
    WorkspaceDesktopEnvironment environment;
    environment.applicationFolders = {applications};
    const WorkspaceIconFolders icons{{root / "data"}, root / "pixmaps"};

    // The scan knows one entry, whose icon differs from what its file says
    // now: the scan's value is the one drawn.
    WorkspaceApplicationScan scan;
    scan.iconByPath.emplace((applications / "scanned.desktop").string(), "viewer");
    const WorkspaceDockArtworkSources sources{scan, environment, icons};

    const auto pinned = [](const fs::path& path) {
        WorkspacePinnedApp app;
        app.name = path.stem().string();
        app.bookmark = encodeWorkspaceApplicationReference({path.string(), 1, 2, path.filename().string()});
        return app;
    };
    WorkspacePinnedApp undecodable;
    undecodable.bookmark = platform::Bytes{'{', 'x'};
    writeArtworkFile(applications / "scanned.desktop", "[Desktop Entry]\nType=Application\nName=S\nExec=true\nIcon=editor\n");

    struct Case {
        const char* name;
        WorkspacePinnedApp app;
        std::optional<fs::path> file;
    };
    const Case cases[] = {
        {"read again before a scan", pinned(applications / "editor.desktop"), editorIcon},
        {"taken from the scan", pinned(applications / "scanned.desktop"), viewerIcon},
        {"no Icon key", pinned(applications / "plain.desktop"), std::nullopt},
        {"the entry is gone", pinned(applications / "gone.desktop"), std::nullopt},
        {"a link is never followed", pinned(applications / "linked.desktop"), std::nullopt},
        {"not an application", pinned(applications / "link-type.desktop"), std::nullopt},
        {"a reference that does not decode", undecodable, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(workspacePinnedAppIconFile(c.app, sources), c.file);
    }

    WorkspaceAppCandidate suggestion;
    suggestion.path = (applications / "scanned.desktop").string();
    EXPECT_EQ(workspaceSuggestedAppIconFile(suggestion, sources), viewerIcon);
    suggestion.path = (applications / "editor.desktop").string();
    EXPECT_EQ(workspaceSuggestedAppIconFile(suggestion, sources), std::nullopt) << "a suggestion is always scanned";
}

} // namespace
} // namespace tessory::app
