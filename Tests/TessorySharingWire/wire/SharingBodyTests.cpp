/*
 * Checks how a request body becomes a typed record: the byte limit, the scan for duplicates, depth
 * and value count, and then the record's own decodeJson. Two small record types feed these tests,
 * one strict about its keys and one that ignores its value, so a refusal can be pinned on the
 * record or on the steps around it. The refused helper turns a decode into a yes or no and also
 * checks that the error is invalidData. The last tests call sharingKeys directly and compare the
 * service error cases with their texts.
 */
#include "TessorySharingWire/wire/SharingBody.hpp"

#include "TessorySharingWire/errors/SharingServiceError.hpp"

#include "TessoryPlatform/json/JsonDecoding.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessory::sharing {
namespace {

using tessory::testing::errorOf;

// A record of the strict form: exactly the keys it lists, each a text.
struct NamedRecord {
    std::string name;
    std::optional<std::string> note;

    // The key check runs first, so an unlisted member is refused before a field is read. A missing
    // name fails in required, while a note that is absent or null leaves nullopt.
    static NamedRecord decodeJson(const platform::JsonValueReader& value) {
        sharingKeys(value, {"name", "note"});
        auto object = value.object();
        NamedRecord record{object.required("name").readString(), std::nullopt};
        if (auto note = object.optional("note")) record.note = note->readString();
        return record;
    }
};

// Any value at all, to reach the scan's own limits.
struct AnyValue {
    // Ignoring the reader means a refusal seen with this type cannot come from the record, only
    // from what decodeBody does around it.
    static AnyValue decodeJson(const platform::JsonValueReader&) { return {}; }
};

// False means the body decoded without a SharingError. A SharingError of another case still
// returns true but fails the expectation inside, and the message shows at most 80 bytes so that
// huge bodies don't flood the log.
template <class Record>
bool refused(std::string_view body, std::size_t limit = SharingWire::kMaximumBodyBytes) {
    const auto error = errorOf<SharingError>(
        [&] { (void)SharingWire::decodeBody<Record>(platform::asBytes(body), limit); });
    if (error) {
        EXPECT_EQ(error->errorCase(), SharingErrorCase::invalidData) << body.substr(0, 80);
    }
    return error.has_value();
}

// The outermost array sits at depth 0, so a count of n puts the innermost at depth n - 1.
std::string nestedArrays(std::size_t count) { return std::string(count, '[') + std::string(count, ']'); }

// The comma goes before each number except the first, which keeps the text valid JSON: 3 gives
// [1,1,1], and 0 gives []. The array is itself a value, so a count of n makes n + 1 values.
std::string arrayOfNumbers(std::size_t count) {
    std::string text = "[";
    for (std::size_t index = 0; index < count; ++index) text += index == 0 ? "1" : ",1";
    return text + "]";
}

TEST(SharingBodyTests, DecodesARecordFromOneStrictValue) {
    EXPECT_EQ(SharingWire::decodeBody<NamedRecord>(platform::asBytes(R"({"name":"a"})"), 64).name, "a");
    // White space around the one value is allowed, unlike a second value or a comma after it.
    EXPECT_EQ(SharingWire::decodeBody<NamedRecord>(platform::asBytes(" {\"name\":\"a\"} \t\r\n"), 64).name, "a");
    EXPECT_EQ(SharingWire::decodeBody<NamedRecord>(platform::asBytes(R"({"name":"a","note":null})"), 64).note,
              std::nullopt);
}

TEST(SharingBodyTests, EveryFailureIsInvalidData) {
    // Null is refused for the required name, though it passes for the optional note. The last
    // entry is two adjacent literals joined by the compiler, which makes a complete record
    // followed by a stray x.
    const std::vector<std::string> bodies = {
        "",
        " \n ",
        R"({"name":"a"} {"name":"b"})",
        R"({"name":"a"},)",
        R"({"name":"a","name":"b"})",
        R"({"name":"a","n\u0061me":"b"})", // the same name, escaped
        R"({"name":"a","extra":"b"})",
        R"({"name":1})",
        R"({"name":null})",
        R"({"note":"a"})",
        R"(["name"])",
        R"({"name":"a",})",
        R"({"name":"\ud800"})",
        "{\"name\":\"\x01\"}",
        "{\"name\":\"\xff\"}",
        R"({"name":tru})",
        R"({"name":"a"})"
        "x",
    };
    for (const auto& body : bodies) EXPECT_TRUE(refused<NamedRecord>(body)) << body;
    // A duplicate key deep inside a value the record never reads.
    EXPECT_TRUE(refused<AnyValue>(R"({"a":[{"b":{"c":1,"c":2}}]})"));
    EXPECT_TRUE(refused<AnyValue>("[1,]"));
    EXPECT_TRUE(refused<AnyValue>(R"({"a":1,})"));
    // A bare token passes the scan; the decoder refuses it afterwards.
    EXPECT_TRUE(refused<AnyValue>("[tru]"));
}

TEST(SharingBodyTests, LimitsAreJudgedBeforeTheBody) {
    const std::string body = R"({"name":"a"})";
    // Limits of zero and above the maximum are themselves refused, even though this body is valid
    // and small.
    EXPECT_TRUE(refused<NamedRecord>(body, 0));
    EXPECT_TRUE(refused<NamedRecord>(body, SharingWire::kMaximumBodyBytes + 1));
    // The body has 12 bytes, so 11 refuses it and 12 accepts it: the limit is inclusive.
    EXPECT_TRUE(refused<NamedRecord>(body, body.size() - 1));
    EXPECT_FALSE(refused<NamedRecord>(body, body.size()));
    // The 11 bytes taken off are the 9 before the text and the 2 that close it, so the whole body
    // lands exactly on the maximum.
    std::string largest = R"({"name":")" + std::string(SharingWire::kMaximumBodyBytes - 11, 'x') + "\"}";
    ASSERT_EQ(largest.size(), SharingWire::kMaximumBodyBytes);
    EXPECT_FALSE(refused<NamedRecord>(largest));
    // A trailing space is legal JSON, so the size alone causes this refusal.
    EXPECT_TRUE(refused<NamedRecord>(largest + " "));
}

