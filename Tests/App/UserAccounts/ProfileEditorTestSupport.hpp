#pragma once
// The profile editor over the real controller, the real client and the
// stateful fake service over HTTPS, with the real session and pending vaults
// over memory stores that outlive a "restart" (a new controller and editor
// over the same stores). The pending vault is wrapped so a test sees each
// write in order with the requests sent before it, and checks that every
// write names the revision the editor had just read.

#include "UserAccountControllerTestSupport.hpp"

#include "UserAccounts/editor/UserProfileEditor.hpp"

#include "TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp"
#include "TessoryUserAccountHTTP/transport/AccountHTTPExecutor.hpp"
#include "TessoryUserAccountStorage/scope/DevelopmentStorageScopes.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProfilePendingVault.hpp"

#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/FakeAccountService.hpp"
#include "TestSupport/FakeAccountServiceClient.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessory::useraccounts::editortesting {

using tessory::testing::FakeAccountService;

// The vault as the editor sees it, with a trace of its writes interleaved with
// the service's write requests.
class TracingPendingVault final : public ProfilePendingVault {
public:
    TracingPendingVault(std::shared_ptr<ProfilePendingVault> inner, FakeAccountService& fake)
        : inner_(std::move(inner)), fake_(fake) {}

    ProfilePendingSnapshot load() override {
        auto snapshot = inner_->load();
        known_ = snapshot.revision;
        return snapshot;
    }
    ProfilePendingSnapshot replace(const ProfilePendingRecord* record, const ProfilePendingReceipt* receipt,
                                   std::optional<platform::Uuid> expectedRevision) override {
        noteRequests();
        if (expectedRevision != known_) staleWrites.push_back(trace.size());
        const std::string what = record ? std::string(platform::toRaw(record->stage)) : receipt ? "receipt" : "empty";
        if (killBefore == what) ::raise(SIGKILL);
        ++written_;
        if (dead || (stopAt && stopAt->first == written_ && !stopAt->second)) {
            dead = true;
            throw ProfileServiceError(ProfileServiceErrorCase::storageUnavailable);
        }
        trace.push_back("vault:" + what);
        if (failBefore && *failBefore == what) throw ProfileServiceError(ProfileServiceErrorCase::storageUnavailable);
        auto snapshot = inner_->replace(record, receipt, expectedRevision);
        known_ = snapshot.revision;
        if (killAfter == what) ::raise(SIGKILL);
        if (stopAt && stopAt->first == written_ && stopAt->second) {
            dead = true;
            throw ProfileServiceError(ProfileServiceErrorCase::storageUnavailable);
        }
        if (dieAfter && *dieAfter == what) {
            dieAfter.reset();
            dead = true;
            throw ProfileServiceError(ProfileServiceErrorCase::storageUnavailable);
        }
        return snapshot;
    }

    // The service's write requests since the last note, then the trace so far.
    std::vector<std::string> writes() {
        noteRequests();
        return trace;
    }

    std::vector<std::string> trace;
    std::vector<std::size_t> staleWrites; // positions of writes against a revision not just read
    std::optional<std::string> failBefore; // refuse this write
    std::optional<std::string> dieAfter; // the process "dies" right after this write: nothing more is written or sent
    bool dead = false;
    // The process is killed before or right after this write.
    std::optional<std::string> killBefore;
    std::optional<std::string> killAfter;
    // The run stops at this write (its ordinal from 1, and whether after it):
    // it and every later write are refused, as after the process's end.
    std::optional<std::pair<std::size_t, bool>> stopAt;
    bool quiet = false; // a forked child must not take the server's lock, which a server thread may have held

private:
    void noteRequests() {
        if (quiet) return;
        const auto requests = fake_.server().requests();
        for (; seen_ < requests.size(); ++seen_) {
            const auto& request = requests[seen_];
            if (request.method != "POST" || !request.target.starts_with("/v1/profile/")) continue;
            std::string target = request.target;
            if (const auto flow = target.find("/changes/"); flow != std::string::npos) {
                const auto end = target.find('/', flow + 9);
                target.replace(flow + 9, (end == std::string::npos ? target.size() : end) - flow - 9, "{flow}");
            }
            trace.push_back("POST " + target);
        }
    }

    std::shared_ptr<ProfilePendingVault> inner_;
    FakeAccountService& fake_;
    std::optional<platform::Uuid> known_;
    std::size_t seen_ = 0;
    std::size_t written_ = 0;
};

