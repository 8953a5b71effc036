#include "CodexAccounts/readers/CodexSharedLocalDisplayReader.hpp"

#include "CodexAccounts/transport/ZudoRerazReadFailure.hpp"

#include <functional>
#include <system_error>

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
std::function<CodexDesktopWorker()> domainWork(std::shared_ptr<ChatGPTDesktopHostAccess> access,
                                               CodexDesktopWorkerProbe probe, std::filesystem::path home,
                                               ChatGPTDisplayInstance host, ChatGPTDesktopQualification qualified,
                                               std::filesystem::path cli, bool beforeRead) {
    return [access = std::move(access), probe = std::move(probe), home = std::move(home), host = std::move(host),
            qualified = std::move(qualified), cli = std::move(cli), beforeRead] {
        if (access->generation(host.bundleURL) != qualified.generation) fail(QueryError::Case::sourceChanged);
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
    auto work = domainWork(host_, probe_, codexHome_, std::move(host), std::move(qualified), std::move(cli), beforeRead);
    co_return co_await platform::onWorker(std::move(work));
}

bool CodexSharedLocalDisplayReader::sameSource(const ChatGPTDisplayInstance& host, const CodexDesktopWorker& worker,
                                               const std::filesystem::path& cli, const Stamps& stamps) {
    if (currentHost(*host_) != host) return false;
    if (codexSharedLocalDisplayStamps(codexHome_, host.executableURL, cli) != stamps) return false;
    return probe_.worker(worker.pid, host.processID) == worker;
}

void CodexSharedLocalDisplayReader::verifySourceGeneration(const Source& source) {
    if (!sameSource(source.host, source.worker, source.cli, source.stamps)) fail(QueryError::Case::sourceChanged);
}

platform::Task<boundary::CodexCLIAccountMetadata> CodexSharedLocalDisplayReader::read() {
    const auto host = currentHost(*host_);
    if (!host) fail(QueryError::Case::unavailable);
    std::error_code error;
    const auto canonicalHome = std::filesystem::canonical(codexHome_, error);
    if (error || canonicalHome != codexHome_.lexically_normal()) fail(QueryError::Case::unavailable);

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
    const auto& authStamp = (*stamps)[0];
    if (!authStamp.lastChange || *authStamp.lastChange >= host->launchedAt) fail(QueryError::Case::unavailable);

    const auto worker = co_await verifyDomain(*host, *qualified, cli, true);
    const Source source{*host, cli, *stamps, worker};

    std::optional<boundary::CodexCLIAccountMetadata> value;
    std::exception_ptr failure;
    // A named check: the awaiting expression holds no temporary with a destructor.
    std::function<void()> admitting = [this, source] { verifySourceGeneration(source); };
    try {
        value = co_await reader_->performRead(admitting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        verifySourceGeneration(source);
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
    if (!sameSource(*host, worker, cli, *stamps)) fail(QueryError::Case::sourceChanged);

    deniedAuthStamp_.reset();
    accepted_ = Accepted{*host, worker, cli, *stamps, *value};
    co_return *value;
}

bool CodexSharedLocalDisplayReader::matchesSharedLocalDisplayDomain(const boundary::CodexCLIAccountMetadata& metadata) {
    if (!accepted_ || !(accepted_->value == metadata)) return false;
    return sameSource(accepted_->host, accepted_->worker, accepted_->cli, accepted_->stamps);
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