TEST(SharingBodyTests, DepthAndValueCountsStopAtTheirLimits) {
    EXPECT_FALSE(refused<AnyValue>(nestedArrays(25))); // the innermost at depth 24
    EXPECT_TRUE(refused<AnyValue>(nestedArrays(26)));
    EXPECT_FALSE(refused<AnyValue>(arrayOfNumbers(19'999))); // 20000 values with the array
    EXPECT_TRUE(refused<AnyValue>(arrayOfNumbers(20'000)));
    // Member names do not count.
    std::string members = "{";
    // Names come from the index because a repeated one would be refused as a duplicate. The 19,999
    // zeros and the object make 20,000 values; counting names as well would give 39,999 and fail.
    for (int index = 0; index < 19'999; ++index) members += (index ? ",\"" : "\"") + std::to_string(index) + "\":0";
    EXPECT_FALSE(refused<AnyValue>(members + "}"));
}

TEST(SharingBodyTests, SharingKeysRefusesAnUnlistedMemberAndLeavesNonObjectsToTheReader) {
    const auto document = nlohmann::json::parse(R"({"a":1,"b":2})");
    // The list says what may appear, not what must: "c" is listed but missing, and that is
    // accepted.
    EXPECT_NO_THROW(sharingKeys(platform::JsonValueReader(document), {"a", "b", "c"}));
    EXPECT_EQ(errorOf<SharingError>([&] { sharingKeys(platform::JsonValueReader(document), {"a"}); })->errorCase(),
              SharingErrorCase::invalidData);
    const auto array = nlohmann::json::parse("[1]");
    // An array raises the reader's own error here, while the same mistake inside decodeBody is
    // expected to surface as a SharingError with invalidData.
    EXPECT_TRUE(errorOf<platform::JsonReadError>([&] { sharingKeys(platform::JsonValueReader(array), {"a"}); }));
}

TEST(SharingBodyTests, ServiceCausesAreTheirNames) {
    const std::vector<std::string_view> names = {"invalidInput", "contractMismatch", "proofRefused",
                                                 "notFound",     "conflict",         "bodyTooLarge",
                                                 "rateLimited",  "unavailable",      "unknownCommit"};
    const auto cases = platform::allCases<SharingServiceErrorCase>();
    // This must stop the test on a mismatch, because the loop indexes both lists by position. The
    // order of the cases therefore matters as well as their texts.
    ASSERT_EQ(cases.size(), names.size());
    for (std::size_t index = 0; index < names.size(); ++index) {
        EXPECT_EQ(platform::toRaw(cases[index]), names[index]);
        EXPECT_EQ(platform::fromRaw<SharingServiceErrorCase>(names[index]), cases[index]);
    }
    // The lookup is case-sensitive and answers an unknown text with nullopt.
    EXPECT_EQ(platform::fromRaw<SharingServiceErrorCase>("NotFound"), std::nullopt);
    EXPECT_STREQ(SharingServiceError(SharingServiceErrorCase::bodyTooLarge).what(), "bodyTooLarge");
}

} // namespace
} // namespace tessory::sharing
