#pragma once
// What the file tray runs with in the application: one worker thread for
// the reception, the tray over the panel model's facts, and the panel
// window's file drags. The drags reach the tray through the coordinator's
// drag host: its existing decisions (the avatar first) stay, and the tray is
// the drop zone wherever the avatar is not, while it permits a drop. A
// staged file's preview is the files model's own, drawn in the panel.
//
// The application owns one, made after the coordinator and destroyed before
// it; destruction gives the drag host its earlier callbacks back, stops the
// reception and joins the worker (it stops at its next path).
//
// Main thread only.

#include "Surface/files/FilesModel.hpp"

#include "FileTray/reception/SurfaceFileReception.hpp"
#include "FileTray/tray/SurfaceFileTray.hpp"

#include <memory>
#include <string>

namespace tessory::platform {
class MainExecutor;
class WorkerPool;
} // namespace tessory::platform

namespace tessory::storage {
class ProductDiagnostics;
}

namespace tessory::app {

class PreviewSurfaceModel;
class SurfaceFileDragHost;

class FileTrayRuntime {
public:
    struct Options {
        platform::MainExecutor* main = nullptr;
        PreviewSurfaceModel* model = nullptr;
        std::shared_ptr<storage::ProductDiagnostics> diagnostics;
        // How a dropped path becomes a staged item.
        filetray::SurfaceFileReception::Resolver resolver = &filetray::SurfaceTrayFileReception::resolve;
    };

    // Requires: `main` and `model` set and outliving the runtime.
    explicit FileTrayRuntime(Options options);
    ~FileTrayRuntime();
    FileTrayRuntime(const FileTrayRuntime&) = delete;
    FileTrayRuntime& operator=(const FileTrayRuntime&) = delete;

    FilesModel::Dependencies dependencies();
    // The model the tray's changes go to; null detaches it.
    void attach(FilesModel* model) { model_ = model; }
    // Routes the window's file drags to the tray; once.
    void installDragHost(SurfaceFileDragHost& host);

    filetray::SurfaceFileTray& tray() noexcept { return *tray_; }
    filetray::SurfaceFileReception& reception() noexcept { return *reception_; }

    // The panel model's facts a drop is decided on.
    static filetray::SurfaceFileTrayFacts facts(const PreviewSurfaceModel& model);

private:
    struct Previous;
    // The workspace's facts say whether a reception runs (update
    // installations and departures wait for it).
    void publishReception();

    Options options_;
    std::unique_ptr<platform::WorkerPool> workers_;
    std::unique_ptr<filetray::SurfaceFileReception> reception_;
    std::unique_ptr<filetray::SurfaceFileTray> tray_;
    FilesModel* model_ = nullptr;
    SurfaceFileDragHost* host_ = nullptr;
    std::unique_ptr<Previous> previous_;
};

} // namespace tessory::app
