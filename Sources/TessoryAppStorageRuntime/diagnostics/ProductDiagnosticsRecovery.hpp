#pragma once
// The bounded trace of events the log lost: a recovery summary keeps the latest
// eight observations of lost events, each reduced to its time, its vocabulary
// values and the class of its HTTP status, with the number of lost events
// observed and of observations that no longer fit. The session record carries
// it; the export lists it. Plain values; thread-compatible.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticEvent.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace tessory::storage::diagnostics {

struct RecoveryObservation {
    enum class HTTPClass : std::uint8_t {
        informational,
        success,
        redirect,
        unauthorized,
        forbidden,
        otherClient,
        server
    };

    std::uint64_t utcMilliseconds = 0;
    DiagnosticModule module = DiagnosticModule::application;
    DiagnosticOperation operation = DiagnosticOperation::session;
    DiagnosticPhase phase = DiagnosticPhase::requested;
    DiagnosticOutcome outcome = DiagnosticOutcome::pending;
    DiagnosticFailure failure = DiagnosticFailure::none;
    std::optional<HTTPClass> httpClass;

    // Keeps less than the event: no sequence, activity, elapsed time, source,
    // count or exact status.
    static RecoveryObservation of(const DiagnosticEvent& event);
    // 401 and 403 by name, then the ranges; nothing outside 100...599.
    static std::optional<HTTPClass> classify(std::optional<std::uint16_t> httpStatus) noexcept;

    bool operator==(const RecoveryObservation&) const = default;
};

struct RecoverySummary {
    static constexpr std::size_t kMaximumObservations = 8;

    std::int64_t schema = 1;
    std::uint64_t observed = 0;
    std::uint64_t omitted = 0;
    bool saturated = false;
    std::vector<RecoveryObservation> observations; // oldest first

    // schema 1, at most 8 observations, each dated at most 9,999,999,999,999,
    // observed >= omitted and observed - omitted = the number of observations.
    bool valid() const noexcept;

    bool operator==(const RecoverySummary&) const = default;
};

std::string_view toRaw(RecoveryObservation::HTTPClass value) noexcept;

nlohmann::json toJson(const RecoveryObservation& observation);
nlohmann::json toJson(const RecoverySummary& summary);
// Throw platform::JsonReadError; no validity check.
RecoveryObservation decodeRecoveryObservation(const platform::JsonValueReader& reader);
RecoverySummary decodeRecoverySummary(const platform::JsonValueReader& reader);

} // namespace tessory::storage::diagnostics
