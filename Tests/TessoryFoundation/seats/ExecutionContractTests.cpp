// Execution placement values and the integration adapter contracts.

#include "TestSupport/ErrorOf.hpp"
#include "TessoryFoundation/FoundationTestSupport.hpp"

#include "TessoryFoundation/seats/ExecutionPlacement.hpp"
#include "TessoryFoundation/records/FoundationValidationError.hpp"
#include "TessoryFoundation/seats/IntegrationAdapterContracts.hpp"

#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <gtest/gtest.h>

namespace tessory::foundation {
namespace {

using namespace testing;

// The text passes the strict parser first, so malformed JSON throws from there and never reaches
// the decoder of T. Whatever the decoder throws passes through to the caller.
template <class T>
T decodeText(const std::string& text) {
    const auto tree = platform::parseStrictJson(text);
    return decodeJson<T>(JsonValueReader(tree));
}

// Throws on invalid text, so cases that should be refused go through isValid or errorOf.
ExecutionCapability capability(const std::string& text) { return ExecutionCapability::validating(text); }

TEST(ExecutionPlacementTests, Capabilities) {
    // The limit is 128 bytes, not characters. With the two-byte U+00E9, 63 + 2 + 63 = 128 passes,
    // while 64 + 2 + 63 = 129 fails although it is only 128 characters long.
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {std::string(128, 'a'), true},
        {std::string(129, 'a'), false},
        {"", false},
        {"a/b", false},
        {"a\\b", false},
        {" read-health ", true},
        {std::string(63, 'a') + "\u00e9" + std::string(63, 'a'), true},
        {std::string(64, 'a') + "\u00e9" + std::string(63, 'a'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(ExecutionCapability::isValid(c.text), c.valid) << c.text;
    // The error carries the refused text, so the comparison also checks which value was rejected.
    EXPECT_EQ(errorOf<FoundationValidationError>([] { capability("a/b"); }),
              FoundationValidationError::invalidIdentifier("a/b"));
    // Surrounding spaces are valid and kept as given. A capability is not trimmed, so the padded
    // text remains its value.
    EXPECT_EQ(capability(" read-health ").rawValue(), " read-health ");
    EXPECT_EQ(capability("e\u0301"), capability("\u00e9")) << "canonically equivalent";
}

TEST(ExecutionPlacementTests, RequirementsSeatsAndPlacements) {
    // make() sorts the capabilities and drops repeats: three entries with screen-recording twice
    // become two, with filesystem-full first.
    const auto requirement = ExecutionRequirement::make(
        DomainID<TaskDomain>("t"), DomainID<ConversationWorkerDomain>("w"),
        {capability("screen-recording"), capability("filesystem-full"), capability("screen-recording")}, {});
    ASSERT_EQ(requirement.capabilities.size(), 2u);
    EXPECT_EQ(requirement.capabilities.front().rawValue(), "filesystem-full");

    // The text has the same task, worker and capabilities as above plus an unknown key. Decoding
    // tolerates the key and neither sorts nor removes repeats.
    const auto decoded = decodeText<ExecutionRequirement>(
        R"({"taskID":"t","conversationWorkerID":"w","capabilities":["screen-recording","filesystem-full","screen-recording"],"scopes":{"values":[]},"extra":1})");
    EXPECT_EQ(decoded.capabilities.size(), 3u) << "decoding keeps the list as read";
    // Equality compares the lists as stored, so a decoded requirement can differ from a made one
    // that names the same capabilities.
    EXPECT_NE(decoded, requirement);

    const auto seat = ExecutionSeat::make(DomainID<ExecutionSeatDomain>("s"), DomainID<IntegrationDomain>("i"),
                                          std::nullopt, {}, ExecutionSeatAvailability::busy);
    // An absent identity is left out of the JSON instead of being written as null. The next check
    // shows that null is still accepted on reading and means the same.
    EXPECT_FALSE(encodeJson(seat).contains("identityID"));
    EXPECT_EQ(decodeText<ExecutionSeat>(
                  R"({"seatID":"s","integrationID":"i","identityID":null,"capabilities":[],"availability":"busy"})"),
              seat);
    // An unknown availability is refused instead of falling back to a default. Any exception
    // satisfies this check, so it does not pin the error's type.
    EXPECT_ANY_THROW(
        decodeText<ExecutionSeat>(R"({"seatID":"s","integrationID":"i","capabilities":[],"availability":"sleeping"})"));

    const auto placement =
        ExecutionPlacement::make(requirement, DomainID<ExecutionSeatDomain>("s"), DomainID<RunDomain>("r1"),
                                 DomainID<AttemptDomain>("a1"), DomainID<LeaseDomain>("l1"));
    EXPECT_EQ(placement.taskID, requirement.taskID);
    // The whole placement survives encoding and decoding, its requirement included.
    EXPECT_EQ(decodeJson<ExecutionPlacement>(JsonValueReader(encodeJson(placement))), placement);
    // A retry stays on the same seat and takes a new run, attempt and lease. It returns a new
    // placement, and the original can still be used below.
    const auto next = placement.retry(placement.seatID, DomainID<RunDomain>("r2"), DomainID<AttemptDomain>("a2"),
                                      DomainID<LeaseDomain>("l2"));
    EXPECT_EQ(next.runID.rawValue(), "r2");
    EXPECT_NE(next, placement);
    // This call changes the seat and also reuses lease l1. The refusal is shown for the two
    // together, not for each one alone.
    EXPECT_EQ(errorOf<FoundationValidationError>([&] {
                  placement.retry(DomainID<ExecutionSeatDomain>("other"), DomainID<RunDomain>("r2"),
                                  DomainID<AttemptDomain>("a2"), DomainID<LeaseDomain>("l1"));
              }),
              FoundationValidationError::invalidExecutionRetry());
}

using IError = IntegrationAdapterError;
using Maturity = IntegrationCapabilityMaturity;

// The defaults form a combination that make() accepts: no observation time with unknown freshness,
// and package-local evidence that claims only a deferred state. Each test changes the one argument
// it is about. Two calls with equal arguments give observations that the reducer treats as
// agreeing.
IntegrationSafeObservation
observation(std::optional<FoundationDate> at = std::nullopt,
            IntegrationObservationFreshness freshness = IntegrationObservationFreshness::unknown,
            IntegrationEvidenceProvenance provenance = IntegrationEvidenceProvenance::packageLocal,
            IntegrationAvailabilityState availability = IntegrationAvailabilityState::deferred,
            const std::string& integration = "codex") {
    return IntegrationSafeObservation::make(1, DomainID<IntegrationDomain>(integration), at, provenance, freshness,
                                            IntegrationCompatibilityState::compatible, availability,
                                            IntegrationHealthState::healthy);
}

TEST(IntegrationAdapterContractTests, Descriptors) {
    // Letters and digits of any script pass, as the Chinese characters and U+0663, an Arabic-Indic
    // digit, show. Hyphen, underscore and dot are the punctuation accepted here, while colon,
    // space, slash and plus are refused. Length 64 is the last one accepted.
    const struct {
        std::string id;
        bool valid;
    } cases[] = {
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {"", false},
        {"a:b", false},
        {"a b", false},
        {"a/b", false},
        {"读取2", true},
        {"a-b_c.d", true},
        {"a+b", false},
        {"\u0663", true},
    };
    for (const auto& c : cases) {
        // An error is present exactly when the row is marked invalid, so one comparison covers
        // both outcomes.
        EXPECT_EQ(
            errorOf<IError>([&] { IntegrationCapabilityDescriptor::make(c.id, Maturity::available); }).has_value(),
            !c.valid)
            << c.id;
    }
}

TEST(IntegrationAdapterContractTests, Declarations) {
    const DomainID<IntegrationDomain> codex("codex");
    // One more than the limit allows, and all identical. The list serves both the schema check and
    // the bounds check.
    std::vector<IntegrationCapabilityDescriptor> seventeen(
        17, IntegrationCapabilityDescriptor::make("a", Maturity::available));
    // The list is also too long here, but the newer schema is what is reported, so the version is
    // checked before the size.
    EXPECT_EQ(errorOf<IError>([&] { IntegrationAdapterDeclaration::make(2, codex, seventeen); }),
              IError(IError::Case::futureUnsupported));
    EXPECT_EQ(errorOf<IError>([&] { IntegrationAdapterDeclaration::make(0, codex, {}); }),
              IError(IError::Case::corrupt));
    // Removing repeats would leave a single entry, yet the list is refused, so the limit applies
    // to the list as passed in.
    EXPECT_EQ(errorOf<IError>([&] { IntegrationAdapterDeclaration::make(1, codex, seventeen); }),
              IError(IError::Case::boundsExceeded));
    // One identifier with two maturities is a contradiction and is refused. An exact repeat, like
    // "b" in the declaration below, is merged.
    EXPECT_EQ(errorOf<IError>([&] {
                  IntegrationAdapterDeclaration::make(1, codex,
                                                      {IntegrationCapabilityDescriptor::make("a", Maturity::available),
                                                       IntegrationCapabilityDescriptor::make("a", Maturity::preview)});
              }),
              IError(IError::Case::conflictingEvidence));
    const auto declaration =
        IntegrationAdapterDeclaration::make(1, codex,
                                            {IntegrationCapabilityDescriptor::make("b", Maturity::planned),
                                             IntegrationCapabilityDescriptor::make("a", Maturity::available),
                                             IntegrationCapabilityDescriptor::make("b", Maturity::planned)});
    // The two equal "b" entries became one and the list was sorted, so "a" is first although it
    // was passed second.
    ASSERT_EQ(declaration.capabilities.size(), 2u);
    EXPECT_EQ(declaration.capabilities.front().id, "a");

    // make() would refuse this text for its schema 3 and again for its 20 entries. Decoding takes
    // both as they are.
    std::string many = R"({"schemaVersion":3,"integrationID":"codex","capabilities":[)";
    for (int i = 0; i < 20; ++i) many += std::string(i ? "," : "") + R"({"id":"x","maturity":"available"})";
    many += "]}";
    const auto decoded = decodeText<IntegrationAdapterDeclaration>(many);
    EXPECT_EQ(decoded.capabilities.size(), 20u) << "decoding does not validate";
    // The reducer does not validate the declaration again either. It counts the entries as listed,
    // so 20 repeats of "x" count as 20.
    EXPECT_EQ(IntegrationAdapterReducer::reduce(decoded, {observation()}).capabilityCount, 20);
}

TEST(IntegrationAdapterContractTests, ObservationsPlansAndReduction) {
    using Freshness = IntegrationObservationFreshness;
    using Provenance = IntegrationEvidenceProvenance;
    using Availability = IntegrationAvailabilityState;
    // Fresh and stale are both statements about a time, so each is corrupt without one. Unknown
    // freshness needs no time, as the later observations show.
    EXPECT_EQ(errorOf<IError>([] { observation(std::nullopt, Freshness::fresh); }), IError(IError::Case::corrupt));
    EXPECT_EQ(errorOf<IError>([] { observation(std::nullopt, Freshness::stale); }), IError(IError::Case::corrupt));
    EXPECT_NO_THROW(observation(millis(5), Freshness::stale));
    // Synthetic evidence may not claim that an integration is available. The two checks after it
    // show the limits of the rule: synthetic evidence may say degraded, and live read-only
    // evidence may say available.
    EXPECT_EQ(errorOf<IError>([] {
                  observation(std::nullopt, Freshness::unknown, Provenance::synthetic, Availability::available);
              }),
              IError(IError::Case::nonLiveAvailabilityClaim));
    EXPECT_NO_THROW(observation(std::nullopt, Freshness::unknown, Provenance::synthetic, Availability::degraded));
    EXPECT_NO_THROW(observation(std::nullopt, Freshness::unknown, Provenance::liveReadOnly, Availability::available));

    // A plan that says it will execute is refused while it is being decoded, so no such plan
    // object comes out of JSON.
    EXPECT_EQ(errorOf<IError>(
                  [] { decodeText<IntegrationMutationPlan>(R"({"disposition":"deferred","willExecute":true})"); }),
              IError(IError::Case::executablePlanRejected));
    EXPECT_EQ(decodeText<IntegrationMutationPlan>(R"({"disposition":"deferred","willExecute":false})").disposition(),
              IntegrationMutationPlan::Disposition::deferred);

    // An empty capability list is valid and gives the capabilityCount of 0 in the projection
    // below.
    const auto declaration = IntegrationAdapterDeclaration::make(1, DomainID<IntegrationDomain>("codex"), {});
    // Without any observation there is nothing to project, and the reducer throws instead of
    // returning an empty result.
    EXPECT_EQ(errorOf<IError>([&] { IntegrationAdapterReducer::reduce(declaration, {}); }),
              IError(IError::Case::unavailable));
    // The two observations differ only in their time, 1 against 2 ms. The reducer refuses them and
    // does not pick the later one.
    EXPECT_EQ(errorOf<IError>([&] {
                  IntegrationAdapterReducer::reduce(
                      declaration,
                      {observation(millis(1), Freshness::fresh), observation(millis(2), Freshness::fresh)});
              }),
              IError(IError::Case::conflictingEvidence));
    // These observations also disagree with each other, but the foreign integration is reported
    // first, as identityMismatch and not conflictingEvidence.
    EXPECT_EQ(errorOf<IError>([&] {
                  IntegrationAdapterReducer::reduce(
                      declaration,
                      {observation(),
                       observation(std::nullopt, Freshness::unknown, Provenance::packageLocal, Availability::deferred,
                                   "other")});
              }),
              IError(IError::Case::identityMismatch));
    // Equal observations are not a conflict and reduce to one projection.
    const auto projection = IntegrationAdapterReducer::reduce(declaration, {observation(), observation()});
    // The mutation plan is unsupported and not executable, although the observations say deferred:
    // that word describes availability and is not carried into the plan.
    EXPECT_EQ(
        canonicalText(encodeJson(projection)),
        R"({"availability":"deferred","capabilityCount":0,"compatibility":"compatible","freshness":"unknown","health":"healthy","integrationID":"codex","mutationPlan":{"disposition":"unsupported","willExecute":false},"provenance":"package_local"})");
    EXPECT_EQ(errorOf<IError>([&] {
                  auto text = canonicalText(encodeJson(projection));
                  // The 19 characters are the quoted key, the colon and "false". The rule against
                  // executable plans thus also holds for a plan nested inside a projection.
                  text.replace(text.find("\"willExecute\":false"), 19, "\"willExecute\":true");
                  decodeText<IntegrationSafeProjection>(text);
              }),
              IError(IError::Case::executablePlanRejected));
}

} // namespace
} // namespace tessory::foundation
