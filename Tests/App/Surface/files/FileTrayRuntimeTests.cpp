// The file tray's runtime over a real panel model, without a display: it
// joins the coordinator's drag host so the avatar keeps its place and the
// tray takes the rest while it permits a drop, a drag shows as hovering and
// ends idle, a drop lands in the tray model the views read, the panel's
// facts say while it is read, a preview opens only a staged file, and the
// drag host gets its own callbacks back when the runtime goes.

#include "Surface/files/SurfaceFileDragHost.hpp"
#include "Surface/files/FileTrayRuntime.hpp"
#include "Surface/panel/PanelModel.hpp"

#include "TessoryPlatform/runtime/MainExecutorManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;

struct World {
    tessory::testing::TemporaryDirectory folder{"tessory-tray-runtime"};
    platform::ManualExecutor main;
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    SurfaceFileDragHost host;
    std::unique_ptr<FileTrayRuntime> runtime;
    std::unique_ptr<PanelModel> panel;
    World() {
        std::ofstream(folder / "a.txt") << "a";
        std::ofstream(folder / "b.txt") << "b";
        host.acceptsDrag = [](const SurfaceFileDragHost::Paths& paths) {
            return paths.size() == 1 && paths.front().ends_with(".avatar");
        };
        // The coordinator's zone test, with the avatar's zone for ".avatar"
        // files and the tray's everywhere else.
        host.dropTarget = [this](const SurfaceFileDragHost::Paths& paths,
                                 double, double) -> std::optional<WorkspaceNativeFileDropTarget> {
            if (paths.front().ends_with(".avatar")) return WorkspaceNativeFileDropTarget::avatarDrop({});
            const auto& permits = model.presentationHooks().permitsFileTrayDrop;
            if (permits && permits()) return WorkspaceNativeFileDropTarget::files();
            return std::nullopt;
        };
        host.canReceiveFiles = [] { return true; };
        runtime = std::make_unique<FileTrayRuntime>(
            FileTrayRuntime::Options{.main = &main, .model = &model, .diagnostics = nullptr});
        runtime->installDragHost(host);
        PanelModel::Actions actions;
        actions.files = runtime->dependencies();
        panel = std::make_unique<PanelModel>(model, std::move(actions));
        runtime->attach(panel->files());
    }
    ~World() {
        if (runtime) runtime->attach(nullptr);
        panel.reset();
        runtime.reset();
    }
    FilesModel& files() { return *panel->files(); }
    SurfaceFileDragHost::Offer offer(std::vector<std::string> paths) {
        return {.paths = std::move(paths), .copyAllowed = true, .x = 10, .y = 10};
    }
    void settle() {
        while (runtime->reception().busy()) {
            ASSERT_TRUE(main.waitForJob()) << "the reception never answered";
            main.runUntilIdle();
        }
    }
};

TEST(FileTrayRuntime, TheTrayTakesADropWhereTheAvatarDoesNot) {
    World world;
    const auto path = (world.folder / "a.txt").string();
    EXPECT_TRUE(world.host.entered(world.offer({path})));
    EXPECT_EQ(world.files().dropState(), "hovering");
    EXPECT_TRUE(world.files().hovering());
    EXPECT_EQ(world.host.currentTarget(), WorkspaceNativeFileDropTarget::files());
    // An update that begins installing meanwhile puts the drop target's
    // highlight out; it comes back once the installation has let go.
    world.model.setUpdateInstallationLocked(true);
    EXPECT_FALSE(world.files().hovering());
    world.model.setUpdateInstallationLocked(false);
    EXPECT_TRUE(world.files().hovering());
    world.host.exited();
    EXPECT_EQ(world.files().dropState(), "idle") << "a drag that leaves returns to idle";

    EXPECT_TRUE(world.host.entered(world.offer({"/x/me.avatar"})));
    EXPECT_EQ(world.host.currentTarget()->kind, WorkspaceNativeFileDropTarget::Kind::avatar)
        << "the avatar keeps its place before the tray";
    world.host.exited();

    EXPECT_TRUE(world.host.perform(world.offer({path})));
    EXPECT_EQ(world.files().dropState(), "processing");
    EXPECT_TRUE(world.model.workspaceFacts().fileReceptionBusy) << "the panel knows a drop is being read";
    world.settle();
    EXPECT_FALSE(world.model.workspaceFacts().fileReceptionBusy);
    EXPECT_EQ(world.files().dropState(), "accepted");
    ASSERT_EQ(world.files().count(), 1);
    EXPECT_EQ(world.files().items().front().toMap().value("name").toString(), "a.txt");
}

