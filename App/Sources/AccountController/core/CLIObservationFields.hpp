#pragma once
// A field group of the account controller: the command line's login observation and its metadata reads.
// The facade owns one (core/ControllerFields.hpp); a collaborator is handed
// the groups its operation works on. Main thread only.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/ControllerTask.hpp"
#include "AccountController/core/ControllerPoll.hpp"
#include "TessoryAppBoundary/accounts/CodexCLIAccountDisplay.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticVocabulary.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessory::storage {
class DiagnosticScope;
}

namespace tessory::app {

struct CLIObservationFields {
    std::vector<boundary::CodexCLIAccountDisplaySubject> cliDisplaySubjects;
    ControllerPoll cliObservationPoll;
    bool currentObservationEnabled = false;
    std::optional<std::string> cliObservationNamespace;
    std::optional<std::string> cliGeneration;
    ControllerTask cliMetadataTask;
    std::shared_ptr<storage::DiagnosticScope> cliRecoveryDiagnostic;
    std::optional<CLIDisplayAcceptedCatalog> cliDisplayAcceptedCatalog;
    platform::Uuid cliMetadataEpoch = platform::Uuid::random();
    std::optional<std::string> cliMetadataNamespace;
    platform::WallTime nextCLIMetadataRead = kDistantPast;
    std::optional<ChatGPTDisplayInstance> lastSharedDisplayHost;
    // How the last recorded read of this epoch ended. A read that ends the
    // same way and changes nothing of the state is not recorded again: the
    // reader runs every few seconds for as long as the application runs.
    struct RecordedRead {
        storage::DiagnosticOutcome outcome;
        storage::DiagnosticFailure failure;
        friend bool operator==(const RecordedRead&, const RecordedRead&) = default;
    };
    std::optional<RecordedRead> lastRecordedRead;
};

} // namespace tessory::app
