#include "CodexAccounts/readers/CodexSharedLocalDisplayReader.hpp"

#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "TessoryPlatform/files/PathResolution.hpp"

#include <functional>

namespace tessory::app {

namespace {

using QueryError = CodexCLIAccountQueryError;

[[noreturn]] void fail(QueryError::Case errorCase) { throw QueryError(errorCase); }

bool isUnauthorized(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ZudoRerazReadFailure& failure) {
        return failure.statusCode == 401;
    } catch (...) {
        return false;
    }
}

// The installation scan and the worker search, built outside the awaiting
// expression so that the coroutine frame holds one ordinary function object.
// The read's stop token reaches the scan, which gives up with CancellationError.
std::function<CodexDesktopWorker(std::stop_token)> domainWork(std::shared_ptr<ChatGPTDesktopHostAccess> access,
                                                              CodexDesktopWorkerProbe probe, std::filesystem::path home,
                                                              ChatGPTDisplayInstance host,
                                                              ChatGPTDesktopQualification qualified,
                                                              std::filesystem::path cli, bool beforeRead) {
    return [access = std::move(access), probe = std::move(probe), home = std::move(home), host = std::move(host),
            qualified = std::move(qualified), cli = std::move(cli), beforeRead](std::stop_token stop) {
        if (access->generation(host.bundleURL, stop) != qualified.generation) fail(QueryError::Case::sourceChanged);
        const auto worker = probe.defaultHomeWorker(host.processID, cli, home);
        if (!worker) fail(beforeRead ? QueryError::Case::sharedDisplayWorkerNotReady : QueryError::Case::sourceChanged);
        return *worker;
    };
}

} // namespace

CodexSharedLocalDisplayReader::CodexSharedLocalDisplayReader(std::shared_ptr<CodexCLIAccountMetadataReader> reader,
                                                             std::filesystem::path codexHome,
                                                             std::shared_ptr<ChatGPTDesktopHostAccess> host,
                                                             CodexDesktopWorkerProbe probe)
    : reader_(std::move(reader)), codexHome_(std::move(codexHome)), host_(std::move(host)), probe_(std::move(probe)) {}

std::optional<ChatGPTDisplayInstance> CodexSharedLocalDisplayReader::currentHost(ChatGPTDesktopHostAccess& host) {
    return currentChatGPTInstance(host.runningApplications(), false);
}

platform::Task<CodexDesktopWorker> CodexSharedLocalDisplayReader::verifyDomain(ChatGPTDisplayInstance host,
                                                                               ChatGPTDesktopQualification qualified,
                                                                               std::filesystem::path cli,
                                                                               bool beforeRead) {
    auto work =
        domainWork(host_, probe_, codexHome_, std::move(host), std::move(qualified), std::move(cli), beforeRead);
    auto awaiter = platform::onWorker(std::move(work));
    auto worker = co_await awaiter;
    co_return worker;
}

bool CodexSharedLocalDisplayReader::sameHost(const ChatGPTDisplayInstance& host) { return currentHost(*host_) == host; }

bool CodexSharedLocalDisplayReader::sameStamps(const ChatGPTDisplayInstance& host, const std::filesystem::path& cli,
                                               const Stamps& stamps) const {
    return codexSharedLocalDisplayStamps(codexHome_, host.executableURL, cli) == stamps;
}

bool CodexSharedLocalDisplayReader::sameWorker(const ChatGPTDisplayInstance& host,
                                               const CodexDesktopWorker& worker) const {
    return probe_.worker(worker.pid, host.processID) == worker;
}

void CodexSharedLocalDisplayReader::verifySourceGeneration(const Source& source, const std::stop_token& stop) {
    if (stop.stop_requested()) throw platform::CancellationError();
    if (!sameHost(source.host) || !sameStamps(source.host, source.cli, source.stamps) ||
        !sameWorker(source.host, source.worker)) {
        fail(QueryError::Case::sourceChanged);
    }
}

platform::Task<boundary::CodexCLIAccountMetadata> CodexSharedLocalDisplayReader::read() {
    const auto host = currentHost(*host_);
    if (!host) fail(QueryError::Case::unavailable);
    // A Codex home that is, or lies below, a symbolic link is not the one the application uses.
    const auto canonicalHome = platform::resolvedPath(codexHome_);
    if (!canonicalHome || *canonicalHome != platform::standardPath(codexHome_)) fail(QueryError::Case::unavailable);

    if (qualifiedHost_ != host) {
        auto identity = co_await host_->resolve(host->bundleURL);
        qualifiedApplication_ = std::move(identity);
        qualifiedHost_ = host;
    }
    const auto qualified = qualifiedApplication_;
    if (!qualified || qualified->executableURL != host->executableURL || !qualified->bundledCLIURL) {
        fail(QueryError::Case::unavailable);
    }
    const auto cli = *qualified->bundledCLIURL;
    const auto stamps = codexSharedLocalDisplayStamps(codexHome_, host->executableURL, cli);
    if (!stamps) fail(QueryError::Case::unavailable);
    const auto authStamp = (*stamps)[0];
    if (!authStamp.lastChange || *authStamp.lastChange >= host->launchedAt) fail(QueryError::Case::unavailable);

    const auto worker = co_await verifyDomain(*host, *qualified, cli, true);
    const Source source{*host, cli, *stamps, worker};
    const auto stop = co_await platform::currentStopToken();

    std::optional<boundary::CodexCLIAccountMetadata> value;
    std::exception_ptr failure;
    // A named check: the awaiting expression holds no temporary with a destructor.
    std::function<void()> admitting = [this, source, stop] { verifySourceGeneration(source, stop); };
    try {
        value = co_await reader_->performRead(admitting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        verifySourceGeneration(source, stop);
        if (isUnauthorized(failure)) {
            deniedAuthStamp_ = authStamp;
        } else {
            deniedAuthStamp_.reset();
        }
        std::rethrow_exception(failure);
    }

    const auto after = co_await verifyDomain(*host, *qualified, cli, false);
    if (after != worker) fail(QueryError::Case::sourceChanged);
    co_await platform::checkCancellation();
    if (!sameHost(*host) || !sameStamps(*host, cli, *stamps) || !sameWorker(*host, worker)) {
        fail(QueryError::Case::sourceChanged);
    }

    deniedAuthStamp_.reset();
    accepted_ = Accepted{*host, worker, cli, *stamps, *value};
    co_return *value;
}

bool CodexSharedLocalDisplayReader::matchesSharedLocalDisplayDomain(const boundary::CodexCLIAccountMetadata& metadata) {
    if (!accepted_ || !(accepted_->value == metadata)) return false;
    return sameHost(accepted_->host) && sameWorker(accepted_->host, accepted_->worker) &&
        sameStamps(accepted_->host, accepted_->cli, accepted_->stamps);
}

bool CodexSharedLocalDisplayReader::permitsHeldSourceRecovery() {
    if (!deniedAuthStamp_) return false;
    const auto host = currentHost(*host_);
    if (!host) return false;
    const auto stamp = CodexSharedLocalDisplayFileStamp::of(codexHome_ / "auth.json", true);
    if (!stamp || !stamp->lastChange) return false;
    return *stamp != *deniedAuthStamp_ && *stamp->lastChange < host->launchedAt;
}

} // namespace tessory::app
