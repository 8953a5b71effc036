#pragma once
// The controller's user defaults in a private temporary folder, and the flush
// callback (the controller's `preferenceCommit`) whose answer the test sets.
//
// commit() counts each call and answers false while flushes fail; otherwise
// it asks the defaults to synchronise and answers that. failFlushes(true) also
// makes the defaults' own writes fail to reach the disk (they stay pending in
// memory, as on a full disk), so a reopened suite sees only what was flushed.
// reopen() makes a new UserDefaults object over the same file: what a
// restarted process reads. The suite is gone with the fixture.
// Thread-safe as UserDefaults; commit() may be called from any thread.

#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace tessory::testing {

class PreferencesFixture {
public:
    static constexpr const char* kSuiteName = "tessory.account-controller-tests";

    PreferencesFixture();
    PreferencesFixture(const PreferencesFixture&) = delete;
    PreferencesFixture& operator=(const PreferencesFixture&) = delete;

    const std::shared_ptr<platform::UserDefaults>& defaults() const noexcept { return defaults_; }
    // The flush callback to hand to the controller; valid while the fixture lives.
    std::function<bool()> commit();

    void failFlushes(bool fail);
    std::size_t commitCount() const noexcept { return commits_->load(); }
    // A fresh object over the same suite file; defaults() then answers it.
    // Call it while no flush runs (between drains).
    const std::shared_ptr<platform::UserDefaults>& reopen();
    const std::filesystem::path& folder() const noexcept { return folder_.path(); }

private:
    TemporaryDirectory folder_{"tessory-controller-defaults"};
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::shared_ptr<std::atomic<bool>> failing_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<std::size_t>> commits_ = std::make_shared<std::atomic<std::size_t>>(0);
};

} // namespace tessory::testing
