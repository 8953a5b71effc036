/*
 * Checks the readers that turn a parsed JSON document into typed values and report where a read
 * failed. The tests parse text with parseStrictJson, wrap the result in JsonValueReader and step
 * down through objects and arrays, and each step adds to the path that a JsonReadError carries. An
 * object reader remembers the keys it was asked for, so refuseUnknownKeys belongs after the last
 * read. The failure helper turns a thrown error into a value, so that tests can compare its
 * category and path.
 */
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tessory::platform {
namespace {

using nlohmann::json;
using Category = JsonReadErrorCategory;

// The sample record: email and revision must be present, while plan may be missing or null.
struct Account {
    std::string email;
    std::optional<std::string> plan;
    std::uint64_t revision = 0;
};

// Reads the members in a fixed order, so a record with several faults reports the first one in
// that order. With {"revision":1} the read stops at the missing email.
Account readAccount(JsonValueReader value) {
    auto object = value.object();
    Account account;
    account.email = object.required("email").readString();
    // A null plan gives nothing here, like a missing one, but false is a present value, so it
    // reaches readString and fails as a type mismatch.
    if (const auto plan = object.optional("plan")) {
        account.plan = plan->readString();
    }
    account.revision = object.required("revision").readUInt64();
    // This must follow the reads above: a key becomes known by being asked for, so an earlier call
    // would refuse revision itself.
    object.refuseUnknownKeys();
    return account;
}

// Reads the whole document. The check for unknown keys at the root runs after the elements, so a
// fault inside an account is reported before a stray key beside accounts.
std::vector<Account> readAccounts(const std::string& text) {
    const auto document = parseStrictJson(text);
    auto root = JsonValueReader(document).object();
    std::vector<Account> accounts;
    // Each element reader carries its index in its path, which is how a fault in the second
    // account becomes accounts[1].email.
    root.required("accounts").array().forEach([&](JsonValueReader element) {
        accounts.push_back(readAccount(element));
    });
    root.refuseUnknownKeys();
    return accounts;
}

// Runs body and returns a copy of the JsonReadError it throws, or nullopt if it finishes. An
// exception of another type passes through and fails the test.
std::optional<JsonReadError> failure(const std::function<void()>& body) {
    try {
        body();
    } catch (const JsonReadError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(JsonDecodingTests, ReadsARecordAndNamesThePathOfEachFault) {
    // The first account leaves plan out and the second sets it to null, and both are accepted. The
    // first revision is 2^64 - 1, the largest value the field can hold.
    const auto accounts = readAccounts(
        R"({"accounts":[{"email":"a@x","revision":18446744073709551615},{"email":"b@x","plan":null,"revision":1},)"
        R"({"email":"c@x","plan":"pro","revision":2}]})");
    ASSERT_EQ(accounts.size(), 3U);
    EXPECT_EQ(accounts[0].revision, 18446744073709551615ULL);
    EXPECT_FALSE(accounts[1].plan.has_value());
    EXPECT_EQ(accounts[2].plan, "pro");

    // An empty path stands for the top level, as in the case where the document is an array.
    struct Case {
        std::string text;
        Category category;
        std::string path;
    };
    // A whole number that does not fit, such as -1 or 2^64 for revision, is outOfRange, while 1.0
    // is a typeMismatch because it is written with a fraction. An unknown key such as extra is
    // named in the path, but one that looks like an address is shown as *.
    const std::vector<Case> cases = {
        {R"({"accounts":[{"email":"a","revision":1},{"revision":1}]})", Category::missingKey, "accounts[1].email"},
        {R"({"accounts":[{"email":"a","revision":1,"extra":0}]})", Category::unknownKey, "accounts[0].extra"},
        {R"({"accounts":[{"email":"a","revision":1,"a@b.example":0}]})", Category::unknownKey, "accounts[0].*"},
        {R"({"accounts":[],"other":1})", Category::unknownKey, "other"},
        {R"({"accounts":[{"email":7,"revision":1}]})", Category::typeMismatch, "accounts[0].email"},
        {R"({"accounts":[{"email":"a","revision":-1}]})", Category::outOfRange, "accounts[0].revision"},
        {R"({"accounts":[{"email":"a","revision":1.0}]})", Category::typeMismatch, "accounts[0].revision"},
        {R"({"accounts":[{"email":"a","revision":true}]})", Category::typeMismatch, "accounts[0].revision"},
        {R"({"accounts":[{"email":"a","revision":18446744073709551616}]})", Category::outOfRange,
         "accounts[0].revision"},
        {R"({"accounts":[{"email":"a","revision":1,"plan":false}]})", Category::typeMismatch, "accounts[0].plan"},
        {R"({"accounts":{}})", Category::typeMismatch, "accounts"},
        {R"([])", Category::typeMismatch, ""},
    };
    for (const auto& testCase : cases) {
        const auto error = failure([&] { (void)readAccounts(testCase.text); });
        ASSERT_TRUE(error.has_value()) << testCase.text;
        EXPECT_EQ(error->errorCase(), testCase.category) << testCase.text;
        EXPECT_EQ(error->path(), testCase.path) << testCase.text;
        // The address-like key from the third case must not show up in the message either, not
        // just be missing from the path.
        EXPECT_EQ(std::string(error->what()).find("a@b"), std::string::npos);
    }
}

// Tries each integer type at its limits and one step beyond them. The numbers passed to values and
// category are positions in the list below, counted from 0.
TEST(JsonDecodingTests, IntegerRangesPerTargetType) {
    const auto document = parseStrictJson(
        R"([2147483647,2147483648,-2147483648,-2147483649,255,256,-1,9223372036854775807,9223372036854775808,)"
        R"(-9223372036854775808,18446744073709551615,1e3,"1",true,null])");
    const JsonArrayReader values = JsonValueReader(document).array();
    // Gives nullopt when the read succeeds, so a value accepted by mistake shows up as a failed
    // comparison.
    auto category = [&](std::size_t index, auto read) -> std::optional<Category> {
        const auto error = failure([&] { (void)read(values[index]); });
        return error ? std::optional(error->errorCase()) : std::nullopt;
    };
    const auto int32 = [](JsonValueReader value) { return value.readInteger<std::int32_t>(); };
    const auto uint8 = [](JsonValueReader value) { return value.readInteger<std::uint8_t>(); };
    const auto int64 = [](JsonValueReader value) { return value.readInt64(); };
    const auto uint64 = [](JsonValueReader value) { return value.readUInt64(); };
    EXPECT_EQ(values[0].readInteger<std::int32_t>(), 2147483647);
    EXPECT_EQ(category(1, int32), Category::outOfRange);
    // Written as a subtraction because 2147483648 does not fit in an int, and the minus sign is
    // applied only after the literal has been given its type.
    EXPECT_EQ(values[2].readInteger<std::int32_t>(), -2147483647 - 1);
    EXPECT_EQ(category(3, int32), Category::outOfRange);
    EXPECT_EQ(values[4].readInteger<std::uint8_t>(), 255);
    EXPECT_EQ(category(5, uint8), Category::outOfRange);
    // Element 6 is -1: an integer with the wrong sign counts as out of range, not as a wrong type.
    EXPECT_EQ(category(6, uint64), Category::outOfRange);
    EXPECT_EQ(category(6, uint8), Category::outOfRange);
    EXPECT_EQ(values[7].readInt64(), 9223372036854775807LL);
    EXPECT_EQ(category(8, int64), Category::outOfRange);
    // Element 8 is 2^63, one too many for the signed read above but well within the unsigned
    // range.
    EXPECT_EQ(values[8].readUInt64(), 9223372036854775808ULL);
    EXPECT_EQ(values[9].readInt64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(category(9, uint64), Category::outOfRange);
    EXPECT_EQ(values[10].readUInt64(), std::numeric_limits<std::uint64_t>::max());
    // These are 1e3, "1", true and null. Even 1e3, which equals 1000, is refused because its
    // exponent form is not an integer, and nothing is converted from text or from a boolean.
    for (std::size_t index : {11, 12, 13, 14}) {
        EXPECT_EQ(category(index, int64), Category::typeMismatch) << index;
    }
}

// A double holds every integer up to 2^53 = 9007199254740992. The next one, 9007199254740993,
// would round to a neighbour, so the read refuses it and does not return a changed value. The same
// limit applies below zero.
TEST(JsonDecodingTests, DoublesAcceptOnlyExactIntegers) {
    const auto document = parseStrictJson(R"([1.5,7,9007199254740992,9007199254740993,-9007199254740993,true])");
    const auto values = JsonValueReader(document).array();
    EXPECT_EQ(values[0].readDouble(), 1.5);
    EXPECT_EQ(values[1].readDouble(), 7.0);
    EXPECT_EQ(values[2].readDouble(), 9007199254740992.0);
    EXPECT_EQ(failure([&] { (void)values[3].readDouble(); })->errorCase(), Category::outOfRange);
    EXPECT_EQ(failure([&] { (void)values[4].readDouble(); })->errorCase(), Category::outOfRange);
    EXPECT_EQ(failure([&] { (void)values[5].readDouble(); })->errorCase(), Category::typeMismatch);
}

// Sends each sample from a double to canonical text, through the strict parser and back to a
// double, then writes it again. Both the bits and the text must come back unchanged.
TEST(JsonDecodingTests, SwiftDatesRoundTripBitForBit) {
    // The fixed seed makes a failing sample come up again on the next run.
    std::mt19937_64 generator(7);
    // Four billion seconds reach nearly 127 years to either side of the reference date.
    std::uniform_real_distribution<double> seconds(-4e9, 4e9);
    // Picked by hand for the edges: both zeros, a tiny fraction, the largest finite double and the
    // smallest one above zero.
    std::vector<double> samples = {0.0,   -0.0, 722592000.0, 722592000.123456, 1e-9, -0.5, 1.7976931348623157e308,
                                   5e-324};
    for (int index = 0; index < 5000; ++index) {
        samples.push_back(seconds(generator));
    }
    for (const double sample : samples) {
        const json record = {{"date", swiftDateJson(SwiftDate{sample})}};
        const auto bytes = canonicalJson(record);
        const auto document = parseStrictJson(bytes);
        const double read =
            JsonValueReader(document).object().required("date").readSwiftDate().secondsSinceReferenceDate;
        // Compares bits because == treats -0.0 and 0.0 as equal and would let a lost sign pass.
        ASSERT_EQ(std::memcmp(&read, &sample, sizeof sample), 0) << bytes;
        EXPECT_EQ(canonicalJson(json{{"date", swiftDateJson(SwiftDate{read})}}), bytes);
    }
}

TEST(JsonDecodingTests, TypedValues) {
    const auto document = parseStrictJson(
        R"({"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","data":"AQID","ms":1714566615250,"fraction":1714566615250.5,)"
        R"("at":"2024-05-01T12:30:15Z","badData":"AQI","badId":"6ba7b810","state":{"failed":{"_0":404}},)"
        R"("idle":{"idle":{}},"twoCases":{"a":{},"b":{}},"notPayload":{"a":1}})");
    // One reader serves the whole test, and the same key may be asked for again, as id is just
    // below.
    auto object = JsonValueReader(document).object();
    using namespace std::chrono;
    EXPECT_EQ(object.required("id").readUuid().uuidString(), "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    // The same lower-case text that readUuid accepts is refused here, so the canonical read also
    // judges the spelling and not only the value.
    EXPECT_EQ(failure([&] { (void)object.required("id").readCanonicalUuid(); })->errorCase(), Category::invalidValue);
    EXPECT_EQ(object.required("data").readData(), (Bytes{1, 2, 3}));
    EXPECT_EQ(object.required("ms").readMillisecondsSince1970(), SystemTime(milliseconds(1714566615250)));
    // The half millisecond is kept as 500 microseconds and is not rounded away.
    EXPECT_EQ(object.required("fraction").readMillisecondsSince1970(),
              SystemTime(milliseconds(1714566615250) + microseconds(500)));
    EXPECT_EQ(object.required("at").readIso8601(), SystemTime(seconds(1714566615)));
    // AQI is three characters long and lacks the padding that Base64 needs to fill a group of
    // four.
    EXPECT_EQ(failure([&] { (void)object.required("badData").readData(); })->errorCase(), Category::invalidValue);
    EXPECT_EQ(failure([&] { (void)object.required("badId").readUuid(); })->path(), "badId");

    // An enumeration case is an object with a single key, the case name, whose value is an object
    // of its associated values. The payload reader's path therefore ends in the case name.
    auto [caseName, payload] = object.required("state").swiftEnumCase();
    EXPECT_EQ(caseName, "failed");
    EXPECT_EQ(payload.required("_0").readInt64(), 404);
    EXPECT_EQ(payload.path(), "state.failed");
    EXPECT_EQ(object.required("idle").swiftEnumCase().second.size(), 0U);
    // Two keys leave no single case to choose, so the value is invalid. A single key whose value
    // is not an object, as in notPayload below, is a type mismatch reported at that inner key.
    EXPECT_EQ(failure([&] { (void)object.required("twoCases").swiftEnumCase(); })->errorCase(), Category::invalidValue);
    const auto notPayload = failure([&] { (void)object.required("notPayload").swiftEnumCase(); });
    EXPECT_EQ(notPayload->errorCase(), Category::typeMismatch);
    EXPECT_EQ(notPayload->path(), "notPayload.a");
}

TEST(JsonDecodingTests, OptionalFindAndDictionaries) {
    const auto document = parseStrictJson(R"({"absent":null,"map":{"user@example.com":{"n":1},"plain":{"n":"x"}}})");
    auto object = JsonValueReader(document).object();
    // optional treats null as absent, while find returns a reader for the null and gives nothing
    // only when the key is missing.
    EXPECT_FALSE(object.optional("absent").has_value());
    ASSERT_TRUE(object.find("absent").has_value());
    EXPECT_TRUE(object.find("absent")->isNull());
    EXPECT_FALSE(object.find("missing").has_value());
    // Keys named through optional or find count as known.
    EXPECT_EQ(failure([&] { object.refuseUnknownKeys(); })->path(), "map");

    std::vector<std::string> keys;
    // The member plain comes first and its n is text, so readInt64 throws and the walk ends before
    // the second key is recorded.
    const auto error = failure([&] {
        object.required("map").object().forEachMember([&](const std::string& key, JsonValueReader value) {
            keys.push_back(key);
            (void)value.object().required("n").readInt64();
        });
    });
    EXPECT_EQ(keys, (std::vector<std::string>{"plain"})); // byte order: "p" < "u"
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->path(), "map.plain.n");
    // The same call failed on map earlier; it passes now because map has since been asked for.
    object.refuseUnknownKeys();

    // A map key that is account data never reaches an error text.
    const auto hidden = failure([&] {
        // Read as text, n succeeds for plain and fails for the address key, whose value is 1. The
        // path then shows * in place of that key.
        JsonValueReader(document).object().required("map").object().forEachMember(
            [](const std::string&, JsonValueReader value) { (void)value.object().required("n").readString(); });
    });
    EXPECT_EQ(hidden->path(), "map.*.n");
    EXPECT_EQ(std::string(hidden->what()), "JSON: wrong type at map.*.n");
}

} // namespace
} // namespace tessory::platform

namespace tessory::platform {
namespace {

// The fixed description is added to the message after the path. Without one the message ends at
// the path, and an empty path reads as the top level.
TEST(JsonReadErrorTests, ARefusalAsAWholeCarriesItsFixedDescription) {
    const JsonReadError refused(JsonReadErrorCategory::dataCorrupted, "payload.schemaVersion", "Record failed closed");
    EXPECT_EQ(refused.description(), "Record failed closed");
    EXPECT_EQ(refused.path(), "payload.schemaVersion");
    EXPECT_STREQ(refused.what(), "JSON: data corrupted at payload.schemaVersion: Record failed closed");
    // Errors with the same category and path still differ when their descriptions do.
    EXPECT_NE(refused, JsonReadError(JsonReadErrorCategory::dataCorrupted, "payload.schemaVersion", "Other"));
    const JsonReadError plain(JsonReadErrorCategory::missingKey, "");
    EXPECT_EQ(plain.description(), "");
    EXPECT_STREQ(plain.what(), "JSON: missing key at the top level");
}

} // namespace
} // namespace tessory::platform
