#pragma once
// The environment the tests start a diagnostics log with: a stable 0.1.0
// build 1 on Linux 6.1.0, with no host or command line version.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticEnvironment.hpp"

#include <optional>

namespace tessory::testing {

inline storage::DiagnosticEnvironment diagnosticTestEnvironment() {
    storage::DiagnosticEnvironment environment;
    environment.appVersion = storage::DiagnosticVersion::parse("0.1.0");
    environment.appBuild = storage::DiagnosticVersion::parse("1");
    environment.channel = storage::DiagnosticEnvironment::Channel::stable;
    environment.operatingSystem = storage::DiagnosticVersion::parse("6.1.0");
    environment.hostVersion = storage::DiagnosticVersion::parse(std::nullopt);
    environment.cliVersion = storage::DiagnosticVersion::parse(std::nullopt);
    return environment;
}

} // namespace tessory::testing
