#include "TessoryAppStorageRuntime/diagnostics/DiagnosticEvent.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"

#include <nlohmann/json.hpp>

namespace tessory::storage {

using platform::JsonValueReader;

nlohmann::json toJson(const DiagnosticEvent& event) {
    nlohmann::json object{
        {"sequence", event.sequence()},      {"utcMilliseconds", event.utcMilliseconds()},
        {"module", toRaw(event.module())},   {"operation", toRaw(event.operation())},
        {"phase", toRaw(event.phase())},     {"outcome", toRaw(event.outcome())},
        {"failure", toRaw(event.failure())}, {"source", toRaw(event.source())},
    };
    if (const auto elapsed = event.elapsedMilliseconds()) object["elapsedMilliseconds"] = *elapsed;
    if (const auto activity = event.activity()) object["activity"] = platform::uuidJson(*activity);
    if (const auto count = event.count()) object["count"] = *count;
    if (const auto status = event.httpStatus()) object["httpStatus"] = *status;
    return object;
}

DiagnosticEvent decodeDiagnosticEvent(const JsonValueReader& reader) {
    auto object = reader.object();
    DiagnosticEvent event;
    event.sequence_ = object.required("sequence").readUInt64();
    event.utcMilliseconds_ = object.required("utcMilliseconds").readUInt64();
    if (const auto elapsed = object.optional("elapsedMilliseconds")) event.elapsedMilliseconds_ = elapsed->readUInt64();
    if (const auto activity = object.optional("activity")) event.activity_ = activity->readUuid();
    event.module_ = readDiagnosticEnumeration<DiagnosticModule>(object.required("module"));
    event.operation_ = readDiagnosticEnumeration<DiagnosticOperation>(object.required("operation"));
    event.phase_ = readDiagnosticEnumeration<DiagnosticPhase>(object.required("phase"));
    event.outcome_ = readDiagnosticEnumeration<DiagnosticOutcome>(object.required("outcome"));
    event.failure_ = readDiagnosticEnumeration<DiagnosticFailure>(object.required("failure"));
    event.source_ = readDiagnosticEnumeration<DiagnosticSource>(object.required("source"));
    if (const auto count = object.optional("count")) event.count_ = count->readInteger<std::uint32_t>();
    if (const auto status = object.optional("httpStatus")) event.httpStatus_ = status->readInteger<std::uint16_t>();
    return event;
}

} // namespace tessory::storage
