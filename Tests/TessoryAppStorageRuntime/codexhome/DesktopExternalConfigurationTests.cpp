/*
 * Checks how links from a login folder to a configuration file outside the home are classified,
 * described and refused. The first tests give isExternal plain text and component lists, so no
 * file is touched. Later ones build one valid locator as JSON, change one part of it at a time,
 * and expect either the locator's own error or the JSON reader's error. The rest pin down that
 * access to such a file is refused as unsupported, that the authority still counts its
 * transitions, and that printed values carry no path or digest.
 */
#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationAccess.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationAuthority.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationError.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <sstream>

namespace tessory::storage {
namespace {

using DesktopExternalConfigurationCode = DesktopExternalConfigurationError::Case;
using Locator = DesktopExternalConfigurationLocator;
namespace DesktopExternalConfigurationAccess = DesktopExternalConfigurationAccess;

// A relative link text is resolved against the login folder itself, not its parent: `../work.toml`
// from /home/ada/.codex gives /home/ada/work.toml, which is still inside the home. The answer
// comes from the text alone, so none of these paths has to exist.
TEST(DesktopExternalConfigurationTests, LexicalTestOfLinkTexts) {
    const std::vector<std::string> login{"home", "ada", ".codex"};
    const std::vector<std::string> home{"home", "ada"};
    struct Case {
        std::string destination;
        bool external;
    };
    // `/home/adam/x.toml` guards against comparing strings: `/home/ada` is a prefix of its text,
    // but the component `adam` is not `ada`. In the second entry the login has three parts and the
    // link climbs four times; the extra climb is dropped and the result is /etc/codex/work.toml.
    // Doubled slashes, a trailing slash and `.` parts make no difference.
    const std::vector<Case> cases{
        {"settings/work.toml", false},
        {"../../../../etc/codex/work.toml", true}, // the climbs stop at the root
        {"/home//ada/settings/work.toml/", false},
        {"../work.toml", false},
        {"/etc/shared.toml", true},
        {"../../ada/x.toml", false},
        {"../../eve/x.toml", true},
        {"./../.././ada/./x.toml", false},
        {"/home/adam/x.toml", true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.destination);
        EXPECT_EQ(DesktopExternalConfigurationAccess::isExternal(entry.destination, login, home), entry.external);
    }
}

// An empty component list is a prefix of any path, so a plain prefix test would call everything
// internal. The expected answer is the opposite, even for an empty link text.
TEST(DesktopExternalConfigurationTests, EmptyHomePartsNameNoHomeSoEveryTargetIsExternal) {
    for (const std::string destination : {"work.toml", "/etc/shared.toml", "../x", ""}) {
        EXPECT_TRUE(DesktopExternalConfigurationAccess::isExternal(destination, {"home", "ada", ".codex"}, {}));
    }
}

// The mode is octal: 0100600 is a regular file with owner read and write, stored in the JSON as
// 33152. The inode is the one argument, so that callers can make objects that differ.
nlohmann::json objectJson(std::uint64_t inode = 7) {
    return {{"volume", "0F3A2B4C-1111-4222-8333-444455556666"},
            {"inode", inode},
            {"mode", 0100600},
            {"uid", 501},
            {"gid", 20},
            {"links", 1},
            {"aclDigest", std::string(64, 'a')}};
}

// The parts satisfy the rules between lists: the login lies under the home and the target lies
// outside it. The number of ancestors is not tied to the number of parts, since three login parts
// go with one ancestor here. The `ignored` member shows that unknown members are accepted.
nlohmann::json validLocator() {
    // json::array is spelled out for the ancestor lists because bare braces around a single json
    // value can be taken as a copy of that value instead of a list with one element.
    return {{"schemaVersion", 1},
            {"authorizationID", "a1b2c3d4-0000-4000-8000-0123456789ab"},
            {"loginParts", {"Users", "ada", ".codex"}},
            {"homeParts", {"Users", "ada"}},
            {"targetParts", {"Volumes", "shared", "config.toml"}},
            {"loginAncestors", nlohmann::json::array({objectJson()})},
            {"targetAncestors", nlohmann::json::array({objectJson(), objectJson(8)})},
            {"link", objectJson(9)},
            {"literalDigest", std::string(64, '0')},
            {"target", objectJson(10)},
            {"ignored", "member"}};
}

TEST(DesktopExternalConfigurationTests, LocatorDecodingEnforcesItsRules) {
    const auto decoded = Locator::fromJson(validLocator());
    // The round trip compares locators rather than bytes, so the unknown member in the input does
    // not matter.
    EXPECT_EQ(Locator::decode(decoded.encode()), decoded);

    struct Case {
        std::string name;
        std::function<void(nlohmann::json&)> change;
    };
    // Each entry starts from a fresh valid locator and breaks it in one place, so a refusal can be
    // traced to that change.
    const std::vector<Case> refused{
        {"schema 2", [](auto& value) { value["schemaVersion"] = 2; }},
        {"bad authorization", [](auto& value) { value["authorizationID"] = "not-a-uuid"; }},
        {"dot dot",
         [](auto& value) {
             value["targetParts"] = {"Volumes", "..", "x"};
         }},
        {"256-byte component", [](auto& value) { value["targetParts"] = {std::string(256, 'c')}; }},
        {"256 components",
         [](auto& value) { value["targetParts"] = nlohmann::json(std::vector<std::string>(256, "c")); }},
        {"257 ancestors",
         [](auto& value) { value["loginAncestors"] = nlohmann::json(std::vector<nlohmann::json>(257, objectJson())); }},
        {"no ancestors", [](auto& value) { value["targetAncestors"] = nlohmann::json::array(); }},
        {"upper-case digest", [](auto& value) { value["literalDigest"] = std::string(64, 'A'); }},
        {"inode 0", [](auto& value) { value["link"]["inode"] = 0; }},
        {"links 0", [](auto& value) { value["target"]["links"] = 0; }},
        {"target inside home",
         [](auto& value) {
             // A target under the home is not external, so a locator for it is refused.
             value["targetParts"] = {"Users", "ada", "x.toml"};
         }},
        {"login outside home",
         [](auto& value) {
             // /srv/.codex does not begin with the home parts Users, ada.
             value["loginParts"] = {"srv", ".codex"};
         }},
        {"empty component",
         [](auto& value) {
             value["homeParts"] = {"Users", ""};
         }},
    };
    for (const auto& entry : refused) {
        SCOPED_TRACE(entry.name);
        auto value = validLocator();
        entry.change(value);
        // Only the locator's own error is caught. A JsonReadError would leave the loop and fail
        // the test, which keeps broken rules apart from broken JSON types.
        try {
            Locator::fromJson(value);
            ADD_FAILURE() << "decoded";
        } catch (const DesktopExternalConfigurationError& error) {
            EXPECT_EQ(error.errorCase(), DesktopExternalConfigurationCode::invalidLocator);
        }
    }

    // These are the largest accepted sizes: 256 ancestors, 255 components and 255 bytes in a
    // component. The refused cases above use 257, 256 and 256, so the two sets fix each limit from
    // both sides.
    auto atLimits = validLocator();
    atLimits["loginAncestors"] = nlohmann::json(std::vector<nlohmann::json>(256, objectJson()));
    atLimits["targetAncestors"] = nlohmann::json(std::vector<nlohmann::json>(256, objectJson()));
    atLimits["targetParts"] = nlohmann::json(std::vector<std::string>(255, "c"));
    atLimits["loginParts"] = {"Users", "ada", std::string(255, 'l')};
    atLimits["homeParts"] = {"Users", "ada"};
    EXPECT_NO_THROW(Locator::fromJson(atLimits));

    // Being under the home includes being the home itself.
    auto loginIsHome = validLocator();
    loginIsHome["loginParts"] = {"Users", "ada"};
    EXPECT_NO_THROW(Locator::fromJson(loginIsHome));

    // Type errors are the decoder's own.
    auto wrongType = validLocator();
    // Compare the refused case with inode 0: a number that breaks a rule gives invalidLocator,
    // while text in place of a number never reaches the rules.
    wrongType["link"]["inode"] = "seven";
    EXPECT_THROW(Locator::fromJson(wrongType), platform::JsonReadError);
    auto missing = validLocator();
    missing.erase("target");
    EXPECT_THROW(Locator::fromJson(missing), platform::JsonReadError);
}

TEST(DesktopExternalConfigurationTests, EveryAccessIsUnsupported) {
    const auto locator = Locator::fromJson(validLocator());
    // Passes only if the action throws this error type with the unsupportedLocation case;
    // returning normally is reported as a failure.
    const auto expectUnsupported = [](const std::function<void()>& action) {
        try {
            action();
            ADD_FAILURE() << "allowed";
        } catch (const DesktopExternalConfigurationError& error) {
            EXPECT_EQ(error.errorCase(), DesktopExternalConfigurationCode::unsupportedLocation);
        }
    };
    expectUnsupported([] { DesktopExternalConfigurationAccess::qualify("/Volumes/shared/config.toml", "/Users/ada/.codex", "/Users/ada"); });
    expectUnsupported([&] { DesktopExternalConfigurationAccess::validate(locator, "/Users/ada/.codex", "/Users/ada"); });
    // The paths /a and /b have nothing to do with the locator, yet the error is the same as for
    // matching paths.
    expectUnsupported([&] { DesktopExternalConfigurationSelection(locator).validate("/a", "/b"); });
    DesktopExternalConfigurationAuthority authority;
    expectUnsupported([&] { authority.activate(locator, "/a", "/b", 0); });
    expectUnsupported([&] { authority.currentLease(); });
    // The refused activation did not advance the epoch.
    EXPECT_EQ(authority.epoch(), 0u);
}

// Revoking counts even when nothing was ever activated: one revoke, one markUnavailable and three
// more revokes make 5. An epoch read earlier therefore no longer matches after any of these calls.
TEST(DesktopExternalConfigurationTests, EpochAdvancesWithEveryTransition) {
    DesktopExternalConfigurationAuthority authority;
    authority.revoke();
    EXPECT_EQ(authority.epoch(), 1u);
    authority.markUnavailable();
    EXPECT_EQ(authority.epoch(), 2u);
    for (int index = 0; index < 3; ++index) authority.revoke();
    EXPECT_EQ(authority.epoch(), 5u);
}

TEST(DesktopExternalConfigurationTests, RawValuesAndRedactedDescriptions) {
    EXPECT_EQ(DesktopExternalConfigurationError::fromRaw("unsafeACL"), DesktopExternalConfigurationCode::unsafeACL);
    // Raw names are matched with case, and an unknown name gives an empty result instead of an
    // exception.
    EXPECT_FALSE(DesktopExternalConfigurationError::fromRaw("unsafeacl"));
    EXPECT_STREQ(DesktopExternalConfigurationError(DesktopExternalConfigurationCode::writableAncestry).what(), "writableAncestry");

    const auto locator = Locator::fromJson(validLocator());
    std::ostringstream text;
    // The whole output is compared, so a path, identifier or digest that slipped into any of the
    // three printers would fail here.
    text << locator << DesktopExternalConfigurationSelection(locator)
         << DesktopExternalConfigurationLease{locator, {}, {}};
    EXPECT_EQ(text.str(),
              "DesktopExternalConfigurationLocator(redacted)DesktopExternalConfigurationSelection(redacted)"
              "DesktopExternalConfigurationLease(redacted)");
}

} // namespace
} // namespace tessory::storage
