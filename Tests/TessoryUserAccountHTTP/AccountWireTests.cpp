// The strict readers of the service's values.

#include "AccountTestSupport.hpp"

namespace tessory::accounthttp::testing {
namespace {

using Reader = std::function<void(const Json*)>;

// An empty expected value means the reader must accept the value. The reader name has to be a key
// of the map in the test below, since at() throws on an unknown one.
struct WireCase {
    const char* reader;
    Json value;
    std::optional<AccountErrorCase> expected;
};

TEST(AccountWireTest, ValueFormsAreReadExactly) {
    // The readers' results are dropped, as this table only asks whether a value is taken or which
    // error it raises.
    const std::map<std::string, Reader> readers{
        {"uuid", [](const Json* v) { AccountWire::uuid(v); }},
        {"publicID", [](const Json* v) { AccountWire::publicID(v); }},
        {"revision", [](const Json* v) { AccountWire::revision(v); }},
        {"bool", [](const Json* v) { AccountWire::boolean(v); }},
        {"date", [](const Json* v) { AccountWire::date(v); }},
        {"name", [](const Json* v) { AccountWire::name(v); }},
        {"string8", [](const Json* v) { AccountWire::string(v, 8); }},
    };
    // The error for a value of the wrong JSON type or beyond its length limit, and for a malformed
    // revision, boolean or date. A UUID of 37 characters ends here, while one of 36 with a bad
    // character is an invalidIdentifier, so the length is judged before the form.
    const auto unavailable = AccountErrorCase::unavailable;
    // The error for a string of tolerable length that is not a lowercase, hyphenated version 4
    // UUID or not a public id of the expected form.
    const auto identifier = AccountErrorCase::invalidIdentifier;
    // The error for a name that breaks the naming rules: 30 letters pass and 31 do not. A string
    // of 4097 letters fails as unavailable instead, because it exceeds the general string limit
    // first.
    const auto displayName = AccountErrorCase::invalidDisplayName;
    // The string limit counts bytes: seven letters and one two-byte character make nine, over the
    // limit of 8. Revisions are strings of 1 to 15 digits without sign or leading zero, so fifteen
    // nines pass and the next number fails. Dates need exactly three fraction digits and a Z, and
    // 30 February is refused, not carried over into March. The rows ending in a newline catch a
    // pattern whose end anchor would let one slip by.
    const std::vector<WireCase> cases{
        {"string8", "outgoing", std::nullopt},
        {"string8", "outgoin\xc3\xa9", unavailable},
        {"string8", "line\n", std::nullopt},
        {"string8", nullptr, unavailable},
        {"uuid", "0f8fad5b-d9cb-469f-a165-70867728950e", std::nullopt},
        {"uuid", "0F8FAD5B-D9CB-469F-A165-70867728950E", identifier},
        {"uuid", "0f8fad5bd9cb469fa16570867728950e", identifier},
        {"uuid", "0f8fad5b-d9cb-369f-a165-70867728950e", identifier},
        {"uuid", "0f8fad5b-d9cb-469f-a165-70867728950e0", unavailable},
        {"uuid", "0f8fad5b-d9cb-469f-a165-70867728950\n", identifier},
        {"publicID", "qv_0123456789abcdef0123456789abcdef", std::nullopt},
        {"publicID", "qv_0123456789ABCDEF0123456789abcdef", identifier},
        {"publicID", "qv_0123456789abcdef0123456789abcde", identifier},
        {"revision", "1", std::nullopt},
        {"revision", "999999999999999", std::nullopt},
        {"revision", "0", unavailable},
        {"revision", "01", unavailable},
        {"revision", "+1", unavailable},
        {"revision", "1.0", unavailable},
        {"revision", "1000000000000000", unavailable},
        {"revision", 1, unavailable},
        {"revision", "1\n", unavailable},
        {"bool", true, std::nullopt},
        {"bool", 1, unavailable},
        {"bool", "true", unavailable},
        {"date", "2030-01-01T10:00:00.000Z", std::nullopt},
        {"date", "2030-01-01T10:00:00Z", unavailable},
        {"date", "2030-01-01T10:00:00.0000Z", unavailable},
        {"date", "2030-01-01T10:00:00.000+00:00", unavailable},
        {"date", "2030-02-30T10:00:00.000Z", unavailable},
        {"date", "2030-13-01T10:00:00.000Z", unavailable},
        {"date", "2030-01-01T24:00:00.000Z", unavailable},
        {"name", "Ada Lovelace", std::nullopt},
        {"name", std::string(30, 'a'), std::nullopt},
        {"name", std::string(31, 'a'), displayName},
        {"name", " Ada", displayName},
        {"name", "   ", displayName},
        {"name", "Ada\xe2\x80\xae", displayName},
        {"name", "Ada\n", displayName},
        {"name", std::string(4097, 'a'), unavailable},
    };
    for (const auto& testCase : cases) {
        // Both the reader's name and the value are printed, since many rows share a reader.
        EXPECT_EQ(accountErrorOf([&] { readers.at(testCase.reader)(&testCase.value); }), testCase.expected)
            << testCase.reader << " " << testCase.value.dump();
    }
    // A null pointer, unlike the JSON null in the table, points to no value at all; both give the
    // same error.
    EXPECT_EQ(accountErrorOf([] { AccountWire::uuid(nullptr); }), unavailable);
    // Reading and formatting must be inverse down to the millisecond, or a date would change on
    // its way through the client.
    EXPECT_EQ(AccountWire::formatDate(AccountWire::date("2030-01-01T10:00:00.250Z")), "2030-01-01T10:00:00.250Z");
}

TEST(AccountWireTest, ObjectsHaveFixedKeySets) {
    const Json value = {{"a", 1}, {"b", 2}};
    EXPECT_NO_THROW(AccountWire::object(value, {"a", "b"}));
    // A key that is neither required nor optional is refused, so "b" alone makes this fail.
    // Listing it as optional in the next check makes the same object pass.
    EXPECT_EQ(accountErrorOf([&] { AccountWire::object(value, {"a"}); }), AccountErrorCase::unavailable);
    EXPECT_NO_THROW(AccountWire::object(value, {"a"}, {"b"}));
    EXPECT_EQ(accountErrorOf([&] { AccountWire::object(value, {"a", "b", "c"}); }), AccountErrorCase::unavailable);
    // An empty array has no keys to object to, yet it is refused because it is not an object.
    EXPECT_EQ(accountErrorOf([] { AccountWire::object(Json::array(), {}); }), AccountErrorCase::unavailable);
}

TEST(AccountWireTest, RecordsCheckTheirMembersAndTheirOrder) {
    Json profile = {{"userId", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                    {"publicId", "qv_0123456789abcdef0123456789abcdef"},
                    {"displayName", "Ada"},
                    {"email", "ada@example.com"},
                    {"revision", "3"}};
    // The revision arrives as the string "3" and is handed over as a number.
    EXPECT_EQ(AccountWire::profile(profile).revision, 3);
    // An address that is valid but not in its normal lowercase form is blamed on the reply as
    // unavailable. One without an @ gives invalidEmail, so the two checks stay distinguishable.
    profile["email"] = "ada@Example.com";
    EXPECT_EQ(accountErrorOf([&] { AccountWire::profile(profile); }), AccountErrorCase::unavailable);
    profile["email"] = "ada.example.com";
    EXPECT_EQ(accountErrorOf([&] { AccountWire::profile(profile); }), AccountErrorCase::invalidEmail);

    // The expiry lies one millisecond after the creation, the smallest gap the format can express.
    Json request = {{"requestId", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                    {"direction", "incoming"},
                    {"peer", {{"publicId", "qv_0123456789abcdef0123456789abcdef"}, {"displayName", "Grace"}}},
                    {"state", "pending"},
                    {"createdAt", "2030-01-01T10:00:00.000Z"},
                    {"expiresAt", "2030-01-01T10:00:00.001Z"},
                    {"revision", "1"}};
    EXPECT_EQ(AccountWire::friendRequest(request).value.peer.displayName, "Grace");
    // Moving the expiry back by that millisecond makes both times equal, which is refused: a
    // request must expire strictly after it was created. The direction and state words are
    // case-sensitive.
    for (const auto& [key, value] : std::vector<std::pair<std::string, Json>>{
             {"expiresAt", "2030-01-01T10:00:00.000Z"}, {"direction", "Incoming"}, {"state", "Pending"}}) {
        Json changed = request;
        changed[key] = value;
        EXPECT_EQ(accountErrorOf([&] { AccountWire::friendRequest(changed); }), AccountErrorCase::unavailable) << key;
    }
}

} // namespace
} // namespace tessory::accounthttp::testing
