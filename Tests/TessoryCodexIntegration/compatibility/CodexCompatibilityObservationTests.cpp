// The observation's well-formedness rule, its strict JSON form and the
// freshness rule every judge of host evidence uses.

#include "TessoryCodexIntegration/CodexIntegrationTestSupport.hpp"

#include "TessoryCodexIntegration/compatibility/CodexCompatibilityObservation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace tessory::codexintegration {
namespace {

using namespace testing;
using ObservationFields = CodexCompatibilityObservation::Fields;
using foundation::FoundationComponent;
using foundation::RecordProvenance;

// Sixty-four lower-case hex digits, mixed digits and letters, so that the rows below can shorten
// it by one or put a "g" in front without changing anything else.
const std::string kObservationDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The baseline from which each row departs by a small change. Every optional field is filled, so
// the round trip covers all of them, and the date has half a millisecond to show that fractions
// survive the JSON form.
ObservationFields wellFormed() {
    return ObservationFields{
        .hostFound = true,
        .hostBundleIdentifier = "var.erizoz.avodu",
        .hostVersion = "1.2025.1",
        .observedPluginVersion = "0.2.7",
        .observedPluginManifestDigest = kObservationDigest,
        .observedAt = foundation::dateFromMillisecondsSince1970(1'700'000'000'123.5),
        .provenance = RecordProvenance(FoundationComponent::integrationAdapter, "codex.fixed-candidates.v1"),
        .discoveryDegraded = false,
    };
}

// Passes text through the reader to fromJson, which ends by applying the well-formedness rule, so
// a result that comes back is already valid pending evidence.
CodexCompatibilityObservation decodeObservation(const std::string& text) {
    return decodeText(
        text, [](const platform::JsonValueReader& reader) { return CodexCompatibilityObservation::fromJson(reader); });
}

// Each row is judged twice, once by isValidPendingEvidence on the object and once by decoding its
// JSON, so the two cannot drift apart. When no host was found, a leftover host version or plugin
// digest makes the observation invalid; when one was found, all the texts may be absent. A text
// that is present must not be empty, must keep within its byte limit (128 for the identifier, 64
// for the versions) and must hold no control or invisible character such as those in the rows.
TEST(CodexCompatibilityObservationTests, WellFormedPendingEvidence) {
    std::string twoByteLetters;
    // The letter takes two bytes in UTF-8, so 32 of them fill the limit of 64 bytes exactly and
    // show that text outside ASCII is accepted.
    for (int index = 0; index < 32; ++index) twoByteLetters += "\u00e9";
    const struct {
        const char* name;
        std::function<void(ObservationFields&)> change;
        bool valid;
    } cases[] = {
        {"all present", [](ObservationFields&) {}, true},
        {"no host, no texts", [](ObservationFields& f) { f = ObservationFields{.provenance = wellFormed().provenance}; }, true},
        {"no host, only a host version",
         [](ObservationFields& f) { f = ObservationFields{.hostVersion = "1.0", .provenance = wellFormed().provenance}; }, false},
        {"no host, only a digest",
         [](ObservationFields& f) { f = ObservationFields{.observedPluginManifestDigest = kObservationDigest, .provenance = wellFormed().provenance}; },
         false},
        {"host found, no texts",
         [](ObservationFields& f) { f = ObservationFields{.hostFound = true, .provenance = wellFormed().provenance}; }, true},
        {"identifier of 128 bytes", [](ObservationFields& f) { f.hostBundleIdentifier = std::string(128, 'a'); }, true},
        {"identifier of 129 bytes", [](ObservationFields& f) { f.hostBundleIdentifier = std::string(129, 'a'); }, false},
        {"empty identifier", [](ObservationFields& f) { f.hostBundleIdentifier = ""; }, false},
        {"identifier with a line feed", [](ObservationFields& f) { f.hostBundleIdentifier = "var.\nerizoz"; }, false},
        {"identifier with a zero-width joiner", [](ObservationFields& f) { f.hostBundleIdentifier = "var.\u200derizoz"; }, false},
        {"host version of 64 bytes", [](ObservationFields& f) { f.hostVersion = std::string(64, '1'); }, true},
        {"host version of 65 bytes", [](ObservationFields& f) { f.hostVersion = std::string(65, '1'); }, false},
        {"plugin version of 64 two-byte bytes", [&](ObservationFields& f) { f.observedPluginVersion = twoByteLetters; }, true},
        {"plugin version of 65 bytes", [](ObservationFields& f) { f.observedPluginVersion = std::string(65, '1'); }, false},
        {"empty plugin version", [](ObservationFields& f) { f.observedPluginVersion = ""; }, false},
        {"upper-case digest",
         [](ObservationFields& f) {
             // Upper case is refused here, whereas the manifest folds it to lower case. An
             // observation has to arrive with its digest already in the stored form.
             f.observedPluginManifestDigest = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef";
         },
         false},
        {"digest of 63", [](ObservationFields& f) { f.observedPluginManifestDigest = kObservationDigest.substr(1); }, false},
        {"digest with g", [](ObservationFields& f) { f.observedPluginManifestDigest = "g" + kObservationDigest.substr(1); }, false},
        {"other producer",
         [](ObservationFields& f) { f.provenance = RecordProvenance(FoundationComponent::collaboration, std::nullopt); }, false},
        {"no source", [](ObservationFields& f) { f.provenance = RecordProvenance(FoundationComponent::integrationAdapter, {}); },
         true},
        {"source with a tab",
         [](ObservationFields& f) { f.provenance = RecordProvenance(FoundationComponent::integrationAdapter, "a\tb"); }, false},
        {"date in the future and degraded",
         [](ObservationFields& f) {
             // A date far ahead does not make the evidence malformed, and neither does a degraded
             // discovery. Whether the date is usable is left to deriveFreshness, which answers
             // unknown for a future date.
             f.observedAt = foundation::dateFromMillisecondsSince1970(9e15);
             f.discoveryDegraded = true;
         },
         true},
    };
    for (const auto& entry : cases) {
        auto fields = wellFormed();
        entry.change(fields);
        // Construction does not throw on malformed fields, so the rule has to be asked for
        // explicitly.
        const CodexCompatibilityObservation observation(fields);
        EXPECT_EQ(observation.isValidPendingEvidence(), entry.valid) << entry.name;
        // Holds for valid and invalid rows alike: building from fields, as decoding does, gives no
        // more than the pending origin.
        EXPECT_EQ(observation.trustOrigin(), CodexCompatibilityObservation::TrustOrigin::pendingWire);
        // Kept as a callable so that the same decoding can be compared as a value in one branch
        // and have its error captured in the other.
        const auto decoded = [&] { return decodeObservation(observation.toJson().dump()); };
        if (entry.valid) {
            EXPECT_EQ(decoded(), observation) << entry.name;
        } else {
            // toJson writes malformed values out as they are, which is why the refusal is expected
            // from the decoder.
            const auto error = corruptionOf(decoded);
            ASSERT_TRUE(error) << entry.name;
            EXPECT_EQ(error->description, "Invalid compatibility observation") << entry.name;
        }
    }
}

// Covers damage to the JSON form itself, where the rows above start from fields. A trustOrigin key
// counts as unknown, so the input cannot raise its own origin.
TEST(CodexCompatibilityObservationTests, DecodingIsStrict) {
    const nlohmann::json base = CodexCompatibilityObservation(wellFormed()).toJson();
    // Compare the last two rows: "nobody" is no known producer and fails inside provenance, while
    // "collaboration" is a known one, so provenance decodes and the observation as a whole is
    // refused, with an empty path.
    const struct {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        std::string description;
        std::string path;
    } corrupt[] = {
        {"trust origin", [](auto& j) { j["trustOrigin"] = "trustedInput"; }, "Unknown compatibility field", ""},
        {"extra key", [](auto& j) { j["note"] = 1; }, "Unknown compatibility field", ""},
        {"extra key in provenance", [](auto& j) { j["provenance"]["at"] = 1; }, "Unknown compatibility field",
         "provenance"},
        {"unknown producer", [](auto& j) { j["provenance"]["producer"] = "nobody"; },
         "Invalid compatibility provenance", "provenance"},
        {"collaboration producer", [](auto& j) { j["provenance"]["producer"] = "collaboration"; },
         "Invalid compatibility observation", ""},
    };
    for (const auto& entry : corrupt) {
        // A copy, so that base stays intact for the reader cases and the null case further down.
        auto tree = base;
        entry.change(tree);
        const auto error = corruptionOf([&] { decodeObservation(tree.dump()); });
        ASSERT_TRUE(error) << entry.name;
        EXPECT_EQ(error->description, entry.description) << entry.name;
        EXPECT_EQ(error->codingPath, entry.path) << entry.name;
    }

    using Category = platform::JsonReadErrorCategory;
    // The two flags are required and have no default, and a number does not stand in for a
    // boolean. The date travels as a number, so an ISO text is a type mismatch.
    const struct {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        Category category;
    } readErrors[] = {
        {"no hostFound", [](auto& j) { j.erase("hostFound"); }, Category::missingKey},
        {"no discoveryDegraded", [](auto& j) { j.erase("discoveryDegraded"); }, Category::missingKey},
        {"hostFound as number", [](auto& j) { j["hostFound"] = 1; }, Category::typeMismatch},
        {"date as text", [](auto& j) { j["observedAt"] = "2026-01-01T00:00:00Z"; }, Category::typeMismatch},
        {"version as number", [](auto& j) { j["hostVersion"] = 1; }, Category::typeMismatch},
    };
    for (const auto& entry : readErrors) {
        auto tree = base;
        entry.change(tree);
        EXPECT_EQ(readErrorOf([&] { decodeObservation(tree.dump()); }), entry.category) << entry.name;
    }

    // Null reads as absent for the optional texts and the date.
    auto nulls = base;
    // Both fields were filled in base, so finding them empty afterwards shows that null cleared
    // them and was not merely ignored.
    nulls["hostVersion"] = nullptr;
    nulls["observedAt"] = nullptr;
    const auto decoded = decodeObservation(nulls.dump());
    EXPECT_FALSE(decoded.hostVersion());
    EXPECT_FALSE(decoded.observedAt());
}

// The rule has three outcomes. With no date, a date after now, a negative window or a NaN in
// either value the answer is unknown; otherwise an age up to and including the window is fresh and
// a greater one is stale. With a window of 300 seconds, 300 is fresh and 300.5 is stale.
TEST(CodexObservationFreshnessTests, DeriveTable) {
    using foundation::FoundationDate;
    const auto now = foundation::dateFromMillisecondsSince1970(1'700'000'000'000);
    // Takes seconds, the unit of the window, and converts them to the milliseconds of the date
    // type. A negative argument gives a date in the future.
    const auto secondsBefore = [&](double seconds) { return now - foundation::FoundationMilliseconds(seconds * 1000); };
    // NaN compares false with everything, so a plain age check would put such input in whichever
    // branch comes last. The NaN rows require unknown instead.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A date of minus infinity gives an infinite age, which still compares properly with the
    // window and is therefore stale, not unknown.
    const struct {
        const char* name;
        std::optional<FoundationDate> observedAt;
        double window;
        CodexObservationFreshness expected;
    } cases[] = {
        {"no date", std::nullopt, 300, CodexObservationFreshness::unknown},
        {"one second ahead", secondsBefore(-1), 300, CodexObservationFreshness::unknown},
        {"negative window", secondsBefore(1), -1, CodexObservationFreshness::unknown},
        {"NaN window", secondsBefore(1), nan, CodexObservationFreshness::unknown},
        {"NaN date", foundation::dateFromMillisecondsSince1970(nan), 300, CodexObservationFreshness::unknown},
        {"age equal to the window", secondsBefore(300), 300, CodexObservationFreshness::fresh},
        {"age past the window", secondsBefore(300.5), 300, CodexObservationFreshness::stale},
        {"now with a zero window", now, 0, CodexObservationFreshness::fresh},
        {"a millisecond old with a zero window", secondsBefore(0.001), 0, CodexObservationFreshness::stale},
        {"infinite age", foundation::dateFromMillisecondsSince1970(-std::numeric_limits<double>::infinity()), 300,
         CodexObservationFreshness::stale},
    };
    for (const auto& entry : cases) {
        // now is passed in rather than read from a clock, so the boundary rows give the same
        // result on each run.
        EXPECT_EQ(deriveFreshness(entry.observedAt, now, entry.window), entry.expected) << entry.name;
    }
}

} // namespace
} // namespace tessory::codexintegration
