#pragma once
// An accepted sharing grant as the handoff sees it: the grant's own JSON
// object (its members as the sharing records write them, the context nested
// under "context"), kept whole so that a pending record stores and compares
// it unchanged, and the few members a shared source is checked against.
//
// This is the narrow seam to the sharing records' grant type: validate()
// checks the forms of the members read here (identifiers, counters, the
// expiry time, the envelope hash, the state's name); the grant's complete
// validation belongs to that type. Refusals are HostWireError(invalidData).
// A plain value; thread-compatible.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace tessory::dev2 {

class DEV2HostGrant {
public:
    // Holds the object as given; nothing is checked (a member of the wrong
    // type reads as absent).
    explicit DEV2HostGrant(nlohmann::json object) : object_(std::move(object)) {}

    const nlohmann::json& object() const noexcept { return object_; }

    std::string grantID() const { return contextText("grantID"); }
    std::string recipientUserID() const { return contextText("recipientUserID"); }
    std::string recipientDeviceID() const { return contextText("recipientDeviceID"); }
    std::string grantEpoch() const { return contextText("grantEpoch"); }
    std::string notAfter() const { return contextText("notAfter"); }
    std::string state() const { return text("state"); }
    std::string currentGrantEpoch() const { return text("currentGrantEpoch"); }
    std::optional<std::string> envelopeHash() const;

    void validate() const;

    bool operator==(const DEV2HostGrant&) const = default;

private:
    std::string text(const char* key) const;
    std::string contextText(const char* key) const;

    nlohmann::json object_;
};

} // namespace tessory::dev2