TEST(FileTrayRuntime, RefusesDropsTheTrayDoesNotPermit) {
    World world;
    world.model.setProductNotchVisible(false);
    EXPECT_FALSE(world.host.entered(world.offer({(world.folder / "a.txt").string()})));
    EXPECT_FALSE(world.host.active());
    EXPECT_EQ(world.files().dropState(), "idle");
}

// The quick look opens only on a staged file, in the panel (nothing is
// started outside it), steps through the staged files and closes when its
// file is removed, the panel hides or the page leaves the screen.
TEST(FileTrayRuntime, PreviewsOnlyAStagedFileAndClosesWithIt) {
    World world;
    const auto first = (world.folder / "a.txt").string();
    const auto second = (world.folder / "b.txt").string();
    ASSERT_TRUE(world.host.perform(world.offer({first})));
    world.settle();
    EXPECT_FALSE(world.files().preview(QString::fromStdString(second)));
    EXPECT_FALSE(world.files().preview(QStringLiteral("/etc/passwd")));
    EXPECT_FALSE(world.files().quickLook().value("shown").toBool());
    ASSERT_TRUE(world.host.perform(world.offer({second})));
    world.settle();
    ASSERT_EQ(world.files().count(), 2);

    const auto shown = [&] {
        const auto look = world.files().quickLook();
        return look.value("shown").toBool() ? look.value("path").toString().toStdString() : std::string();
    };
    boundary::SurfaceRenderedMotionValue motion;
    motion.targetStage = boundary::SurfaceStage::controlCenter;
    motion.isVisible = true;
    motion.expansion = 1;
    world.model.renderedMotion().update(motion);
    world.files().setPreviewPageShown(true);
    EXPECT_TRUE(world.files().preview(QString::fromStdString(first)));
    EXPECT_EQ(shown(), first);
    EXPECT_EQ(world.files().quickLook().value("position").toString(), "1 / 2");
    world.files().stepPreview(1);
    EXPECT_EQ(shown(), second);
    world.files().stepPreview(1);
    EXPECT_EQ(shown(), second) << "the last file stays";
    world.files().stepPreview(-1);
    EXPECT_EQ(shown(), first);

    // Its file removed: closed.
    world.files().remove(world.files().items().front().toMap().value("id").toString());
    EXPECT_EQ(shown(), "");
    EXPECT_FALSE(world.files().preview(QString::fromStdString(first))) << "a removed file no longer opens";
    // The page leaving, and the panel hiding, close it.
    EXPECT_TRUE(world.files().preview(QString::fromStdString(second)));
    world.files().setPreviewPageShown(false);
    EXPECT_EQ(shown(), "");
    world.files().setPreviewPageShown(true);
    EXPECT_TRUE(world.files().preview(QString::fromStdString(second)));
    motion.isVisible = false;
    world.model.renderedMotion().update(motion);
    EXPECT_EQ(shown(), "");
}

// While an update installs, a press on a staged file (a screen reader's
// included) opens no quick look; the same press opens it once it is done.
TEST(FileTrayRuntime, AnUpdateInstallingOpensNoPreview) {
    World world;
    const auto first = (world.folder / "a.txt").string();
    ASSERT_TRUE(world.host.perform(world.offer({first})));
    world.settle();
    boundary::SurfaceRenderedMotionValue motion;
    motion.targetStage = boundary::SurfaceStage::controlCenter;
    motion.isVisible = true;
    motion.expansion = 1;
    world.model.renderedMotion().update(motion);
    world.files().setPreviewPageShown(true);
    world.model.setUpdateInstallationLocked(true);
    EXPECT_FALSE(world.files().preview(QString::fromStdString(first)));
    EXPECT_FALSE(world.files().quickLook().value("shown").toBool());
    world.model.setUpdateInstallationLocked(false);
    EXPECT_TRUE(world.files().preview(QString::fromStdString(first)));
    EXPECT_TRUE(world.files().quickLook().value("shown").toBool());
}

