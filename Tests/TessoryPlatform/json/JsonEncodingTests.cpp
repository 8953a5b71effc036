/*
 * Checks the helpers that turn optionals, enumerations, UUIDs, binary data and dates into JSON
 * values, and the conversion of an insertion-ordered tree into a byte-ordered one. Most results
 * are passed through canonicalJson and compared as text, so the expected strings show sorted keys
 * and, by default, escaped slashes.
 */
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tessory::platform {
namespace {

using nlohmann::json;

// An empty optional leaves its key out unless writeNull is given. The overload that takes uuidJson
// uses it to convert a present value.
TEST(JsonEncodingTests, AbsentOptionalsAreOmittedOrNull) {
    json object = json::object();
    setOptional(object, "present", std::optional<int>(1));
    setOptional(object, "omitted", std::optional<int>());
    setOptional(object, "nulled", std::optional<std::string>(), AbsentOptional::writeNull);
    const auto uuid = *Uuid::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    setOptional(object, "id", std::optional<Uuid>(uuid), uuidJson);
    setOptional(object, "noId", std::optional<Uuid>(), uuidJson, AbsentOptional::writeNull);
    EXPECT_EQ(canonicalJson(object),
              R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","noId":null,"nulled":null,"present":1})");
    // There is no key to leave out here, so an empty optional has to become null.
    EXPECT_EQ(canonicalJson(optionalJson(std::optional<int>())), "null");
    EXPECT_EQ(canonicalJson(optionalJson(std::optional<int>(3))), "3");
}

TEST(JsonEncodingTests, ByteOrderedTreeKeepsEveryValueAndKindOfNumber) {
    // Built in insertion order, keys out of byte order at every depth.
    const auto insertionOrdered = [] {
        nlohmann::ordered_json value = nlohmann::ordered_json::object();
        // The string is long enough to need its own allocation, and its size is checked again
        // after the conversion.
        value["z"] = std::string(2000, 't');
        // The signed -7 and the unsigned 7 are stored as different kinds of number, and both kinds
        // must survive.
        value["B"] = -7;
        value["a"] = 7u;
        value["m"] = -0.0;
        value["d"] = 0.1;
        value["n"] = nullptr;
        value["t"] = true;
        value["list"] = nlohmann::ordered_json::array({"x/y", 1, nlohmann::ordered_json::object({{"y", 1}, {"x", 2}})});
        value["nested"] = nlohmann::ordered_json::object({{"q", nlohmann::ordered_json::array()}, {"p", "\xc3\xa9"}});
        value["empty"] = nlohmann::ordered_json::object();
        return value;
    };
    const auto source = insertionOrdered();
    // A second call supplies a temporary to convert, so source stays whole for the comparison.
    const auto moved = byteOrderedJson(insertionOrdered());
    EXPECT_EQ(moved, json(source));
    EXPECT_EQ(canonicalJson(moved), canonicalJson(source));
    // The comparison with json(source) goes by value across kinds of number, so a changed kind
    // would pass there and has to be checked directly.
    EXPECT_EQ(moved.at("B").type(), json::value_t::number_integer);
    EXPECT_EQ(moved.at("a").type(), json::value_t::number_unsigned);
    EXPECT_EQ(moved.at("m").type(), json::value_t::number_float);
    // Zero and minus zero compare equal as numbers, so only the text shows that the sign was kept.
    EXPECT_EQ(canonicalJson(moved.at("m")), "-0");
    EXPECT_EQ(moved.at("z").get_ref<const std::string&>().size(), 2000u);
    // Scalars and arrays at the top pass too.
    for (const auto& value : {nlohmann::ordered_json("text"), nlohmann::ordered_json(nullptr),
                              nlohmann::ordered_json::array({2, 1}), nlohmann::ordered_json(1.5)}) {
        EXPECT_EQ(canonicalJson(byteOrderedJson(nlohmann::ordered_json(value))), canonicalJson(value));
    }
}

TEST(JsonEncodingTests, SwiftEnumerationsUseTheSynthesizedForm) {
    EXPECT_EQ(canonicalJson(swiftEnumCase("idle")), R"({"idle":{}})");
    // Values without labels are keyed by position, _0 and then _1, while labelled ones keep their
    // own names.
    EXPECT_EQ(canonicalJson(swiftEnumCase("failed", {404, "not/found"})), R"({"failed":{"_0":404,"_1":"not\/found"}})");
    EXPECT_EQ(canonicalJson(swiftEnumCaseLabeled("moved", {{"to", "b"}, {"from", "a"}})),
              R"({"moved":{"from":"a","to":"b"}})");
    // Eleven values: "_10" sorts before "_2" in byte order, as Foundation's sorted keys do.
    const auto many = swiftEnumCase("many", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(canonicalJson(many),
              R"({"many":{"_0":0,"_1":1,"_10":10,"_2":2,"_3":3,"_4":4,"_5":5,"_6":6,"_7":7,"_8":8,"_9":9}})");
}

TEST(JsonEncodingTests, UuidsAndData) {
    const auto uuid = *Uuid::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    EXPECT_EQ(canonicalJson(uuidJson(uuid)), R"("6BA7B810-9DAD-11D1-80B4-00C04FD430C8")");
    EXPECT_EQ(canonicalJson(lowercaseUuidJson(uuid)), R"("6ba7b810-9dad-11d1-80b4-00c04fd430c8")");
    // Base64's "/" is escaped like any other "/" in a string.
    EXPECT_EQ(canonicalJson(dataJson(Bytes{0xff, 0xff, 0xfe, 0x61})), R"("\/\/\/+YQ==")");
    EXPECT_EQ(canonicalJson(dataJson(Bytes{0xff, 0xff, 0xfe, 0x61}), {.escapeSlashes = false}), R"("///+YQ==")");
    EXPECT_EQ(canonicalJson(dataJson(Bytes{})), R"("")");
}

TEST(JsonEncodingTests, DateForms) {
    using namespace std::chrono;
    // This is 1714566615.2505 seconds after 1970. The Swift form counts from 978307200 seconds
    // later, which gives 736259415.2505.
    const SystemTime instant = sys_days(2024y / May / 1) + 12h + 30min + 15s + 250ms + 500us;
    const auto swiftDate = SwiftDate::fromSystemTime(instant);
    EXPECT_EQ(canonicalJson(swiftDateJson(swiftDate)), "736259415.2505");
    EXPECT_EQ(canonicalJson(swiftDateJson(SwiftDate{})), "0");
    EXPECT_EQ(canonicalJson(swiftDateJson(SwiftDate::fromUnixSeconds(0))), "-978307200");
    EXPECT_EQ(canonicalJson(millisecondsSince1970Json(instant)), "1714566615250.5");
    // Flooring drops the half millisecond, and the number is then written without a decimal part.
    EXPECT_EQ(canonicalJson(millisecondsSince1970Json(floor<milliseconds>(instant))), "1714566615250");
    EXPECT_EQ(canonicalJson(millisecondsSince1970Json(std::int64_t{-1})), "-1");
    EXPECT_EQ(canonicalJson(iso8601Json(instant, Iso8601Fraction::none)), R"("2024-05-01T12:30:15Z")");
    // The text form has three decimals, so 250.5 ms appears as .250.
    EXPECT_EQ(canonicalJson(iso8601Json(instant, Iso8601Fraction::milliseconds)), R"("2024-05-01T12:30:15.250Z")");
}

} // namespace
} // namespace tessory::platform
