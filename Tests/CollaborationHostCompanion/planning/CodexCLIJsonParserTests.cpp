// The command line documents' parser: the first failing layer decides the
// case, from fixture-shaped documents with one fault each.

#include "CollaborationHostCompanion/planning/CodexCLISnapshots.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::hostcompanion {
namespace {

using Json = officialjson::Json;

// A valid document with the given number of plugins, for tests to spoil in one place. The entries
// all have the same id, which the parser accepts, so the count alone decides the outcome.
Json pluginDocument(int count = 1) {
    Json plugins = Json::array();
    for (int index = 0; index < count; ++index) {
        plugins.push_back({{"id", "tessory.companion"}, {"version", "1.2.3"}, {"status", "Installed"},
                           {"components", {{"skills", true}}}, {"requiresNewSession", true}});
    }
    return {{"schemaVersion", "synthetic-plugin-list.v1"}, {"plugins", plugins}};
}

// A valid document with a single check, whose summary is the part the tests vary.
Json doctorDocument(const std::string& summary = "all good") {
    return {{"schemaVersion", "synthetic-doctor.v1"}, {"status", "OK"},
            {"checks", Json::array({{{"id", "install"}, {"status", "OK"}, {"summary", summary}}})}};
}

// Gives an empty string for a document that parses. The three size cases are told apart by their
// enum value and get their names here; every other refusal is reported by its message, which holds
// the code.
template <typename Snapshot>
std::string outcomeOfParse(std::string_view text) {
    try {
        Snapshot::parse(text);
        return "";
    } catch (const OfficialInstallValidationError& error) {
        switch (error.errorCase()) {
        case OfficialInstallValidationError::Case::oversizedInput: return "oversizedInput";
        case OfficialInstallValidationError::Case::oversizedCollection: return "oversizedCollection";
        case OfficialInstallValidationError::Case::oversizedString: return "oversizedString";
        default: return error.what();
        }
    }
}

TEST(CodexCLIJsonParserTests, ASoundDocumentOfEachKindParsesIntoItsSnapshot) {
    const auto plugins = PluginListSnapshot::parse(pluginDocument(2).dump());
    ASSERT_EQ(plugins.plugins.size(), 2u);
    // The fixture spells it "Installed", so the case of a status does not matter.
    EXPECT_EQ(plugins.plugins[0].status, OfficialInstallKnownStatus::installed);
    EXPECT_TRUE(plugins.plugins[1].components.includesSkills);
    const auto marketplaces = MarketplaceListSnapshot::parse(
        R"({"schemaVersion":"synthetic-marketplace-list.v1","marketplaces":[{"id":"owner/repo","sourceKind":"git","status":"ok"}]})");
    // A status outside the known ones for its kind is no error but becomes unknown: "ok" means
    // nothing for a marketplace, while the doctor document below has it recognised.
    EXPECT_EQ(marketplaces.marketplaces.at(0).status, OfficialInstallKnownStatus::unknown);
    // A line feed is allowed in a summary; a tab is refused, as the doctor table shows.
    const auto doctor = OfficialDoctorSnapshot::parse(doctorDocument("line\nfeed").dump());
    EXPECT_EQ(doctor.status, OfficialInstallKnownStatus::ok);
    EXPECT_EQ(doctor.checks.at(0).status, OfficialInstallKnownStatus::ok);
}

TEST(CodexCLIJsonParserTests, EachFaultIsRefusedWithTheCaseOfTheFirstLayerThatSeesIt) {
    // Puts spaces before the closing brace, so the text stays valid JSON and has exactly the size
    // asked for. That size must not be smaller than the plain document, or the unsigned
    // subtraction would wrap around.
    const auto padded = [](std::size_t size) {
        auto text = pluginDocument().dump();
        text.insert(text.size() - 1, std::string(size - text.size(), ' '));
        return text;
    };
    // Applies one change to a fresh valid document, so no row sees the change of another.
    const auto changed = [](std::function<void(Json&)> change) {
        auto document = pluginDocument();
        change(document);
        return document.dump();
    };
    // Limits are tested on both sides: 32768 bytes and 25 plugins pass, 32769 and 26 do not. Other
    // rows show the order of the layers: a component key "widgets" is an unknown field, but
    // "1skills" is already refused for its characters before anyone asks whether it is known. An
    // empty schema falls to the string length check, and only a non-empty wrong one is a mismatch.
    const struct {
        const char* name;
        std::string text;
        std::string outcome;
    } plugins[] = {
        {"32768 bytes", padded(32768), ""},
        {"32769 bytes", padded(32769), "oversizedInput"},
        {"empty", "", "malformed_fixture"},
        {"not UTF-8", "{\"schemaVersion\":\"\xFF\"}", "malformed_fixture"},
        {"plugins twice", R"({"schemaVersion":"synthetic-plugin-list.v1","plugins":[],"plugins":[]})", "malformed_fixture"},
        {"a longer key ending in plugins", R"({"schemaVersion":"synthetic-plugin-list.v1","plugins":[],"xplugins":1})",
         "malformed_fixture"},
        {"not JSON", "{", "malformed_fixture"},
        {"an array", "[]", "malformed_fixture"},
        {"checks beside", changed([](Json& d) { d["checks"] = Json::array(); }), "unknown_field"},
        {"no schema", R"({"plugins":[]})", "malformed_fixture"},
        {"empty object", "{}", "malformed_fixture"},
        {"empty schema", changed([](Json& d) { d["schemaVersion"] = ""; }), "oversizedString"},
        {"schema in capitals", changed([](Json& d) { d["schemaVersion"] = "Synthetic-plugin-list.v1"; }), "schema_mismatch"},
        {"25 plugins", pluginDocument(25).dump(), ""},
        {"26 plugins", pluginDocument(26).dump(), "oversizedCollection"},
        {"entry key", changed([](Json& d) { d["plugins"][0]["extra"] = 1; }), "unknown_field"},
        {"no components", changed([](Json& d) { d["plugins"][0].erase("components"); }), "malformed_fixture"},
        {"component key", changed([](Json& d) { d["plugins"][0]["components"]["widgets"] = true; }), "unknown_field"},
        {"component key with a digit", changed([](Json& d) { d["plugins"][0]["components"]["1skills"] = true; }),
         "unsafe_value"},
        {"component string", changed([](Json& d) { d["plugins"][0]["components"]["skills"] = "yes"; }), "malformed_fixture"},
        {"version with a space", changed([](Json& d) { d["plugins"][0]["version"] = "1 2"; }), "unsafe_value"},
        {"version with an underscore", changed([](Json& d) { d["plugins"][0]["version"] = "1_2"; }), "unsafe_value"},
        {"version with two dots", changed([](Json& d) { d["plugins"][0]["version"] = "1..2"; }), "unsafe_value"},
        {"version of 65", changed([](Json& d) { d["plugins"][0]["version"] = std::string(65, '1'); }), "unsafe_value"},
        {"caret version", changed([](Json& d) { d["plugins"][0]["version"] = "^1.2"; }), ""},
        {"greater version", changed([](Json& d) { d["plugins"][0]["version"] = ">=1.2"; }), ""},
        {"a marker in a value", changed([](Json& d) { d["plugins"][0]["status"] = "has a Bearer"; }), "unsafe_value"},
        {"a tab in a value", changed([](Json& d) { d["plugins"][0]["status"] = "a\tb"; }), "unsafe_value"},
        {"an identifier refused", changed([](Json& d) { d["plugins"][0]["id"] = "-x"; }), "unsafe_value"},
        {"new session a number", changed([](Json& d) { d["plugins"][0]["requiresNewSession"] = 1; }), "malformed_fixture"},
        {"same id twice", changed([](Json& d) { d["plugins"].push_back(d["plugins"][0]); }), ""},
        {"deep nesting", [] {
             // Written as text, with 3000 objects nested in the place of the id.
             std::string deep = R"({"schemaVersion":"synthetic-plugin-list.v1","plugins":[{"components":{},"id":)";
             for (int index = 0; index < 3000; ++index) deep += "{\"a\":";
             // Closes all 3000 objects, then the plugin, the list and the document. The braces
             // balance, so the refusal is not for broken syntax.
             deep += "1" + std::string(3000, '}') + "}]}";
             return deep;
         }(), "malformed_fixture"},
    };
    for (const auto& test : plugins) {
        EXPECT_EQ(outcomeOfParse<PluginListSnapshot>(test.text), test.outcome) << test.name;
    }
    // A summary holds 1 to 256 characters. An empty one shares its case with one that is too long,
    // and a check that is a number instead of an object is malformed.
    const struct {
        const char* name;
        std::string text;
        std::string outcome;
    } doctors[] = {
        {"256 characters", doctorDocument(std::string(256, 'a')).dump(), ""},
        {"257 characters", doctorDocument(std::string(257, 'a')).dump(), "oversizedString"},
        {"empty summary", doctorDocument("").dump(), "oversizedString"},
        {"a tab", doctorDocument("a\tb").dump(), "unsafe_value"},
        {"numbers for checks", R"({"schemaVersion":"synthetic-doctor.v1","status":"ok","checks":[1,2]})", "malformed_fixture"},
    };
    for (const auto& test : doctors) {
        EXPECT_EQ(outcomeOfParse<OfficialDoctorSnapshot>(test.text), test.outcome) << test.name;
    }
}

} // namespace
} // namespace tessory::hostcompanion
