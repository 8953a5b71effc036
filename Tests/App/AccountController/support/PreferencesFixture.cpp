#include "App/AccountController/support/PreferencesFixture.hpp"

namespace tessory::testing {

PreferencesFixture::PreferencesFixture()
    : defaults_(std::make_shared<platform::UserDefaults>(folder_.path(), kSuiteName)) {}

std::function<bool()> PreferencesFixture::commit() {
    // Asks the suite object the fixture holds at the call: after reopen(), the new one.
    return [this, failing = failing_, commits = commits_] {
        ++*commits;
        if (failing->load()) return false;
        return defaults_->synchronize();
    };
}

void PreferencesFixture::failFlushes(bool fail) {
    failing_->store(fail);
    defaults_->failFlushesForTesting(fail);
}

const std::shared_ptr<platform::UserDefaults>& PreferencesFixture::reopen() {
    defaults_ = std::make_shared<platform::UserDefaults>(folder_.path(), kSuiteName);
    defaults_->failFlushesForTesting(failing_->load());
    return defaults_;
}

} // namespace tessory::testing