// One device's stores and, while "running", its controller and editor. The
// stores are in memory, or in files (a file keychain and the session vault's
// folders) when they must outlive a killed process.
class ProfileDevice {
public:
    explicit ProfileDevice(FakeAccountService& fake, const platform::Clock& clock = platform::SystemClock::shared(),
                           std::optional<std::filesystem::path> folder = std::nullopt)
        : fake_(fake), clock_(clock), folder_(std::move(folder)) {
        std::shared_ptr<ProfilePendingVault> pending;
        if (folder_) {
            std::filesystem::create_directories(root());
            std::filesystem::permissions(root(), std::filesystem::perms::owner_all);
            keychain_ = std::make_shared<platform::KeychainFileBackend>(*folder_ / "keychain");
            pending = AtomicProfilePendingVault::dev2(stagingScope(), deviceID_, keychain_, "tessory.mac.dev2");
        } else {
            pending = std::make_shared<AtomicProfilePendingVault>(stagingScope(), deviceID_, pendingBlobs_);
        }
        pending_ = std::make_shared<TracingPendingVault>(std::move(pending), fake);
    }

    static const DEV2StagingScope& stagingScope() {
        static const DEV2StagingScope scope("https://staging.tessory.test", AccountEnvironment::dev2());
        return scope;
    }

    // A new controller and editor over the same stores, restored.
    void start() {
        editor_.reset();
        controller_.reset();
        auto client = tessory::testing::accountClientOver(fake_);
        auto vault = folder_ ? AtomicProtectedSessionVault::dev2(stagingScope(), root(), keychain_)
                             : std::make_shared<AtomicProtectedSessionVault>(AccountEnvironment::dev2(), sessionBlobs_,
                                                                             fences_);
        controller_ = std::make_shared<UserAccountController>(client, vault, AccountEnvironment::dev2(), deviceID_,
                                                              clock_, UserAccountController::StorageReset{}, pending_);
        controller_->restore();
        editor_ = controller_->profileEditor();
    }

    void signIn(const std::string& email) {
        controller_->start(email, "Desk");
        controller_->verify(*fake_.latestCode(email));
        ASSERT_EQ(controller_->state().phase, AccountPhase::signedIn);
    }

    UserAccountController& controller() { return *controller_; }
    std::shared_ptr<UserAccountController>& controllerHandle() { return controller_; }
    UserProfileEditor& editor() { return *editor_; }
    std::shared_ptr<UserProfileEditor> editorHandle() { return editor_; }
    TracingPendingVault& pending() { return *pending_; }
    ProfilePendingSnapshot stored() { return pending_->load(); }
    const platform::Uuid& deviceID() const { return deviceID_; }

private:
    std::filesystem::path root() const { return *folder_ / "home/.local/share"; }

    FakeAccountService& fake_;
    const platform::Clock& clock_;
    std::optional<std::filesystem::path> folder_;
    std::shared_ptr<platform::Keychain> keychain_;
    platform::Uuid deviceID_ = platform::Uuid::random();
    std::shared_ptr<MemoryProtectedBlobStorage> sessionBlobs_ = std::make_shared<MemoryProtectedBlobStorage>();
    std::shared_ptr<MemoryQuarantineStorage> fences_ = std::make_shared<MemoryQuarantineStorage>();
    std::shared_ptr<MemoryProtectedBlobStorage> pendingBlobs_ = std::make_shared<MemoryProtectedBlobStorage>();
    std::shared_ptr<TracingPendingVault> pending_;
    std::shared_ptr<UserAccountController> controller_;
    std::shared_ptr<UserProfileEditor> editor_;
};

// Runs `step` in a forked child that is killed at the pending vault write
// named (before or after it), and answers whether it died there; the
// parent's own controller and editor are stale afterwards and are replaced by
// a restart. Where fork cannot be used with threads (ThreadSanitizer), the
// step runs here instead and "dies" by stopping at that write.
inline bool runUntilKilled(ProfileDevice& device, const std::function<void()>& step,
                           std::optional<std::string> killBefore, std::optional<std::string> killAfter) {
    if (tessory::testing::forkTestsUnsupported()) {
        device.pending().failBefore = killBefore;
        device.pending().dieAfter = killAfter;
        step();
        device.pending().failBefore.reset();
        device.pending().dieAfter.reset();
        device.pending().dead = false; // the next start writes again
        return true;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        device.pending().quiet = true;
        device.pending().killBefore = killBefore;
        device.pending().killAfter = killAfter;
        step();
        ::_exit(3); // not killed: the write was never reached
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The code the fake last sent to `email` for a profile change.
inline std::string codeFor(FakeAccountService& fake, const std::string& email) { return *fake.latestCode(email); }

inline std::string otherCode(const std::string& code) { return code == "00000000" ? "11111111" : "00000000"; }

} // namespace tessory::useraccounts::editortesting
