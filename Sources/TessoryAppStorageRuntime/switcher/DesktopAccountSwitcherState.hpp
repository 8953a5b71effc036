#pragma once
// The working state of one switcher operation, private to the switcher's
// sources.

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <stop_token>

namespace tessory::storage {

// Sets the busy flag for one operation and clears it on every way out.
class DesktopAccountSwitcher::BusyScope {
public:
    explicit BusyScope(DesktopAccountSwitcher& switcher) : switcher_(switcher) { switcher_.busy_ = true; }
    ~BusyScope() { switcher_.busy_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    DesktopAccountSwitcher& switcher_;
};

// A read-back diagnostics activity finished once: succeeded when asked, else
// unknown with a storage failure.
class DesktopAccountSwitcher::ReadbackScope {
public:
    explicit ReadbackScope(DiagnosticOperation operation = DiagnosticOperation::authorizationReadback)
        : scope_(ProductDiagnostics::shared()->scope(DiagnosticModule::accounts, operation, DiagnosticSource::system)) {}
    ~ReadbackScope() {
        if (!finished_) scope_.finish(DiagnosticOutcome::unknown, DiagnosticFailure::storage);
    }
    ReadbackScope(const ReadbackScope&) = delete;
    ReadbackScope& operator=(const ReadbackScope&) = delete;
    void succeeded() {
        scope_.finish(DiagnosticOutcome::succeeded, DiagnosticFailure::none);
        finished_ = true;
    }

private:
    DiagnosticScope scope_;
    bool finished_ = false;
};

struct DesktopAccountSwitcher::SwitchState {
    DesktopLoginGrant target;
    bool useCurrentGrantWhenMatching = false;
    PrepareGrant prepareGrant;
    OriginalIsHeld originalIsHeld;
    PreserveCurrent preserveCurrent;

    platform::Bytes targetBytes;
    std::unique_ptr<DesktopSecureDirectory> root;
    std::unique_ptr<DesktopSecureDirectory> journalRoot;
    std::optional<DesktopJournalLockToken> lock;
    std::optional<DesktopConfigurationSnapshot> configuration;
    bool hostWasRunning = false;
    // True from the first check after the quit until "auth.json" was read.
    bool failedBeforeJournal = false;
    std::optional<platform::Bytes> previous;
    std::optional<DesktopLoginGrant> current;
    std::optional<Journal> journal; // exists for the undo once composed
    platform::Bytes journalBytes;
};

struct DesktopAccountSwitcher::RecoveryState {
    OriginalIsHeld originalIsHeld;
    std::optional<DesktopTransferAuthorization> authorizeTransfer;
    std::stop_token stop;

    std::unique_ptr<DesktopSecureDirectory> root;
    std::unique_ptr<DesktopSecureDirectory> journalRoot;
    std::optional<DesktopJournalLockToken> lock;
    Journal journal;
    std::optional<DesktopConfigurationSnapshot> snapshot;

    platform::Bytes expectedJournal;
    std::optional<platform::Bytes> expectedAuth;
    std::optional<platform::Bytes> expectedPrevious;
    bool transferAuthorised = false;
};

// One call of forgetSavedAccount: the subject, the open journal directory
// under the held journal lock, and the deletion record with its exact bytes
// once there is one.
struct DesktopAccountSwitcher::ForgetContext {
    std::string accountID;
    std::string userID;
    std::set<platform::Uuid> bindingIDs;
    std::unique_ptr<DesktopSecureDirectory> directory;
    std::optional<DesktopJournalLockToken> lock;
    AccountArtifactDeletion record;
    std::optional<platform::Bytes> recordBytes;

    ~ForgetContext() {
        if (lock) lock->release();
    }

    // Present bytes of a file of the journal directory (private read).
    std::optional<platform::Bytes> read(std::string_view name) const { return directory->read(name, true, false); }
    bool isSubject(const std::optional<std::string>& account, const std::optional<std::string>& user) const {
        return account && user && *account == accountID && *user == userID;
    }
};

} // namespace tessory::storage
