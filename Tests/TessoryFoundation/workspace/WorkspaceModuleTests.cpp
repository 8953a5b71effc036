// Modules, their order and enablement: reading any stored list into a complete
// order, moves that never displace the user card, and the strict reading of
// the stored disabled set.

#include "TessoryFoundation/workspace/WorkspaceModule.hpp"

#include <gtest/gtest.h>

namespace tessory::foundation {
namespace {

using M = WorkspaceModule;
using platform::UserDefaultsValue;

// Checks how stored strings become a module order and a disabled set, and how both change by
// value. An order is read leniently: unknown names and repeats are dropped and missing modules
// filled in. A disabled set is read strictly, so one bad entry refuses the whole. moving and
// setting return new values, which lets one constant start serve several cases. The optional is
// passed on as it is, because an absent list and an empty one give different orders.
std::vector<M> modulesOf(std::optional<std::vector<std::string>> identifiers) {
    return WorkspaceModuleOrder(identifiers).modules;
}

TEST(WorkspaceModuleTests, RawValuesAreExactlyTheNineNames) {
    // The round trip also shows that no two modules share a name.
    for (auto module : allWorkspaceModules()) EXPECT_EQ(workspaceModuleFromRaw(workspaceModuleRaw(module)), module);
    // Names are matched exactly: case is not folded, the trailing space in "accounts " is not
    // trimmed, and a missing final s is not forgiven.
    for (const char* text : {"User", "MUSIC", "", "note", "accounts ", "plugin"})
        EXPECT_EQ(workspaceModuleFromRaw(text), std::nullopt) << text;
}

TEST(WorkspaceModuleTests, AnyStoredListBecomesACompleteOrderWithUserFirst) {
    struct Case {
        const char* name;
        std::optional<std::vector<std::string>> identifiers;
        std::vector<M> expected;
    };
    // Known names keep their stored sequence behind user, and the missing ones follow as accounts,
    // music, weather, notes, apps, files, clipboard, plugins. So "notes", "user" gives user,
    // notes, accounts and so on. A list with no known name is treated as empty, not as absent.
    const std::vector<Case> cases{
        {"absent", std::nullopt,
         {M::user, M::weather, M::music, M::files, M::clipboard, M::apps, M::plugins, M::accounts, M::notes}},
        {"empty", std::vector<std::string>{},
         {M::user, M::accounts, M::music, M::weather, M::notes, M::apps, M::files, M::clipboard, M::plugins}},
        {"unknown and repeated", std::vector<std::string>{"music", "unknown", "music", "user"},
         {M::user, M::music, M::accounts, M::weather, M::notes, M::apps, M::files, M::clipboard, M::plugins}},
        {"user last", std::vector<std::string>{"notes", "user"},
         {M::user, M::notes, M::accounts, M::music, M::weather, M::apps, M::files, M::clipboard, M::plugins}},
        {"nothing known", std::vector<std::string>{"Music", "x"},
         {M::user, M::accounts, M::music, M::weather, M::notes, M::apps, M::files, M::clipboard, M::plugins}},
    };
    for (const auto& c : cases) EXPECT_EQ(modulesOf(c.identifiers), c.expected) << c.name;
}

TEST(WorkspaceModuleTests, MovesLandBesideTheTargetAndNeverAheadOfUser) {
    // The default order equals the one an absent list gives: user, weather, music, files and so
    // on.
    const WorkspaceModuleOrder order;
    struct Case {
        M module, target;
        std::vector<M> expected;
    };
    // The side depends on the direction. Weather moves down onto files and lands after it;
    // accounts moves up onto weather and lands before it. A drop on user lands right behind user.
    // Moving user, or a module onto itself, changes nothing.
    const std::vector<Case> cases{
        {M::notes, M::user, {M::user, M::notes, M::weather, M::music, M::files, M::clipboard, M::apps, M::plugins, M::accounts}},
        {M::weather, M::files, {M::user, M::music, M::files, M::weather, M::clipboard, M::apps, M::plugins, M::accounts, M::notes}},
        {M::user, M::notes, order.modules},
        {M::music, M::music, order.modules},
        {M::accounts, M::weather, {M::user, M::accounts, M::weather, M::music, M::files, M::clipboard, M::apps, M::plugins, M::notes}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(order.moving(c.module, c.target).modules, c.expected)
            << workspaceModuleRaw(c.module) << " onto " << workspaceModuleRaw(c.target);
}

TEST(WorkspaceModuleTests, TheUnifiedBoardDropsAppsAndPluginsBesideAccounts) {
    EXPECT_EQ(WorkspaceModuleOrder::unifiedChatGPTBoard({M::accounts, M::apps, M::plugins, M::music}),
              (WorkspaceModuleSet{M::accounts, M::music}));
    // Without accounts, plugins stays but apps is still dropped.
    EXPECT_EQ(WorkspaceModuleOrder::unifiedChatGPTBoard({M::apps, M::plugins, M::music}),
              (WorkspaceModuleSet{M::plugins, M::music}));
}

TEST(WorkspaceModuleTests, TheStoredDisabledSetIsReadStrictly) {
    // Returns the optional type that the table's stored field has, so that text arrays and the
    // absent case can share one column.
    const auto texts = [](std::vector<std::string> values) {
        return std::optional<UserDefaultsValue>(UserDefaultsValue::stringArray(values));
    };
    struct Case {
        const char* name;
        std::optional<UserDefaultsValue> stored;
        std::optional<WorkspaceModuleSet> disabled;
    };
    // In the disabled column nullopt means the value was refused, while an empty set means nothing
    // is disabled; an absent value gives the latter. One bad entry is enough: "music" beside
    // "Music" refuses both. Accounts is refused even as a ninth name, because only eight modules
    // are managed.
    const std::vector<Case> cases{
        {"absent", std::nullopt, WorkspaceModuleSet{}},
        {"empty array", texts({}), WorkspaceModuleSet{}},
        {"accounts", texts({"accounts"}), std::nullopt},
        {"twice", texts({"music", "music"}), std::nullopt},
        {"other case", texts({"music", "Music"}), std::nullopt},
        {"number", UserDefaultsValue::integer(3), std::nullopt},
        {"text alone", UserDefaultsValue::string("music"), std::nullopt},
        {"array with a number", UserDefaultsValue::array({UserDefaultsValue::string("music"), UserDefaultsValue::integer(1)}),
         std::nullopt},
        {"all eight", texts({"user", "music", "weather", "notes", "apps", "files", "clipboard", "plugins"}),
         WorkspaceModuleEnablement::managedModules()},
        {"nine", texts({"user", "music", "weather", "notes", "apps", "files", "clipboard", "plugins", "accounts"}),
         std::nullopt},
        {"unknown", texts({"radio"}), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = WorkspaceModuleEnablement::fromStoredValue(c.stored);
        // Fatal on purpose: once both sides agree on having a value, dereferencing the expected
        // set below is valid.
        ASSERT_EQ(read.has_value(), c.disabled.has_value()) << c.name;
        if (read) {
            EXPECT_EQ(read->disabled(), *c.disabled) << c.name;
        }
    }
}

TEST(WorkspaceModuleTests, SettingKeepsAccountsOutAndWritesInCaseOrder) {
    const WorkspaceModuleEnablement start;
    EXPECT_EQ(start.setting(M::accounts, false), start);
    EXPECT_EQ(start.setting(M::music, false).setting(M::music, true), start);
    const auto value = start.setting(M::plugins, false).setting(M::music, false);
    // Plugins was switched off first, yet music is written first: the text follows the modules'
    // own order, so equal sets are stored alike.
    EXPECT_EQ(value.storedValue(), (std::vector<std::string>{"music", "plugins"}));
    // Accounts is missing here although it was never disabled; enabled covers the managed modules
    // only.
    EXPECT_EQ(value.enabled(), (WorkspaceModuleSet{M::user, M::weather, M::notes, M::apps, M::files, M::clipboard}));
    // The constructor filters too, so accounts cannot get into the disabled set by being passed in
    // directly.
    EXPECT_FALSE(WorkspaceModuleEnablement(WorkspaceModuleSet::all()).disabled().contains(M::accounts));
    // What is written reads back as the same value.
    EXPECT_EQ(WorkspaceModuleEnablement::fromStoredValue(UserDefaultsValue::stringArray(value.storedValue())), value);
}

} // namespace
} // namespace tessory::foundation
