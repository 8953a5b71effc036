/*
 * Wires a worker, a reception and a tray to the panel model and to the window's drag host. Drags
 * pass through the host's callbacks into the tray, which is given facts read from the panel model
 * when it asks. Tray changes flow back to the attached files model, and the reception's busy state
 * to the workspace facts. The callbacks hold raw pointers, so teardown unhooks them before it
 * destroys what they point to.
 */
#include "Surface/files/FileTrayRuntime.hpp"

#include "Surface/files/SurfaceFileDragHost.hpp"
#include "Surface/model/PreviewSurfaceModel.hpp"

#include "TessoryPlatform/runtime/WorkerPool.hpp"

#include <QString>
#include <QStringList>

namespace tessory::app {

// The host's callbacks as they stood before installDragHost, for the destructor to hand back.
struct FileTrayRuntime::Previous {
    decltype(SurfaceFileDragHost::acceptsDrag) acceptsDrag;
    decltype(SurfaceFileDragHost::dropTarget) dropTarget;
    decltype(SurfaceFileDragHost::onDragTargetChanged) onDragTargetChanged;
    decltype(SurfaceFileDragHost::onReceiveFiles) onReceiveFiles;
};

FileTrayRuntime::FileTrayRuntime(Options options)
    : options_(std::move(options)), workers_(std::make_unique<platform::ThreadWorkerPool>(1)) {
    reception_ = std::make_unique<filetray::SurfaceFileReception>(*options_.main, *workers_, options_.resolver);
    // Made after the reception, which it is given by reference. The hooks read model_ when they
    // run, so attach may come later; with no model attached a change is dropped.
    tray_ = std::make_unique<filetray::SurfaceFileTray>(
        *reception_, filetray::SurfaceFileTray::Hooks{.facts = [this] { return facts(*options_.model); },
                                                      .changed =
                                                          [this] {
                                                              if (model_) model_->trayChanged();
                                                          },
                                                      .diagnostics = options_.diagnostics,
                                                      .receptionChanged = [this] { publishReception(); }});
    // Once the reception has stopped for good, an update waits for the end.
    options_.model->presentationHooks().fileReceptionStopped = [reception = reception_.get()] {
        return reception->stopped();
    };
}

void FileTrayRuntime::publishReception() {
    const bool busy = reception_->busy();
    // Publishes only a real change: a second notice while still busy leaves the workspace facts
    // untouched.
    if (options_.model->workspaceFacts().fileReceptionBusy == busy) return;
    options_.model->updateWorkspaceFacts([busy](WorkspaceNavigationFacts& facts) { facts.fileReceptionBusy = busy; });
}

FileTrayRuntime::~FileTrayRuntime() {
    // Goes first, since this hook holds a raw pointer to the reception destroyed below.
    options_.model->presentationHooks().fileReceptionStopped = {};
    if (host_ && previous_) {
        host_->acceptsDrag = std::move(previous_->acceptsDrag);
        host_->dropTarget = std::move(previous_->dropTarget);
        options_.model->presentationHooks().permitsFileTrayDrop = {};
        host_->onDragTargetChanged = std::move(previous_->onDragTargetChanged);
        host_->onReceiveFiles = std::move(previous_->onReceiveFiles);
    }
    // Detached before the stop, so a change the tray reports during teardown does not reach the
    // files model.
    model_ = nullptr;
    reception_->stop();
    // The resets are explicit because the reverse member order would destroy the reception before
    // the worker. The tray goes first, as it was built on the reception.
    tray_.reset();
    // Joins the worker; its late answer finds no reception.
    workers_.reset();
    reception_.reset();
}

FilesModel::Dependencies FileTrayRuntime::dependencies() {
    return {.tray = tray_.get()};
}

void FileTrayRuntime::installDragHost(SurfaceFileDragHost& host) {
    // A second install would save the tray's own callbacks as the earlier ones and wrap them
    // again.
    if (host_) return;
    host_ = &host;
    previous_ = std::make_unique<Previous>(
        Previous{host.acceptsDrag, host.dropTarget, host.onDragTargetChanged, host.onReceiveFiles});
    auto* tray = tray_.get();
    // The tray is asked only when the earlier decision is no. The lambda captures its own copy, so
    // the one in previous_ stays intact for the destructor.
    host.acceptsDrag = [tray, earlier = host.acceptsDrag](const SurfaceFileDragHost::Paths& paths) {
        return earlier(paths) || tray->permitsFileTrayDrop();
    };
    // Where the tray's zone lies is the coordinator's to find; whether the
    // tray takes a drop there is the tray's.
    options_.model->presentationHooks().permitsFileTrayDrop = [tray] { return tray->permitsFileTrayDrop(); };
    host.onDragTargetChanged = [tray, earlier = host.onDragTargetChanged](
                                   const std::optional<WorkspaceNativeFileDropTarget>& target) {
        // The highlight that goes out goes first.
        const bool files = target && target->kind == WorkspaceNativeFileDropTarget::Kind::files;
        // Moving from the files zone to no target turns the tray off, then tells the earlier
        // callback; moving onto the files zone tells the earlier callback first, then turns the
        // tray on.
        if (!files) tray->setTrayDropTargeted(false);
        earlier(target);
        if (files) tray->setTrayDropTargeted(true);
    };
    // Replaces the earlier handler instead of wrapping it: the tray alone takes the paths and
    // gives the answer.
    host.onReceiveFiles = [tray](const SurfaceFileDragHost::Paths& paths) {
        std::vector<std::filesystem::path> dropped(paths.begin(), paths.end());
        return tray->receiveTrayDrop(dropped);
    };
}

// Read anew on each call and not cached, so a lock or page change counts from the next question
// on.
filetray::SurfaceFileTrayFacts FileTrayRuntime::facts(const PreviewSurfaceModel& model) {
    const auto workspace = model.workspaceFacts();
    return {.notchVisible = model.productNotchVisible(),
            .updateInstallationLocked = model.updateInstallationLocked(),
            .isolatedClipboard = model.isolatedRuntime(),
            .productPage = model.productPage(),
            .filesModuleEnabled = workspace.enabledModules.contains(WorkspaceModule::files),
            .arrangementUnlocked = workspace.arrangementUnlocked,
            .moduleDragInFlight = workspace.moduleDragInFlight,
            .departureBlocked = model.workspaceDepartureBlocked()};
}

} // namespace tessory::app
