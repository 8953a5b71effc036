// Account-session evidence: the identifier and label rules, the fail-closed
// constructors, the strict decoders that refuse anything the constructors
// would not make now, and the projection.

#include "TessoryCodexIntegration/CodexIntegrationTestSupport.hpp"

#include "TessoryCodexIntegration/accounts/CodexAccountSessionSnapshot.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::codexintegration {
namespace {

using namespace testing;
using Active = CodexObservedActiveState;
using Capability = CodexAccountSessionCapability;
using Confidence = CodexEvidenceConfidence;
using Source = CodexAccountSessionEvidenceSource;
using Claim = CodexSafeSubjectObservation::Claim;
using foundation::FoundationMilliseconds;

// The constructor and the decoders both take the current time as an argument. Tests can therefore
// observe at this instant and decode at a later one.
const auto kAccountSessionSnapshotNow = foundation::dateFromMillisecondsSince1970(1'750'000'000'000);

// A negative argument gives a moment after the fixed instant: `secondsBefore(-300)` lies five
// minutes ahead of it.
foundation::FoundationDate secondsBefore(double seconds) { return kAccountSessionSnapshotNow - FoundationMilliseconds(seconds * 1000); }

// Meets each condition for trust: an official account read, 10 seconds old, with high confidence.
// Tests spoil single fields of it. The label and state are parameters because the list and
// projection tests need several distinct subjects.
Claim officialClaim(std::string label = "Ada", Active state = Active::active) {
    return Claim{.opaqueID = CodexOpaqueSubjectID::make("user-1"),
                 .displayLabel = std::move(label),
                 .claimedActiveState = state,
                 .source = Source::officialAppServerAccountRead,
                 .observedAt = secondsBefore(10),
                 .confidence = Confidence::high,
                 .maturity = CodexCapabilityMaturity::preview};
}

// Judges the claim at the fixed instant with a window of 300 seconds. A label that is unsafe, or
// empty after trimming, makes this throw the contract error.
CodexSafeSubjectObservation observation(const Claim& claim) {
    return CodexSafeSubjectObservation::make(claim, kAccountSessionSnapshotNow, 300);
}

// `count` is the number of copies, not of bytes. The label test relies on this, as one euro sign
// takes three bytes in UTF-8.
std::string repeated(std::string_view piece, int count) {
    std::string text;
    for (int index = 0; index < count; ++index) text += piece;
    return text;
}

TEST(CodexAccountSessionEvidenceTests, OpaqueIdentifiers) {
    // Outer spaces are trimmed, but the inner space in "ab cd" is refused. Length may reach 128
    // and not 129. A hyphen is fine inside an identifier but not at its start. "my.path" fails
    // although its letters and dot are accepted in another row, so the words in an identifier
    // count as well as its characters.
    const struct {
        std::string text;
        std::optional<std::string> stored;
    } cases[] = {
        {" user-1 ", "user-1"},
        {"1a:b_c-d.e", "1a:b_c-d.e"},
        {std::string(128, 'a'), std::string(128, 'a')},
        {std::string(129, 'a'), std::nullopt},
        {"Mailbox-7", std::nullopt},
        {"my.path", std::nullopt},
        {"x-TOKEN", std::nullopt},
        {"-abc", std::nullopt},
        {"\u00e9abc", std::nullopt},
        {"ab cd", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& entry : cases) {
        const auto id = CodexOpaqueSubjectID::make(entry.text);
        // `make` reports a refused text as an empty optional, so the result is mapped to an
        // optional string that can be compared with the table directly.
        EXPECT_EQ(id ? std::optional(id->rawValue()) : std::nullopt, entry.stored) << entry.text;
        const nlohmann::json json = entry.text;
        // The decoder follows the same rules, trimming included, but answers a refused text with
        // the contract error because it has no empty result to give.
        const auto decode = [&] { return CodexOpaqueSubjectID::fromJson(platform::JsonValueReader(json)); };
        if (entry.stored) {
            EXPECT_EQ(decode().rawValue(), *entry.stored);
        } else {
            EXPECT_THROW(decode(), CodexAccountSessionContractError) << entry.text;
        }
    }
}

TEST(CodexAccountSessionEvidenceTests, SafeLabels) {
    // The length limit counts bytes, not characters: 32 euro signs make 96 bytes and pass, and one
    // more letter makes 97 and fails. Refused words are found in any mix of case. "Path to mail"
    // is accepted, so labels do not share the word rules of identifiers, where "my.path" is
    // refused.
    const struct {
        std::string label;
        bool safe;
    } cases[] = {
        {"Ada", true},
        {"Path to mail", true},
        {"Jos\u00e9 M\u00fcller", true},
        {repeated("\u20ac", 32), true}, // 96 bytes
        {repeated("\u20ac", 32) + "a", false},
        {"a/b", false},
        {"ada@example", false},
        {"a\\b", false},
        {"Top SeCrEt", false},
        {"My Token", false},
        {"COOKIE jar", false},
        {"", false},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(CodexSafeText::isSafeLabel(entry.label), entry.safe) << entry.label;
    }
}

TEST(CodexAccountSessionEvidenceTests, ConstructorTrustsOnlyFreshHighOfficialReads) {
    // Each row after the first breaks one condition, and each time the claimed active state
    // becomes unknown. Confidence is capped at medium, not set to it, so low stays low. A stale
    // reading of 301 seconds keeps its date, while a date in the future is dropped and leaves the
    // freshness unknown, just as a missing date does.
    const struct {
        const char* name;
        std::function<void(Claim&)> change;
        Active state;
        Confidence confidence;
        CodexObservationFreshness freshness;
        bool keepsDate;
    } cases[] = {
        {"official, fresh, high", [](Claim&) {}, Active::active, Confidence::high, CodexObservationFreshness::fresh,
         true},
        {"an update event is never trusted", [](Claim& c) { c.source = Source::officialAppServerAccountUpdated; },
         Active::unknown, Confidence::medium, CodexObservationFreshness::fresh, true},
        {"medium confidence", [](Claim& c) { c.confidence = Confidence::medium; }, Active::unknown, Confidence::medium,
         CodexObservationFreshness::fresh, true},
        {"low confidence kept", [](Claim& c) { c.confidence = Confidence::low; }, Active::unknown, Confidence::low,
         CodexObservationFreshness::fresh, true},
        {"a second in the future", [](Claim& c) { c.observedAt = secondsBefore(-1); }, Active::unknown,
         Confidence::medium, CodexObservationFreshness::unknown, false},
        {"stale", [](Claim& c) { c.observedAt = secondsBefore(301); }, Active::unknown, Confidence::medium,
         CodexObservationFreshness::stale, true},
        {"no date", [](Claim& c) { c.observedAt.reset(); }, Active::unknown, Confidence::medium,
         CodexObservationFreshness::unknown, false},
    };
    for (const auto& entry : cases) {
        // A new claim for each row keeps one row's change from leaking into the next.
        auto claim = officialClaim();
        entry.change(claim);
        const auto made = observation(claim);
        EXPECT_EQ(made.activeState(), entry.state) << entry.name;
        EXPECT_EQ(made.confidence(), entry.confidence) << entry.name;
        EXPECT_EQ(made.freshness(), entry.freshness) << entry.name;
        EXPECT_EQ(made.observedAt().has_value(), entry.keepsDate) << entry.name;
    }
    // Trimming happens before the label is checked. Padding around "Ada" is therefore repaired,
    // while a label of spaces alone becomes empty and is refused.
    EXPECT_EQ(observation(officialClaim("  Ada \n")).displayLabel(), "Ada");
    EXPECT_THROW(observation(officialClaim("   ")), CodexAccountSessionContractError);
    EXPECT_THROW(observation(officialClaim("a/b")), CodexAccountSessionContractError);
}

TEST(CodexAccountSessionEvidenceTests, ObservationDecodingIsStrictAndCanonicalNow) {
    const auto made = observation(officialClaim());
    // The time is a parameter because the decoder rebuilds its judgement at the moment of
    // decoding: the same text can be valid now and refused later.
    const auto decode = [](const nlohmann::json& json, foundation::FoundationDate now) {
        return CodexSafeSubjectObservation::fromJson(platform::JsonValueReader(json), now);
    };
    EXPECT_EQ(decode(made.toJson(), kAccountSessionSnapshotNow), made);

    // The three descriptions separate three kinds of refusal: a key that is not known, a value
    // that is not allowed, and a value that the constructor would not produce now. In the row
    // decoded after the window, the reading was taken 10 seconds before the fixed instant and is
    // decoded 300 seconds after it. At 310 seconds it is past the window of 300, so its fresh and
    // active state no longer holds.
    const struct {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        foundation::FoundationDate now;
        std::string description;
    } cases[] = {
        {"extra key", [](auto& j) { j["email"] = "x"; }, kAccountSessionSnapshotNow, "unknown_safe_subject_observation_field"},
        {"unsafe label", [](auto& j) { j["displayLabel"] = "a@b"; }, kAccountSessionSnapshotNow, "invalid_safe_subject_observation"},
        {"padded label", [](auto& j) { j["displayLabel"] = " Ada "; }, kAccountSessionSnapshotNow, "noncanonical_safe_subject_observation"},
        {"decoded after the window", [](auto&) {}, secondsBefore(-300), "noncanonical_safe_subject_observation"},
        {"active from an update event", [](auto& j) { j["source"] = "official_app_server_account_updated"; }, kAccountSessionSnapshotNow,
         "noncanonical_safe_subject_observation"},
        {"stale claimed fresh", [](auto& j) { j["freshness"] = "stale"; }, kAccountSessionSnapshotNow,
         "noncanonical_safe_subject_observation"},
    };
    for (const auto& entry : cases) {
        nlohmann::json json = made.toJson();
        entry.change(json);
        const auto error = corruptionOf([&] { decode(json, entry.now); });
        // The assertion must stop the test here, because reading the description through an empty
        // optional would be undefined behaviour.
        ASSERT_TRUE(error) << entry.name;
        EXPECT_EQ(error->description, entry.description) << entry.name;
    }

    // Stale evidence, unknown and medium, still decodes after the window.
    auto staleClaim = officialClaim();
    // The reading is 400 seconds old when observed and 460 when decoded. It is stale at both
    // times, so the constructor would give the same result again and the decoder accepts it.
    staleClaim.observedAt = secondsBefore(400);
    const auto stale = observation(staleClaim);
    EXPECT_EQ(decode(stale.toJson(), kAccountSessionSnapshotNow + FoundationMilliseconds(60'000)), stale);

    // A padded identifier reads as the trimmed one.
    auto padded = made.toJson();
    // This differs from a padded label, which the decoder refuses as noncanonical.
    padded["opaqueID"] = " user-1 ";
    EXPECT_EQ(decode(padded, kAccountSessionSnapshotNow), made);
    padded["opaqueID"] = "my-mail";
    // A refused identifier surfaces as the contract error, not as a data-corrupted one, so this
    // case cannot join the table above.
    EXPECT_THROW(decode(padded, kAccountSessionSnapshotNow), CodexAccountSessionContractError);
    auto missing = made.toJson();
    // Freshness could be worked out from the date, yet the decoder insists on the key and leaves
    // the reader's own missing-key error to escape.
    missing.erase("freshness");
    EXPECT_EQ(readErrorOf([&] { decode(missing, kAccountSessionSnapshotNow); }), platform::JsonReadErrorCategory::missingKey);
}

TEST(CodexAccountSessionEvidenceTests, FailClosedLists) {
    std::vector<CodexSafeSubjectObservation> twenty;
    // Twenty subjects exceed the limit of sixteen, and the single active one at index 3 lies
    // inside the part that is kept.
    for (int index = 0; index < 20; ++index) {
        twenty.push_back(observation(
            officialClaim("Subject " + std::to_string(index), index == 3 ? Active::active : Active::inactive)));
    }
    const auto kept = CodexAccountSessionSnapshot::failClosed(twenty);
    ASSERT_EQ(kept.size(), 16u);
    // `std::equal` with three iterators reads as many elements from the second list as the first
    // one holds, so the size check above has to come first. Equality also shows that one active
    // subject causes no downgrade.
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), twenty.begin()));

    auto lateActives = twenty;
    // Index 3 becomes inactive so that the two active subjects, at 16 and 17, both lie beyond the
    // sixteen that are kept.
    lateActives[3] = observation(officialClaim("Subject 3", Active::inactive));
    lateActives[16] = observation(officialClaim("Subject 16", Active::active));
    lateActives[17] = observation(officialClaim("Subject 17", Active::active));
    const auto closed = CodexAccountSessionSnapshot::failClosed(lateActives);
    ASSERT_EQ(closed.size(), 16u);
    // The conflict has to be found before the list is cut. If the cut came first, the sixteen left
    // would all be inactive and would keep their state and high confidence.
    for (const auto& subject : closed) {
        EXPECT_EQ(subject.activeState(), Active::unknown);
        EXPECT_EQ(subject.confidence(), Confidence::medium);
    }
}

TEST(CodexAccountSessionEvidenceTests, SnapshotConstructorAndDiagnosticCodes) {
    // The constructor repairs a code: an empty one becomes "unknown", the colon and space are
    // dropped from "a: b", and 70 characters are cut to 64.
    const struct {
        std::string code;
        std::string stored;
    } codes[] = {
        {"", "unknown"}, {"a: b", "ab"}, {std::string(70, 'x'), std::string(64, 'x')}, {"ok-1.2_3", "ok-1.2_3"}};
    for (const auto& entry : codes) {
        const auto snapshot = CodexAccountSessionSnapshot::make(
            Capability::notObserved, Capability::switchingUnsupported, {}, {}, true, entry.code);
        EXPECT_EQ(snapshot.diagnosticCode(), entry.stored) << entry.code;
        // Mutation stays off even though the boolean argument passed above is true.
        EXPECT_FALSE(snapshot.mutationEnabled());
        auto json = snapshot.toJson();
        // Puts the unrepaired code back into the JSON. The decoder must refuse what the
        // constructor would have altered, and accept the one code that came through unchanged.
        json["diagnosticCode"] = entry.code;
        const auto decode = [&] { CodexAccountSessionSnapshot::fromJson(platform::JsonValueReader(json), kAccountSessionSnapshotNow); };
        if (entry.code == entry.stored) {
            EXPECT_NO_THROW(decode());
        } else {
            const auto error = corruptionOf(decode);
            ASSERT_TRUE(error) << entry.code;
            EXPECT_EQ(error->description, "noncanonical_account_session_snapshot");
        }
    }
}

TEST(CodexAccountSessionEvidenceTests, SnapshotDecodingRefusesWhatTheWireMayNotCarry) {
    const auto active = observation(officialClaim());
    const auto inactive = observation(officialClaim("Other", Active::inactive));
    // This state passes the decoder as it stands, which the round trip below confirms. Each
    // refusal in the table therefore comes from the change made to it.
    const auto good = CodexAccountSessionSnapshot::make(Capability::readOnlyAvailable, Capability::switchingUnsupported,
                                                        {active}, {}, false, "official-current-account");
    const auto decode = [](const nlohmann::json& json) {
        return CodexAccountSessionSnapshot::fromJson(platform::JsonValueReader(json), kAccountSessionSnapshotNow);
    };
    EXPECT_EQ(decode(good.toJson()), good);

    // Works on a new copy on each call, so `good` and the other rows stay untouched.
    const auto with = [&](std::function<void(nlohmann::json&)> change) {
        nlohmann::json json = good.toJson();
        change(json);
        return json;
    };
    // Some of these states can be built in code but not read back. `make` accepts a capability of
    // switching with confirmation, as the projection test shows, while the decoder refuses it. A
    // fault inside an account keeps the description given by the account's own decoder and is not
    // replaced by one for the snapshot.
    const struct {
        const char* name;
        nlohmann::json json;
        std::string description;
    } cases[] = {
        {"extra key", with([](auto& j) { j["x"] = 1; }), "unknown_account_session_snapshot_field"},
        {"read-only without accounts", with([](auto& j) { j["accounts"] = nlohmann::json::array(); }),
         "invalid_account_session_snapshot"},
        {"not observed with an active account", with([](auto& j) { j["accountCapability"] = "not_observed"; }),
         "invalid_account_session_snapshot"},
        {"an active session", with([&](auto& j) { j["sessions"] = nlohmann::json::array({active.toJson()}); }),
         "invalid_account_session_snapshot"},
        {"sessions read-only", with([](auto& j) { j["sessionCapability"] = "read_only_available"; }),
         "invalid_account_session_snapshot"},
        {"switching on the wire", with([](auto& j) { j["accountCapability"] = "switching_requires_confirmation"; }),
         "invalid_account_session_snapshot"},
        {"mutation enabled", with([](auto& j) { j["mutationEnabled"] = true; }), "invalid_account_session_snapshot"},
        {"17 accounts", with([&](auto& j) {
             j["accountCapability"] = "degraded";
             j["accounts"] = nlohmann::json::array();
             // Seventeen is one more than `failClosed` keeps. Where that function shortens the
             // list, the decoder refuses it whole.
             for (int index = 0; index < 17; ++index) j["accounts"].push_back(nlohmann::json(inactive.toJson()));
         }),
         "invalid_account_session_snapshot"},
        {"an account's own fault", with([](auto& j) { j["accounts"][0]["note"] = 1; }),
         "unknown_safe_subject_observation_field"},
    };
    for (const auto& entry : cases) {
        const auto error = corruptionOf([&] { decode(entry.json); });
        ASSERT_TRUE(error) << entry.name;
        EXPECT_EQ(error->description, entry.description) << entry.name;
    }
}

TEST(CodexAccountSessionEvidenceTests, Projection) {
    const auto active = observation(officialClaim("Ada"));
    // The active account is placed second, so a projection that merely took the first label would
    // report Bob.
    const auto built = CodexAccountSessionSnapshot::make(
        Capability::switchingRequiresConfirmation, Capability::switchingUnsupported,
        {observation(officialClaim("Bob", Active::inactive)), active}, {}, true, "built");
    const auto projection = CodexAccountSessionProjection::make(built);
    // Being able to request a switch is separate from being able to make a change, so this flag is
    // true while `mutationEnabled` is false.
    EXPECT_TRUE(projection.canRequestSwitch);
    EXPECT_EQ(projection.activeAccountLabel, "Ada");
    EXPECT_FALSE(projection.activeSessionLabel);
    EXPECT_EQ(projection.accountCount, 2);
    EXPECT_EQ(projection.sessionCount, 0);
    EXPECT_FALSE(projection.mutationEnabled);
    EXPECT_EQ(projection.statusCode, "built");
    // There is no active session, and the text shows that its label is left out entirely, not
    // written as null.
    EXPECT_EQ(projection.toJson().dump(),
              R"({"accountState":"switching_requires_confirmation","sessionState":"switching_unsupported",)"
              R"("activeAccountLabel":"Ada","accountCount":2,"sessionCount":0,"canRequestSwitch":true,)"
              R"("mutationEnabled":false,"statusCode":"built"})");
    const auto readOnly = CodexAccountSessionSnapshot::make(Capability::readOnlyAvailable,
                                                            Capability::switchingUnsupported, {active}, {}, false, "x");
    // An active account is not enough by itself: this read-only snapshot has one and still offers
    // no switch.
    EXPECT_FALSE(CodexAccountSessionProjection::make(readOnly).canRequestSwitch);
}

} // namespace
} // namespace tessory::codexintegration
