#include "CodexAccounts/host/DesktopBundleQualification.hpp"

#include "CodexAccounts/host/DesktopApplicationDiscoveryError.hpp"
#include "CodexAccounts/host/DesktopApplicationResolver.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/files/FileDigest.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

namespace tessory::app::DesktopBundleQualification {

namespace {

using storage::DesktopSwitchError;
using Code = DesktopSwitchError::Case;

[[noreturn]] void fail(Code code) { throw DesktopSwitchError(code); }

void checkStop(const std::stop_token& stop) {
    if (stop.stop_requested()) throw platform::CancellationError();
}

} // namespace

Generation generation(const std::filesystem::path& bundle, std::stop_token stop) {
    try {
        return platform::walkFileNodes(bundle, kNodeLimit, kPathLimit, std::move(stop));
    } catch (const platform::FileNodeWalkError& error) {
        fail(error.errorCase() == platform::FileNodeWalkError::Case::unsafePath ? Code::unsafePath : Code::conflict);
    }
}

std::string fileDigest(const std::filesystem::path& file, std::stop_token stop) {
    auto digest = platform::sha256HexOfFile(file, std::move(stop));
    if (!digest) fail(Code::storage);
    return std::move(*digest);
}

void validatePins(const DesktopInstallationPin& digests, const DesktopInstallationPins& pins) {
    if (!pins.accepted.contains(digests)) fail(Code::unsupportedConfiguration);
}

Snapshot inspect(const std::filesystem::path& bundle, const DesktopInstallationPins& pins, std::stop_token stop) {
    checkStop(stop);
    Snapshot snapshot;
    snapshot.generation = generation(bundle, stop);
    const auto application = DesktopApplicationResolver::application(bundle);
    if (!application.bundledCLIURL || !application.asarURL) {
        throw DesktopApplicationDiscoveryError(DesktopApplicationDiscoveryError::Case::unsupportedResourceLayout);
    }
    snapshot.version = application.version;
    snapshot.build = application.build;
    checkStop(stop);
    snapshot.cliHash = fileDigest(*application.bundledCLIURL, stop);
    checkStop(stop);
    snapshot.asarHash = fileDigest(*application.asarURL, stop);
    checkStop(stop);
    snapshot.executableHash = fileDigest(application.executableURL, stop);
    validatePins({snapshot.executableHash, snapshot.cliHash, snapshot.asarHash}, pins);
    if (generation(bundle, stop) != snapshot.generation) fail(Code::conflict);
    return snapshot;
}

} // namespace tessory::app::DesktopBundleQualification
