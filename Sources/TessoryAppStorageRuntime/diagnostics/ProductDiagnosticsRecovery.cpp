/*
 * Reduces diagnostic events to recovery observations and carries these, and the summary that holds
 * them, to and from JSON. An event enters through of, which folds its HTTP status into a class
 * with classify; toJson writes that class by its name in kHttpClasses, and
 * decodeRecoveryObservation looks the name up in the same table. Decoding checks shape and
 * vocabulary but not limits or counters, so a decoded summary must pass valid before its numbers
 * are relied on, as the scan does for each session record it reads.
 */
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsRecovery.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticJson.hpp"

#include <nlohmann/json.hpp>

#include <array>

namespace tessory::storage::diagnostics {

namespace {

// Indexed by the numeric value of HTTPClass, so the order must match the enumerators. The names
// are also the stored text: renaming one makes records that already contain it fail to decode.
constexpr std::array<std::string_view, 7> kHttpClasses = {
    "informational", "success", "redirect", "unauthorized", "forbidden", "otherClient", "server",
};

} // namespace

std::string_view toRaw(RecoveryObservation::HTTPClass value) noexcept {
    // The index is not range-checked, so value must be one of the seven enumerators; decoding
    // keeps to this by casting only indexes found in the table.
    return kHttpClasses[static_cast<std::size_t>(value)];
}

std::optional<RecoveryObservation::HTTPClass>
RecoveryObservation::classify(std::optional<std::uint16_t> httpStatus) noexcept {
    if (!httpStatus) return std::nullopt;
    const std::uint16_t status = *httpStatus;
    // Tested ahead of the 400 to 499 range, which would otherwise take both: 401 gives
    // unauthorized, while 404 falls through to otherClient.
    if (status == 401) return HTTPClass::unauthorized;
    if (status == 403) return HTTPClass::forbidden;
    if (status >= 100 && status <= 199) return HTTPClass::informational;
    if (status >= 200 && status <= 299) return HTTPClass::success;
    if (status >= 300 && status <= 399) return HTTPClass::redirect;
    if (status >= 400 && status <= 499) return HTTPClass::otherClient;
    if (status >= 500 && status <= 599) return HTTPClass::server;
    // A status such as 99 or 600 ends like an absent one: no class, and no httpClass key in the
    // JSON.
    return std::nullopt;
}

RecoveryObservation RecoveryObservation::of(const DiagnosticEvent& event) {
    return RecoveryObservation{
        .utcMilliseconds = event.utcMilliseconds(),
        .module = event.module(),
        .operation = event.operation(),
        .phase = event.phase(),
        .outcome = event.outcome(),
        .failure = event.failure(),
        .httpClass = classify(event.httpStatus()),
    };
}

bool RecoverySummary::valid() const noexcept {
    if (schema != 1) return false;
    if (observations.size() > kMaximumObservations) return false;
    for (const auto& observation : observations) {
        if (observation.utcMilliseconds > DiagnosticEvent::kMaximumUtcMilliseconds) return false;
    }
    // The comparison comes first because the subtraction is unsigned: observed 2 with omitted 3
    // would wrap to a huge number. With 11 observed and 3 omitted, exactly 8 observations must be
    // present.
    return observed >= omitted && observed - omitted == observations.size();
}

nlohmann::json toJson(const RecoveryObservation& observation) {
    nlohmann::json object{
        {"utcMilliseconds", observation.utcMilliseconds}, {"module", toRaw(observation.module)},
        {"operation", toRaw(observation.operation)},      {"phase", toRaw(observation.phase)},
        {"outcome", toRaw(observation.outcome)},          {"failure", toRaw(observation.failure)},
    };
    // Without a class the key is left out instead of being written as null.
    if (observation.httpClass) object["httpClass"] = toRaw(*observation.httpClass);
    return object;
}

nlohmann::json toJson(const RecoverySummary& summary) {
    nlohmann::json observations = nlohmann::json::array();
    for (const auto& observation : summary.observations) observations.push_back(toJson(observation));
    return nlohmann::json{
        {"schema", summary.schema},
        {"observed", summary.observed},
        {"omitted", summary.omitted},
        {"saturated", summary.saturated},
        {"observations", std::move(observations)},
    };
}

RecoveryObservation decodeRecoveryObservation(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    RecoveryObservation observation;
    observation.utcMilliseconds = object.required("utcMilliseconds").readUInt64();
    observation.module = readDiagnosticEnumeration<DiagnosticModule>(object.required("module"));
    observation.operation = readDiagnosticEnumeration<DiagnosticOperation>(object.required("operation"));
    observation.phase = readDiagnosticEnumeration<DiagnosticPhase>(object.required("phase"));
    observation.outcome = readDiagnosticEnumeration<DiagnosticOutcome>(object.required("outcome"));
    observation.failure = readDiagnosticEnumeration<DiagnosticFailure>(object.required("failure"));
    if (const auto httpClass = object.optional("httpClass")) {
        const std::string& text = httpClass->stringRef();
        bool found = false;
        for (std::size_t index = 0; index < kHttpClasses.size(); ++index) {
            if (kHttpClasses[index] == text) {
                observation.httpClass = static_cast<RecoveryObservation::HTTPClass>(index);
                found = true;
            }
        }
        // An unknown class name fails the decoding instead of being dropped, so it cannot pass for
        // an event that had no status.
        if (!found) httpClass->fail(platform::JsonReadErrorCategory::invalidValue);
    }
    return observation;
}

RecoverySummary decodeRecoverySummary(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    RecoverySummary summary;
    summary.schema = object.required("schema").readInt64();
    summary.observed = object.required("observed").readUInt64();
    summary.omitted = object.required("omitted").readUInt64();
    summary.saturated = object.required("saturated").readBool();
    // Elements are appended in array order, which keeps the oldest-first order that toJson wrote.
    object.required("observations").array().forEach([&](platform::JsonValueReader element) {
        summary.observations.push_back(decodeRecoveryObservation(element));
    });
    return summary;
}

} // namespace tessory::storage::diagnostics
