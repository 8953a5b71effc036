#pragma once
// One record of the diagnostics log, and the handle of an open activity.
//
// An event holds enumeration values of the closed vocabulary, bounded
// integers, two clock readings and the random identifier of an activity, and
// nothing else: it has no text field, and its constructor is private, so only
// the recorder (which bounds every number) and the decoder of stored events
// make events. Stored events are decoded without range checks; a reader that
// needs the bounds checks them itself. Plain values; thread-compatible.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticVocabulary.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace tessory::platform {
class JsonValueReader;
}

namespace tessory::storage {

class ProductDiagnostics;
class DiagnosticEvent;

// Never encoded; only its id reaches the log.
struct DiagnosticActivity {
    platform::Uuid id;
    DiagnosticModule module = DiagnosticModule::application;
    DiagnosticOperation operation = DiagnosticOperation::session;
    std::uint64_t started = 0; // monotonic uptime in nanoseconds

    bool operator==(const DiagnosticActivity&) const = default;
};

// Throws platform::JsonReadError.
DiagnosticEvent decodeDiagnosticEvent(const platform::JsonValueReader& reader);

class DiagnosticEvent {
public:
    static constexpr std::uint64_t kMaximumUtcMilliseconds = 9'999'999'999'999;
    static constexpr std::uint64_t kMaximumElapsedMilliseconds = 604'800'000;
    static constexpr std::uint32_t kMaximumCount = 1'000'000;
    static constexpr std::uint16_t kMinimumHttpStatus = 100;
    static constexpr std::uint16_t kMaximumHttpStatus = 599;

    std::uint64_t sequence() const noexcept { return sequence_; }
    std::uint64_t utcMilliseconds() const noexcept { return utcMilliseconds_; }
    std::optional<std::uint64_t> elapsedMilliseconds() const noexcept { return elapsedMilliseconds_; }
    std::optional<platform::Uuid> activity() const noexcept { return activity_; }
    DiagnosticModule module() const noexcept { return module_; }
    DiagnosticOperation operation() const noexcept { return operation_; }
    DiagnosticPhase phase() const noexcept { return phase_; }
    DiagnosticOutcome outcome() const noexcept { return outcome_; }
    DiagnosticFailure failure() const noexcept { return failure_; }
    DiagnosticSource source() const noexcept { return source_; }
    std::optional<std::uint32_t> count() const noexcept { return count_; }
    std::optional<std::uint16_t> httpStatus() const noexcept { return httpStatus_; }

    bool operator==(const DiagnosticEvent&) const = default;

private:
    friend class ProductDiagnostics;
    friend DiagnosticEvent decodeDiagnosticEvent(const platform::JsonValueReader& reader);

    DiagnosticEvent() = default;

    std::uint64_t sequence_ = 0;
    std::uint64_t utcMilliseconds_ = 0;
    std::optional<std::uint64_t> elapsedMilliseconds_;
    std::optional<platform::Uuid> activity_;
    DiagnosticModule module_ = DiagnosticModule::application;
    DiagnosticOperation operation_ = DiagnosticOperation::session;
    DiagnosticPhase phase_ = DiagnosticPhase::requested;
    DiagnosticOutcome outcome_ = DiagnosticOutcome::pending;
    DiagnosticFailure failure_ = DiagnosticFailure::none;
    DiagnosticSource source_ = DiagnosticSource::none;
    std::optional<std::uint32_t> count_;
    std::optional<std::uint16_t> httpStatus_;
};

// The twelve keys; absent optionals are left out.
nlohmann::json toJson(const DiagnosticEvent& event);

} // namespace tessory::storage
