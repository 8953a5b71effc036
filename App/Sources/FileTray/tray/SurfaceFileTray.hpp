#pragma once
// The panel model's file tray: its items and drop state, whether a drop may
// be taken now, and the operations the panel window and the file views call.
// The facts it decides on (notch shown, update installing, page, modules,
// arrangement, departure) are read through a callback at each call, so the
// tray holds no copy that could go stale.
//
// Every assignment of the items or of the drop state calls `changed` once.
// While a software update installs a drag shows `locked`, drops are not
// permitted, removal and clearing are refused, and a reception completing
// meanwhile is discarded. Diagnostics record only the module, operation,
// source, outcome, failure and counts.
//
// Main thread only. Requires: the reception outlives the tray. Destroying the
// tray cancels the reception's worker; its late result finds no tray.

#include "FileTray/reception/SurfaceFileReception.hpp"
#include "FileTray/item/SurfaceTrayItem.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticVocabulary.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessory::storage {
class ProductDiagnostics;
}

namespace tessory::filetray {

struct SurfaceFileTrayFacts {
    bool notchVisible = true;
    bool updateInstallationLocked = false;
    bool isolatedClipboard = false;
    std::string productPage = "home";
    bool filesModuleEnabled = true;
    bool arrangementUnlocked = false;
    bool moduleDragInFlight = false;
    bool departureBlocked = false;
};

// What a completed drop records: its outcome and failure class by the state
// the merge left, and the number of items it added only when it added some
// (accepted or partly accepted).
struct SurfaceTrayDropRecord {
    storage::DiagnosticOutcome outcome = storage::DiagnosticOutcome::unknown;
    storage::DiagnosticFailure failure = storage::DiagnosticFailure::none;
    std::optional<std::int64_t> count;

    friend bool operator==(const SurfaceTrayDropRecord&, const SurfaceTrayDropRecord&) = default;
};
SurfaceTrayDropRecord surfaceTrayDropRecord(const SurfaceTrayDropState& state, std::int64_t added) noexcept;

class SurfaceFileTray {
public:
    struct Hooks {
        std::function<SurfaceFileTrayFacts()> facts;
        std::function<void()> changed;
        // May be null: nothing is recorded.
        std::shared_ptr<storage::ProductDiagnostics> diagnostics;
        // A reception started or wound up (whether its result was kept or not).
        std::function<void()> receptionChanged = {};
    };

    SurfaceFileTray(SurfaceFileReception& reception, Hooks hooks);
    ~SurfaceFileTray();
    SurfaceFileTray(const SurfaceFileTray&) = delete;
    SurfaceFileTray& operator=(const SurfaceFileTray&) = delete;

    const std::vector<SurfaceTrayItem>& items() const noexcept { return items_; }
    const SurfaceTrayDropState& dropState() const noexcept { return dropState_; }
    SurfaceFileReception& reception() noexcept { return reception_; }

    bool permitsFileTrayDrop() const;
    // A file drag is (true) or is no longer (false) over the tray.
    void setTrayDropTargeted(bool targeted);
    // The dropped local paths (the drag's file URLs); true when taken.
    bool receiveTrayDrop(const std::vector<std::filesystem::path>& paths);
    void removeTrayItem(const std::string& id);
    void clearTrayItems();

private:
    SurfaceFileTrayFacts facts() const;
    void setItems(std::vector<SurfaceTrayItem> items);
    void setDropState(SurfaceTrayDropState state);
    void receptionCompleted(std::optional<SurfaceFileReception::Batch> batch);

    SurfaceFileReception& reception_;
    Hooks hooks_;
    std::vector<SurfaceTrayItem> items_;
    SurfaceTrayDropState dropState_;
    // Held weakly by a reception's completion.
    std::shared_ptr<SurfaceFileTray*> self_ = std::make_shared<SurfaceFileTray*>(this);
};

} // namespace tessory::filetray
