/*
 * Builds the confirmation a storage action must get before it runs, and converts it to and from
 * JSON. A new plan checks that action and target fit, then derives its idempotency key from root,
 * request, action and target. Decoding uses another constructor, which is handed the stored key
 * and flag.
 */
#include "TessoryFoundation/consent/StorageConfirmationPlan.hpp"

namespace tessory::foundation {

namespace {

bool needsTarget(StorageConfirmationAction action) {
    return action == StorageConfirmationAction::createRoot || action == StorageConfirmationAction::changeOwnership;
}

} // namespace

// Members are initialised in declaration order, and the lambda reads the action, both IDs and the
// target from members; these must be declared before idempotencyKey_. The consentRequestID
// parameter has already been moved from by then.
StorageConfirmationPlan::StorageConfirmationPlan(StorageConfirmationAction action,
                                                 const StorageRootReference& reference,
                                                 DomainID<ConsentRequestDomain> consentRequestID,
                                                 std::optional<StorageRootOwnership> targetOwnership)
    : action_(action), rootReferenceID_(reference.id()), consentRequestID_(std::move(consentRequestID)),
      targetOwnership_(targetOwnership), idempotencyKey_([&] {
          // Refuses both mismatches: createRoot or changeOwnership without a target, and any other
          // action with one.
          if (targetOwnership_.has_value() != needsTarget(action_)) {
              throw StorageBootstrapError(StorageBootstrapError::Case::invalidOwnership);
          }
          const std::string target = targetOwnership_ ? std::string(platform::toRaw(*targetOwnership_)) : "unchanged";
          // Equal inputs give an equal key, so planning the same step twice does not look like two
          // steps. Root r1 and request c7 without a target give storage-confirmation:r1:c7:
          // followed by the raw action and :unchanged.
          return IdempotencyKey::validating("storage-confirmation:" + rootReferenceID_.rawValue() + ':' +
                                            consentRequestID_.rawValue() + ':' + std::string(platform::toRaw(action_)) +
                                            ':' + target);
      }()),
      requiresExplicitConfirmation_(true) {}

nlohmann::json JsonCoding<StorageConfirmationPlan>::encode(const StorageConfirmationPlan& plan) {
    nlohmann::json object{{"action", encodeRawEnum(plan.action())},
                          {"rootReferenceID", encodeJson(plan.rootReferenceID())},
                          {"consentRequestID", encodeJson(plan.consentRequestID())},
                          {"idempotencyKey", encodeJson(plan.idempotencyKey())},
                          {"requiresExplicitConfirmation", plan.requiresExplicitConfirmation()}};
    // An absent target leaves the member out instead of writing null; decode reads it as optional
    // to match.
    if (plan.targetOwnership()) object["targetOwnership"] = encodeRawEnum(*plan.targetOwnership());
    return object;
}

StorageConfirmationPlan JsonCoding<StorageConfirmationPlan>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto action = decodeRawEnum<StorageConfirmationAction>(object.required("action"));
    auto root = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    auto request = decodeMember<DomainID<ConsentRequestDomain>>(object, "consentRequestID");
    std::optional<StorageRootOwnership> target;
    if (auto member = object.optional("targetOwnership")) target = decodeRawEnum<StorageRootOwnership>(*member);
    auto key = decodeMember<IdempotencyKey>(object, "idempotencyKey");
    const bool explicitConfirmation = object.required("requiresExplicitConfirmation").readBool();
    return StorageConfirmationPlan(action, std::move(root), std::move(request), target, std::move(key),
                                   explicitConfirmation);
}

} // namespace tessory::foundation