TEST(FileTrayRuntime, ThePanelMovingLeavesTheTraysListAndTheGuidesRowsAlone) {
    World world;
    ASSERT_TRUE(world.host.perform(world.offer({(world.folder / "a.txt").string()})));
    world.settle();
    int items = 0, rows = 0, files = 0;
    QObject::connect(&world.files(), &FilesModel::itemsChanged, [&] { ++items; });
    QObject::connect(&world.files(), &FilesModel::changed, [&] { ++files; });
    QObject::connect(world.panel->guides(), &GuidesModel::rowsChanged, [&] { ++rows; });
    // Rebuilt lists would rebuild the tiles, and each tile asks for its
    // thumbnail again.
    world.model.setProductPage("files");
    world.model.setProductPage("home");
    EXPECT_EQ(items, 0);
    EXPECT_EQ(rows, 0);
    EXPECT_GT(files, 0) << "the page's other values are read anew";
    world.files().remove(world.files().items().front().toMap().value("id").toString());
    EXPECT_GE(items, 1) << "a change of the tray is announced";
}

TEST(FileTrayRuntime, ThePanelsChangesAreAnnouncedOnlyWhenTheTraysValuesFollowThem) {
    World world;
    int files = 0;
    QObject::connect(&world.files(), &FilesModel::changed, [&] { ++files; });
    ASSERT_TRUE(world.host.perform(world.offer({(world.folder / "b.txt").string()})));
    world.settle();
    EXPECT_GT(files, 0) << "a change of the tray itself is always announced";
    const auto frame = [&](double expansion, bool settled) {
        boundary::SurfaceRenderedMotionValue motion;
        motion.targetStage = boundary::SurfaceStage::controlCenter;
        motion.isVisible = true;
        motion.expansion = expansion;
        motion.contourInFlight = !settled;
        world.model.renderedMotion().update(motion);
    };
    // Each announcement has every view of the tray read all its values again.
    struct Case {
        const char* change;
        std::function<void()> make;
        bool announced;
    } const cases[] = {
        {"the panel opens: thumbnails may be asked for", [&] { frame(0.1, false); }, true},
        {"a frame of the same morph", [&] { frame(0.5, false); }, false},
        {"the last frame", [&] { frame(1, false); }, false},
        {"the morph settles", [&] { frame(1, true); }, false},
        {"the page changes", [&] { world.model.setProductPage("files"); }, true},
        {"the same page again", [&] { world.model.setProductPage("files"); }, false},
        {"the language changes",
         [&] {
             world.model.setProductLanguage(world.model.resolvedLanguage() == product::ProductLanguage::english
                                                ? product::ProductLanguage::simplifiedChinese
                                                : product::ProductLanguage::english);
         },
         true},
        {"an installation locks the tray", [&] { world.model.setUpdateInstallationLocked(true); }, true},
        {"the panel hides", [&] {
             boundary::SurfaceRenderedMotionValue hidden;
             world.model.renderedMotion().update(hidden);
         }, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.change);
        files = 0;
        each.make();
        if (each.announced) EXPECT_GE(files, 1);
        else EXPECT_EQ(files, 0);
    }
}

// The share action gives an outcome, not a text: the message shown for it
// is read in the language of the moment, so a later change of language
// translates a message already shown.
TEST(FileTrayRuntime, TheShareMessageFollowsTheLanguageAfterTheShare) {
    World world;
    world.model.setProductLanguage(product::ProductLanguage::simplifiedChinese);
    const QString outcome = world.files().share(QStringLiteral("file:///tmp/a.txt"));
    EXPECT_EQ(world.files().shareMessage(outcome), QString::fromUtf8("当前版本尚未实现文件传输。"));
    world.model.setProductLanguage(product::ProductLanguage::english);
    EXPECT_EQ(world.files().shareMessage(outcome), QStringLiteral("File transfer is not available in this version."));
    EXPECT_TRUE(world.files().shareMessage(QString()).isEmpty()) << "no share yet, no message";
}

TEST(FileTrayRuntime, GivesTheDragHostItsCallbacksBack) {
    World world;
    world.runtime->attach(nullptr);
    world.panel.reset();
    world.runtime.reset();
    EXPECT_FALSE(world.host.acceptsDrag({(world.folder / "a.txt").string()}));
    EXPECT_FALSE(world.host.onReceiveFiles({(world.folder / "a.txt").string()}));
    EXPECT_EQ(world.host.dropTarget({"/x/me.avatar"}, 0, 0)->kind, WorkspaceNativeFileDropTarget::Kind::avatar);
    EXPECT_FALSE(world.model.presentationHooks().permitsFileTrayDrop) << "the tray no longer answers for drops";
}

} // namespace
} // namespace tessory::app
