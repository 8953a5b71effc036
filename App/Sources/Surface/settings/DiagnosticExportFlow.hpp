#pragma once
// The panel's export of the diagnostics log: prepare the snapshot (30 s at
// most, on a worker), show the system's save dialog without blocking the
// panel, write the archive as a new file at the chosen place (on a worker),
// and say how it ended. Nothing is sent anywhere.
//
// Phases: idle → preparing → choosingDestination → writing → idle, or
// recovering after the end while the log still finishes export work (checked
// every 0.25 s), so no second export starts against it. At most one export
// runs. Cancelling is accepted while preparing or choosing; the dialog's own
// answer and a cancellation both answer one reply box, and the first answer
// wins. Every path ends with the log's status read again and the message
// (a Chinese source text) of the outcome table.
//
// Main thread only: every callback of the dialog and every result of the
// workers comes back through the main executor. The flow must outlive
// nothing: a result that arrives after it is gone is dropped.

#include "Surface/settings/SettingsDiagnosticsSection.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStatus.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/Executor.hpp"
#include "TessoryPlatform/runtime/Scheduler.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace tessory::storage {
class ProductDiagnostics;
struct DiagnosticExport;
} // namespace tessory::storage

namespace tessory::app {

// What a save dialog answered: a file, nothing (cancelled or dismissed), or
// that no dialog could be shown at all.
struct DiagnosticSaveAnswer {
    DiagnosticSaveAnswer(std::nullopt_t) {}
    DiagnosticSaveAnswer(std::filesystem::path chosen) : destination(std::move(chosen)) {}
    DiagnosticSaveAnswer(std::optional<std::filesystem::path> chosen) : destination(std::move(chosen)) {}
    static DiagnosticSaveAnswer unavailable() {
        DiagnosticSaveAnswer answer(std::nullopt);
        answer.failed = true;
        return answer;
    }

    std::optional<std::filesystem::path> destination;
    bool failed = false;
};

// The system's save dialog, shown without blocking (non-modal) and raised
// in front of the panel. The Qt side implements it; tests use a fake.
class DiagnosticSaveDialog {
public:
    struct Request {
        std::string title; // translated
        std::string message; // the coverage summary
        std::string proposedName; // "Tessory-Diagnostics-….zip"
        product::ProductLanguage language = product::ProductLanguage::english; // of a dialog's own texts
    };
    using Reply = std::function<void(DiagnosticSaveAnswer)>;

    virtual ~DiagnosticSaveDialog() = default;
    // Shows the dialog; `reply` gets the chosen file, or nothing when the
    // user cancelled or the dialog was dismissed, or says that no dialog
    // could be shown. It may be called more than
    // once (the flow keeps the first answer).
    virtual void present(const Request& request, Reply reply) = 0;
    // Closes an open dialog as cancelled.
    virtual void dismiss() = 0;
    // Brings an open dialog in front of other windows.
    virtual void raise() = 0;
};

class DiagnosticExportFlow {
public:
    static constexpr double kSnapshotTimeoutSeconds = 30;
    static constexpr std::chrono::milliseconds kRecoveryPollInterval{250};

    struct Dependencies {
        std::shared_ptr<storage::ProductDiagnostics> diagnostics = nullptr; // null: nothing to export
        platform::Executor* main = nullptr;
        platform::Executor* workers = nullptr;
        platform::Scheduler* scheduler = nullptr;
        platform::Clock* clock = nullptr;
        DiagnosticSaveDialog* dialog = nullptr;
        std::function<product::ProductLanguage()> language = {}; // resolved
    };

    explicit DiagnosticExportFlow(Dependencies dependencies);
    ~DiagnosticExportFlow();
    DiagnosticExportFlow(const DiagnosticExportFlow&) = delete;
    DiagnosticExportFlow& operator=(const DiagnosticExportFlow&) = delete;

    // Starts an export; false (nothing happens) when isolated, while an
    // update installs, or while one runs.
    bool start(bool isolated, bool updateInstallationLocked);
    // Accepted while preparing or choosing; the export then ends cancelled.
    void cancel();
    // Brings the open save dialog forward (while choosing only).
    void showSaveWindow();
    // Reads the log's status again (nothing while isolated or locked).
    void refreshStatus(bool isolated, bool updateInstallationLocked);
    // Takes the log's status as it stands now, without waiting for the
    // events still queued to be written.
    void takeStatus();

    ProductDiagnosticExportPhase phase() const noexcept { return phase_; }
    bool inFlight() const noexcept { return inFlight_; }
    const std::optional<std::string>& message() const noexcept { return message_; }
    const std::optional<ProductDiagnosticCoverage>& coverage() const noexcept { return coverage_; }
    const storage::DiagnosticStatus& status() const noexcept { return status_; }

    std::function<void()> onChange;

private:
    struct Run;
    void snapshotArrived(const std::shared_ptr<Run>& run, std::shared_ptr<storage::DiagnosticExport> snapshot,
                         std::exception_ptr failure);
    void destinationChosen(const std::shared_ptr<Run>& run, DiagnosticSaveAnswer answer);
    void finish(std::string message);
    void pollRecovery();
    void changed();

    Dependencies dependencies_;
    ProductDiagnosticExportPhase phase_ = ProductDiagnosticExportPhase::idle;
    bool inFlight_ = false;
    std::optional<std::string> message_;
    std::optional<ProductDiagnosticCoverage> coverage_;
    storage::DiagnosticStatus status_;
    std::shared_ptr<Run> run_;
    platform::TimerHandle recoveryTimer_;
    std::shared_ptr<DiagnosticExportFlow*> self_ = std::make_shared<DiagnosticExportFlow*>(this);
};

} // namespace tessory::app
