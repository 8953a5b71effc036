// Handoff and artefact metadata, heartbeats, recovery actions and the
// parsing vocabulary: the artefact label and digest checks in their order,
// optionals that leave their key out, and raw values taken exactly.

#include "CollaborationCore/reports/CollaborationRecords.hpp"
#include "CollaborationCore/reports/CollaborationTaskCard.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessory::collaboration {
namespace {

using Issues = std::vector<std::string>;
// The half second at the end matters: a date that went through JSON in whole seconds would come
// back 500 ms short, and the round trips below would no longer compare equal.
const auto kAt = platform::fromUnixMilliseconds(1'800'000'000'500);

// The sound starting point that the cases alter: its digest is 64 characters long and its label
// has neither a path character nor a marker. The values are given by position, so they depend on
// the order in which the struct declares its fields.
CollaborationArtifactMetadata artefact() {
    return {"artefact-1", CollaborationArtifactKind::statusBoard, kAt, 120, std::string(64, 'f'), "Board", "none"};
}

// Each case is compared with the whole list of issues, so a missing issue, an extra one and a
// changed order all fail. The lambdas capture nothing, which lets them convert to the plain
// function pointer in the table.
TEST(CollaborationRecordsTests, ArtefactMetadataChecksItsLabelAndDigestInOrder) {
    const struct {
        const char* name;
        void (*change)(CollaborationArtifactMetadata&);
        Issues issues;
    } cases[] = {
        {"sound", [](CollaborationArtifactMetadata&) {}, {}},
        {"all three",
         [](CollaborationArtifactMetadata& a) {
             // This one label fails two checks, by its slash and by the word cookie, and the
             // digest is one character short. The digest's issue is expected between the label's
             // two, so the checks cannot be grouped by field without changing the result.
             a.safeDisplayLabel = "a/cookie";
             a.sha256 = std::string(63, 'a');
         },
         {"unsafe_path_like_label", "invalid_sha256", "unsafe_marker_in_label"}},
        {"64 characters that are not hexadecimal", [](CollaborationArtifactMetadata& a) { a.sha256 = std::string(64, 'z'); }, {}},
        {"upper-case hexadecimal", [](CollaborationArtifactMetadata& a) { a.sha256 = std::string(64, 'A'); }, {}},
        {"a capitalised marker", [](CollaborationArtifactMetadata& a) { a.safeDisplayLabel = "Stderr tail"; },
         {"unsafe_marker_in_label"}},
        {"a tilde", [](CollaborationArtifactMetadata& a) { a.safeDisplayLabel = "~board"; }, {"unsafe_path_like_label"}},
        {"a negative size", [](CollaborationArtifactMetadata& a) { a.size = -5; }, {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // A fresh artefact for each case keeps one case's change from reaching the next.
        auto metadata = artefact();
        each.change(metadata);
        EXPECT_EQ(metadata.validationIssues(), each.issues);
    }
}

TEST(CollaborationRecordsTests, RecordsSurviveTheirJsonAndLeaveAbsentOptionalsOut) {
    EXPECT_EQ(decodeArtifactMetadata(toJson(artefact()).dump()), artefact());
    // The same document decoded on the line above, so the refusal comes from the replaced kind
    // alone: the enumerator's C++ spelling is not accepted as its raw value.
    auto kind = toJson(artefact());
    kind["kind"] = "statusBoard";
    EXPECT_THROW(decodeArtifactMetadata(kind.dump()), CollaborationRecordError);

    const CollaborationHandoffMetadata handoff{"h-1", "manual", kAt, "controller", "Handoff", "redacted"};
    EXPECT_EQ(decodeHandoffMetadata(toJson(handoff).dump()), handoff);

    // 90.5 has an exact binary form, so comparing the number for equality after the round trip is
    // sound.
    CollaborationHeartbeatRecord heartbeat{"item-1", CollaborationTaskStatus::stale, std::nullopt, 90.5};
    EXPECT_FALSE(toJson(heartbeat).contains("heartbeatAt"));
    EXPECT_EQ(decodeHeartbeatRecord(toJson(heartbeat).dump()), heartbeat);
    // A null and a missing key must read alike: toJson leaves an absent beat out, and this
    // document writes the null by hand to cover the other spelling.
    auto nullBeat = toJson(heartbeat);
    nullBeat["heartbeatAt"] = nullptr;
    EXPECT_EQ(decodeHeartbeatRecord(nullBeat.dump()), heartbeat);
    heartbeat.heartbeatAt = kAt;
    EXPECT_EQ(decodeHeartbeatRecord(toJson(heartbeat).dump()), heartbeat);

    CollaborationRecoveryAction action{"item-1", CollaborationRecoveryActionKind::proposeHandoff, "stale_item",
                                       std::nullopt};
    // Three keys stand for the item, the kind and the reason; the handoff adds the fourth once it
    // holds a text. Counting keys also catches a null written for the absent one.
    EXPECT_EQ(toJson(action).size(), 3U);
    action.compactHandoff = "resume from the board";
    EXPECT_EQ(toJson(action).size(), 4U);
    EXPECT_EQ(decodeRecoveryAction(toJson(action).dump()), action);
}

// Texts are equal when they are the same characters however composed; any
// other difference, an absent optional among them, still counts.
TEST(CollaborationRecordsTests, RecordsWithCanonicallyEquivalentTextsAreEqual) {
    // The first spelling ends in the single code point U+00E9, the second in a plain e followed by
    // the combining accent U+0301. In UTF-8 that is five bytes against six, so a comparison of
    // bytes would call them different.
    const std::string composed = "caf\u00e9", decomposed = "cafe\u0301";
    auto label = artefact();
    label.safeDisplayLabel = composed;
    auto same = label;
    same.safeDisplayLabel = decomposed;
    EXPECT_EQ(label, same);
    // Dropping the accent altogether must still count as a difference, so equality may not work by
    // stripping combining marks.
    same.safeDisplayLabel = "cafe";
    EXPECT_NE(label, same);

    const CollaborationRecoveryAction action{"item", CollaborationRecoveryActionKind::proposeHandoff, "stale_item",
                                             composed};
    auto handedOff = action;
    handedOff.compactHandoff = decomposed;
    EXPECT_EQ(action, handedOff);
    // An absent handoff is not equal to one that holds a text, so the comparison has to look at
    // presence before it compares characters.
    handedOff.compactHandoff.reset();
    EXPECT_NE(action, handedOff);

    // The same word stands in the title, in a boundary and in the expected report, so the
    // comparison below covers single texts and the elements of a list together.
    const CollaborationTaskCard card{"task", "batch", "controller", composed, true, {composed}, {"stop"}, composed};
    auto recomposed = card;
    recomposed.title = decomposed;
    recomposed.boundaries = {decomposed};
    recomposed.expectedReport = decomposed;
    EXPECT_EQ(card, recomposed);
    // Two equivalent boundaries against one: the lists now differ in length though their texts are
    // all equal.
    recomposed.boundaries.push_back(decomposed);
    EXPECT_NE(card, recomposed);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ((CollaborationReceiptState{composed, CollaborationTerminalTaskState::completed,
                                         CollaborationShortReportDeliveryState::sent}),
              (CollaborationReceiptState{decomposed, CollaborationTerminalTaskState::completed,
                                         CollaborationShortReportDeliveryState::sent}));
}

// The size and both ends of the list of formats are pinned, so adding a format or moving the first
// or last one fails here.
TEST(CollaborationRecordsTests, ParsingVocabularyKeepsItsOrderAndRawValues) {
    const auto formats = platform::allCases<CollaborationParserFormat>();
    ASSERT_EQ(formats.size(), 7U);
    EXPECT_EQ(formats.front(), CollaborationParserFormat::labeledShortReport);
    EXPECT_EQ(formats.back(), CollaborationParserFormat::handoffArtifactMetadataJSON);

    // With no format the document holds the kind and the message, two keys. Below, the message is
    // emptied and the format set, and three keys are expected: an empty message is still written,
    // unlike an absent format.
    CollaborationParserOutcome outcome{CollaborationParserOutcomeKind::malformed, std::nullopt, "x"};
    EXPECT_EQ(toJson(outcome).size(), 2U);
    outcome.format = CollaborationParserFormat::statusBoardJSON;
    outcome.message.clear();
    const auto encoded = toJson(outcome);
    EXPECT_EQ(encoded.size(), 3U);
    EXPECT_EQ(encoded["kind"], "malformed");
    EXPECT_EQ(encoded["format"], "status_board_json");
    EXPECT_EQ(decodeParserOutcome(encoded.dump()), outcome);
    // Each text goes to the key it nearly fits: the enumerator's spelling to the format, the
    // capitalised word to the kind. The conversion to std::string makes the comparison one of
    // characters and not of pointers.
    for (const char* raw : {"statusBoardJSON", "Supported"}) {
        auto document = encoded;
        document[std::string(raw) == "Supported" ? "kind" : "format"] = raw;
        EXPECT_THROW(decodeParserOutcome(document.dump()), CollaborationRecordError) << raw;
    }

    // The issues are an ordered list, so b, a differs from a, b, and the order has to survive the
    // JSON. An empty list must come back as an empty list too.
    const CollaborationValidationFailure failure{{"b", "a"}};
    EXPECT_NE(failure, (CollaborationValidationFailure{{"a", "b"}}));
    EXPECT_EQ(decodeValidationFailure(toJson(failure).dump()), failure);
    EXPECT_EQ(decodeValidationFailure(toJson(CollaborationValidationFailure{}).dump()), CollaborationValidationFailure{});
}

} // namespace
} // namespace tessory::collaboration
