/*
 * Turns a host event into a plan to reread or to ignore, and moves events and plans to and from
 * JSON. The planner runs its tests in turn and ignores at the first that fails, so a reread needs
 * them all to pass. In memory the presence of the request alone tells the two cases apart, while
 * the JSON has a key for each case, so the decoder must rule out both and neither.
 */
#include "TessoryCodexIntegration/accounts/CodexAccountRereadPlanner.hpp"

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"

#include <cmath>

namespace tessory::codexintegration {

nlohmann::ordered_json CodexSafeAccountHostEvent::toJson() const {
    return nlohmann::ordered_json{{"kind", std::string(platform::toRaw(kind))},
                          {"eventID", eventID.rawValue()},
                          {"observedAt", foundation::encodeJson(observedAt)}};
}

CodexSafeAccountHostEvent CodexSafeAccountHostEvent::fromJson(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    const auto kindReader = object.required("kind");
    const auto kind = platform::fromRaw<CodexSafeAccountHostEventKind>(kindReader.stringRef());
    // Fails through the reader of "kind", so the error belongs to that member and not to the whole
    // event.
    if (!kind) kindReader.fail(platform::JsonReadErrorCategory::invalidValue);
    auto eventID = CodexSafeHostEventID::fromJson(object.required("eventID"));
    const auto observedAt = foundation::decodeMember<foundation::FoundationDate>(object, "observedAt");
    return CodexSafeAccountHostEvent{*kind, std::move(eventID), observedAt};
}

nlohmann::ordered_json CodexAccountRereadPlan::toJson() const {
    if (request_) return nlohmann::ordered_json{{"reread", {{"_0", request_->toJson()}}}};
    return nlohmann::ordered_json{{"ignore", nlohmann::ordered_json::object()}};
}

CodexAccountRereadPlan CodexAccountRereadPlan::fromJson(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    const bool hasReread = object.contains("reread");
    const bool hasIgnore = object.contains("ignore");
    // Equal flags mean that both keys are present or neither is.
    if (hasReread == hasIgnore) foundation::failCaseKeyCount(reader);
    // The value under "ignore" must still be an object, but its content is not looked at.
    if (hasIgnore) {
        (void)object.required("ignore").object();
        return ignore();
    }
    auto payload = object.required("reread").object();
    return reread(CodexOwningHostAccountReadRequest::fromJson(payload.required("_0")));
}

CodexAccountRereadPlan CodexAccountUpdatedRereadPlanner::plan(const CodexSafeAccountHostEvent& event,
                                                              foundation::FoundationDate now, double freshForSeconds) {
    if (event.kind != CodexSafeAccountHostEventKind::accountUpdated) return CodexAccountRereadPlan::ignore();
    if (std::isnan(freshForSeconds) || freshForSeconds < 0) return CodexAccountRereadPlan::ignore();
    // An event observed exactly at now passes, with age 0.
    if (!(event.observedAt <= now)) return CodexAccountRereadPlan::ignore();
    const double age = std::chrono::duration<double>(now - event.observedAt).count();
    // The window includes its end: with 300 seconds, an age of 300 rereads and 300.5 is ignored.
    // In this negated form a NaN age would be ignored too.
    if (!(age <= freshForSeconds)) return CodexAccountRereadPlan::ignore();
    return CodexAccountRereadPlan::reread(CodexOwningHostAccountReadRequest());
}

} // namespace tessory::codexintegration
