#include "TessoryAppStorageRuntime/codexhome/DesktopCLIReadOnlyAccountCapture.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

namespace tessory::storage {

namespace {

// Admits reads through the caller's check and refuses to quit or launch: the
// command line is never stopped or started by an observation.
class CLIObservationHost final : public DesktopSwitchHost {
public:
    explicit CLIObservationHost(std::function<void()> validate) : validate_(std::move(validate)) {}

    void preflight() override {
        if (validate_) validate_();
    }
    void preflightCLIObservation() override { preflight(); }
    bool isRunning() const override { return false; }
    platform::Task<void> quitNormally() override { return refuse(); }
    platform::Task<void> launch() override { return refuse(); }

private:
    static platform::Task<void> refuse() {
        throw DesktopSwitchError(DesktopSwitchError::Case::unsupportedConfiguration);
        co_return;
    }

    std::function<void()> validate_;
};

} // namespace

DesktopCLIReadOnlyAccountCapture::DesktopCLIReadOnlyAccountCapture(std::function<void()> preflight,
                                                                   std::function<void()> validate,
                                                                   platform::CodexHomeLocation location,
                                                                   const platform::Clock& clock)
    : reader_(std::make_unique<DesktopLocalLoginReader>(std::make_shared<CLIObservationHost>(std::move(preflight)),
                                                        std::move(location), clock)) {
    reader_->nativeCLI = true;
    reader_->validateCapture = std::move(validate);
}

DesktopCLIReadOnlyAccountCapture
DesktopCLIReadOnlyAccountCapture::displayObservation(std::function<void()> preflight, std::function<void()> validate,
                                                     platform::CodexHomeLocation location,
                                                     const platform::Clock& clock) {
    DesktopCLIReadOnlyAccountCapture capture(std::move(preflight), std::move(validate), std::move(location), clock);
    capture.reader_->displayObservation = true;
    return capture;
}

std::optional<DesktopCLIReadOnlyAccountCapture::Snapshot>
DesktopCLIReadOnlyAccountCapture::snapshot(platform::WallTime now) {
    auto read = reader_->snapshot();
    if (!read) return std::nullopt;
    const auto& refreshed = read->access.sourceLastRefreshAt;
    if (!refreshed || *refreshed > now + std::chrono::seconds(60)) {
        throw DesktopSwitchError(DesktopSwitchError::Case::invalidGrant);
    }
    return Snapshot{std::move(read->candidate), DesktopCachedLoginGrant{std::move(read->access.grant), *refreshed},
                    read->requiresDisplayOnly};
}

} // namespace tessory::storage
