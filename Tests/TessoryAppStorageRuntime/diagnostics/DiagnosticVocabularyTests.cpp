// The closed vocabulary: raw texts, versions, environments, events and their
// JSON, the gap rule of the status and the failure class of errors.

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/files/PrivateDirectory.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticCancellation.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticJson.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticsTestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <type_traits>

namespace tessory::storage {
namespace {

// Casting each index to the enumeration requires cases numbered from zero without holes. The
// explicit count makes an added or removed case fail until the test is updated. Two cases sharing
// one text would also fail, because the text can lead back to just one of them.
template <class Enumeration>
void expectRoundTrip(std::size_t expectedCount) {
    ASSERT_EQ(caseCount<Enumeration>(), expectedCount);
    for (std::size_t index = 0; index < expectedCount; ++index) {
        const auto value = static_cast<Enumeration>(index);
        const std::string_view text = toRaw(value);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(fromRaw<Enumeration>(text), value) << text;
    }
    // Unknown text yields an empty optional instead of an exception or a default case.
    EXPECT_FALSE(fromRaw<Enumeration>("").has_value());
    EXPECT_FALSE(fromRaw<Enumeration>("Nonexistent").has_value());
}

TEST(DiagnosticVocabulary, EveryCaseHasItsTextAndBack) {
    expectRoundTrip<DiagnosticModule>(10);
    expectRoundTrip<DiagnosticOperation>(55);
    expectRoundTrip<DiagnosticPhase>(18);
    expectRoundTrip<DiagnosticOutcome>(9);
    expectRoundTrip<DiagnosticFailure>(15);
    expectRoundTrip<DiagnosticSource>(11);
    // The trailing underscore exists because delete and export are C++ keywords; it must not leak
    // into the stored text.
    EXPECT_EQ(toRaw(DiagnosticOperation::delete_), "delete");
    EXPECT_EQ(toRaw(DiagnosticOperation::export_), "export");
    EXPECT_EQ(toRaw(DiagnosticOperation::artifactReadback), "artifactReadback");
    EXPECT_EQ(toRaw(DiagnosticPhase::gap), "gap");
    EXPECT_EQ(toRaw(DiagnosticSource::fixture), "fixture");
    // Raw values are case-sensitive.
    EXPECT_FALSE(fromRaw<DiagnosticPhase>("Began").has_value());
}

// No entry point takes text: only the vocabulary and integers reach an event.
TEST(DiagnosticVocabulary, EventsCannotBeMadeFromText) {
    // These checks run at compile time, so a violation stops the build and the test body has
    // nothing left to execute.
    static_assert(!std::is_default_constructible_v<DiagnosticEvent>);
    static_assert(!std::is_constructible_v<DiagnosticModule, std::string>);
    // Default arguments do not apply through a member function pointer, so the two optional
    // integers are spelled out. The text stands where the module belongs.
    static_assert(!std::is_invocable_v<decltype(&ProductDiagnostics::event), ProductDiagnostics&, std::string,
                                       DiagnosticOperation, DiagnosticPhase, DiagnosticOutcome, DiagnosticFailure,
                                       DiagnosticSource, std::optional<std::int64_t>, std::optional<std::int64_t>>);
    SUCCEED();
}

// Refusal is reported as an empty component list, the same result as for absent text, and not by
// throwing. Accepted text has one to six components made of digits alone, each below 10^14, in at
// most 80 bytes.
TEST(DiagnosticVersion, ParsesDottedDecimalTexts) {
    struct Case {
        std::optional<std::string> text;
        std::vector<std::uint64_t> components;
    };
    // Leading zeros count towards the length but not the value, so 77 zeros followed by "1.2" fit
    // and still give 1 and 2. The last text equals ten times 2^64 plus 1; unchecked 64-bit
    // arithmetic would turn it into a plausible 1.
    const std::vector<Case> cases = {
        {"1.2.3", {1, 2, 3}},
        {"26.0", {26, 0}},
        {"007", {7}},
        {"1.2.3.4.5.6", {1, 2, 3, 4, 5, 6}},
        {"99999999999999", {99'999'999'999'999}},
        {std::string(77, '0') + "1.2", {1, 2}}, // exactly 80 bytes
        {std::nullopt, {}},
        {"", {}},
        {"1..2", {}},
        {".1", {}},
        {"1.", {}},
        {"v1", {}},
        {"1.2-beta", {}},
        {"+1", {}},
        {" 1", {}},
        {"1.2.3.4.5.6.7", {}},
        {"100000000000000", {}}, // 10^14
        {std::string(78, '0') + "1.2", {}}, // 81 bytes: the length is checked first
        {"184467440737095516161", {}}, // would wrap a 64-bit integer
    };
    for (const auto& testCase : cases) {
        // The view points into the string held by the table, which outlives the call. An absent
        // text stays distinct from an empty one on the way in.
        const auto text = testCase.text ? std::optional<std::string_view>(*testCase.text) : std::nullopt;
        EXPECT_EQ(DiagnosticVersion::parse(text).components, testCase.components)
            << (testCase.text ? *testCase.text : "(absent)");
    }
}

TEST(DiagnosticEnvironment, ValidityChecksEveryVersion) {
    DiagnosticEnvironment environment = testing::validEnvironment();
    EXPECT_TRUE(environment.valid());
    // An empty version is valid, so an environment whose version text was missing or refused can
    // still be used.
    environment.cliVersion = {};
    EXPECT_TRUE(environment.valid());
    // Seven components are one more than allowed. The next assignment tests the other bound: the
    // limit is exclusive, so a component equal to it is already too large.
    environment.appVersion.components = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_FALSE(environment.valid());
    environment.appVersion.components = {DiagnosticVersion::kComponentLimit};
    EXPECT_FALSE(environment.valid());
}

TEST(DiagnosticEnvironment, JsonHoldsAllSixKeysAndRoundTrips) {
    const DiagnosticEnvironment environment = testing::validEnvironment();
    const auto bytes = encodeDiagnosticRecord(toJson(environment));
    // The comparison covers every byte, which fixes the alphabetical key order and the lack of
    // whitespace. Versions that are not set appear as empty arrays and are not left out.
    EXPECT_EQ(platform::toString(bytes),
              R"({"appBuild":{"components":[42]},"appVersion":{"components":[1,2,3]},"channel":"fixture",)"
              R"("cliVersion":{"components":[]},"hostVersion":{"components":[]},)"
              R"("operatingSystem":{"components":[6,1,0]}})");
    const auto document = parseDiagnosticRecord(bytes);
    EXPECT_EQ(decodeDiagnosticEnvironment(platform::JsonValueReader(document)), environment);

    // Works on a copy so that the intact document can serve the next check. A missing key is an
    // error although an empty cliVersion is valid: absence in the JSON and an empty list are
    // different things.
    auto missing = document;
    missing.erase("cliVersion");
    EXPECT_THROW(decodeDiagnosticEnvironment(platform::JsonValueReader(missing)), platform::JsonReadError);
    // Decoding checks no range: seven components decode, and make the environment invalid.
    auto long_ = document;
    long_["appVersion"]["components"] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_FALSE(decodeDiagnosticEnvironment(platform::JsonValueReader(long_)).valid());
}

TEST(DiagnosticEvent, OptionalKeysAreLeftOutAndDecodeAsAbsent) {
    const std::string text = R"({"failure":"none","module":"panel","operation":"navigation","outcome":"succeeded",)"
                             R"("phase":"applying","sequence":3,"source":"user","utcMilliseconds":1700000000000})";
    const auto event = testing::decodeEvent(text);
    EXPECT_FALSE(event.elapsedMilliseconds());
    EXPECT_FALSE(event.activity());
    EXPECT_FALSE(event.count());
    EXPECT_FALSE(event.httpStatus());
    // Encoding gives back the identical text, so the four absent values are omitted and not
    // written as null.
    EXPECT_EQ(platform::toString(encodeDiagnosticRecord(toJson(event))), text);
}

TEST(DiagnosticEvent, DecodingRefusesUnknownCasesButChecksNoRange) {
    // All other fields are acceptable, which leaves the unknown phase "landed" as the cause of the
    // exception.
    EXPECT_THROW(testing::decodeEvent(R"({"failure":"none","module":"panel","operation":"navigation",)"
                                      R"("outcome":"succeeded","phase":"landed","sequence":3,"source":"user",)"
                                      R"("utcMilliseconds":1})"),
                 platform::JsonReadError);
    // 42 is no HTTP status, yet it decodes unchanged. Code that takes decoded events must not
    // assume that their numbers are in range.
    const auto event = testing::decodeEvent(R"({"failure":"none","httpStatus":42,"module":"panel",)"
                                            R"("operation":"navigation","outcome":"succeeded","phase":"applying",)"
                                            R"("sequence":3,"source":"user","utcMilliseconds":1})");
    EXPECT_EQ(event.httpStatus(), 42);
}

TEST(DiagnosticStatus, GapsIgnoreRetentionAndProgressCounters) {
    DiagnosticStatus status;
    EXPECT_FALSE(status.hasGaps());
    // Equal accepted and persisted counts mean normal progress, and expired segments are the
    // result of retention. Even a recorded last failure does not count as a gap by itself.
    status.accepted = 10;
    status.persisted = 10;
    status.expiredSegments = 4;
    status.enabled = true;
    status.lastFailure = DiagnosticFailure::storage;
    EXPECT_FALSE(status.hasGaps());
    // Each gap cause is set on a fresh status, so one flag or counter alone must be enough to
    // report a gap.
    DiagnosticStatus moved;
    moved.clockMovedBack = true;
    EXPECT_TRUE(moved.hasGaps());
    DiagnosticStatus pending;
    pending.pendingCapacityRetirements = 1;
    EXPECT_TRUE(pending.hasGaps());
    // The plain sum would pass the maximum by 4; the counter stops at the maximum instead.
    EXPECT_EQ(saturatingAdd(kDiagnosticCounterMaximum - 1, 5), kDiagnosticCounterMaximum);
}

TEST(ProductDiagnosticsFailure, ClassifiesErrors) {
    using Storage = DiagnosticStorageError::Case;
    using Switch = DesktopSwitchError::Case;
    // Taking the error as auto keeps its exact type, which make_exception_ptr needs; a parameter
    // of a base type would slice the object and lose the case being classified.
    const auto classify = [](auto error) { return ProductDiagnostics::failure(std::make_exception_ptr(error)); };
    EXPECT_EQ(classify(DiagnosticStorageError(Storage::busy)), DiagnosticFailure::busy);
    EXPECT_EQ(classify(DesktopSwitchError(Switch::busy)), DiagnosticFailure::busy);
    EXPECT_EQ(classify(DiagnosticStorageError(Storage::capacity)), DiagnosticFailure::capacity);
    // Different error types name the same condition differently, unsafe and unsafePath, and both
    // must end in one failure class.
    EXPECT_EQ(classify(DiagnosticStorageError(Storage::unsafe)), DiagnosticFailure::unsafeStorage);
    EXPECT_EQ(classify(DesktopSwitchError(Switch::unsafePath)), DiagnosticFailure::unsafeStorage);
    EXPECT_EQ(classify(DesktopSwitchError(Switch::storage)), DiagnosticFailure::storage);
    using Folder = platform::PrivateDirectoryError::Case;
    EXPECT_EQ(classify(platform::PrivateDirectoryError(Folder::busy)), DiagnosticFailure::busy);
    EXPECT_EQ(classify(platform::PrivateDirectoryError(Folder::unsafePath)), DiagnosticFailure::unsafeStorage);
    // A conflict has no class of its own and falls back to storage.
    EXPECT_EQ(classify(platform::PrivateDirectoryError(Folder::conflict)), DiagnosticFailure::storage);
    EXPECT_EQ(classify(DiagnosticCancellationError()), DiagnosticFailure::cancelled);
    // The storage error's own timedOut and cancelled cases count as storage failures. The class
    // cancelled comes from DiagnosticCancellationError above, so the two kinds of cancellation
    // must not be merged.
    EXPECT_EQ(classify(DiagnosticStorageError(Storage::timedOut)), DiagnosticFailure::storage);
    EXPECT_EQ(classify(DiagnosticStorageError(Storage::cancelled)), DiagnosticFailure::storage);
    // An exception from outside the known types also maps to storage, so classification still
    // gives an answer.
    EXPECT_EQ(classify(std::runtime_error("other")), DiagnosticFailure::storage);
}

} // namespace
} // namespace tessory::storage
