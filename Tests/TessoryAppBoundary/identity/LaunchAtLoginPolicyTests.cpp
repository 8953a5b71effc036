// Launch at login: the first-launch plan for every stored choice and status,
// the operation of the settings switch, notices after a refresh, and what the
// preferences write to the defaults store.

#include "TessoryAppBoundary/identity/LaunchAtLoginPolicy.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tessory::boundary {
namespace {

using Status = LaunchAtLoginStatus;
using Choice = LaunchAtLoginChoice;
using Notice = LaunchAtLoginNotice;
using Operation = LaunchAtLoginOperation;

// A defaults store held in memory. It counts writes, so tests can tell a value that was left alone
// from one that was written again unchanged, which the stored text alone would not show.
class MemoryDefaults final : public LaunchAtLoginDefaults {
public:
    std::optional<std::string> string(std::string_view key) const override {
        // The map compares std::string keys only, so the view is copied into a string for the
        // lookup. An absent key gives nullopt, while a stored empty string comes back as a value.
        const auto found = values.find(std::string(key));
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    void setString(std::string_view key, std::string_view value) override {
        // Key and value are copied, because a string_view does not own its text and may not
        // outlive the call.
        values[std::string(key)] = std::string(value);
        ++writes;
    }

    // Open to the tests, which plant raw text here directly; that goes past setString and so does
    // not count as a write.
    std::map<std::string, std::string> values;
    int writes = 0;
};

// An owned string, so that it can index the map of MemoryDefaults.
const std::string kKey{LaunchAtLoginPreferences::choiceKey};

TEST(LaunchAtLoginPolicyTests, OnlyTheProductsChannelsMayUseTheService) {
    for (const char* id : {"tessory.mac.dev2", "tessory.mac", "tessory.mac.stable"}) {
        EXPECT_TRUE(LaunchAtLoginPolicy::allowsBundleIdentifier(std::string_view(id))) << id;
    }
    // Identifiers must match exactly: another channel, a capital letter, a trailing space and an
    // empty string are each refused, as is a missing identifier below.
    for (const char* id : {"tessory.mac.preview", "Tessory.mac", "tessory.mac.stable ", ""}) {
        EXPECT_FALSE(LaunchAtLoginPolicy::allowsBundleIdentifier(std::string_view(id))) << id;
    }
    EXPECT_FALSE(LaunchAtLoginPolicy::allowsBundleIdentifier(std::nullopt));
    // This key is where choices are stored. If it changed, choices saved under it would no longer
    // be found and users would count as never asked.
    EXPECT_EQ(kKey, "tessory.launchAtLogin.firstChoice.v1");
    EXPECT_FALSE(isAvailable(Status::unknown));
    // notFound counts as available because registration can still be attempted from it; only a
    // status that is unknown rules the service out.
    EXPECT_TRUE(isAvailable(Status::notFound));
}

TEST(LaunchAtLoginPolicyTests, FirstChoicePlan) {
    const std::optional<Choice> none;
    struct Case {
        std::optional<Choice> stored;
        bool existing;
        Status status;
        bool allowed;
        // The plan's first member tells whether to ask the user, and the second which choice to
        // store, if any.
        LaunchAtLoginFirstChoicePlan plan;
    };
    // The rows show an order of precedence. Without permission nothing happens. A settled choice
    // stands whatever the status. Next, enabled or requiresApproval is stored as systemConfigured,
    // even over pending. A pending choice then leads to the question, even on an existing
    // installation, unless the status is unknown. With nothing stored, an existing installation is
    // marked without asking, and a new one is asked and marked pending, again unless the status is
    // unknown.
    const Case cases[] = {
        {none, false, Status::notRegistered, false, {false, none}},
        {Choice::notNow, false, Status::requiresApproval, true, {false, none}},
        {Choice::allow, false, Status::notRegistered, true, {false, none}},
        {Choice::systemConfigured, true, Status::unknown, true, {false, none}},
        {Choice::pending, false, Status::enabled, true, {false, Choice::systemConfigured}},
        {none, true, Status::requiresApproval, true, {false, Choice::systemConfigured}},
        {Choice::pending, false, Status::notFound, true, {true, none}},
        {Choice::pending, true, Status::notRegistered, true, {true, none}},
        {Choice::pending, false, Status::unknown, true, {false, none}},
        {none, true, Status::notRegistered, true, {false, Choice::existingInstallation}},
        {none, true, Status::unknown, true, {false, Choice::existingInstallation}},
        {none, false, Status::notRegistered, true, {true, Choice::pending}},
        {none, false, Status::notFound, true, {true, Choice::pending}},
        {none, false, Status::unknown, true, {false, none}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LaunchAtLoginPolicy::firstChoice(c.stored, c.existing, c.status, c.allowed), c.plan)
            << (c.stored ? platform::toRaw(*c.stored) : "nothing") << " " << platform::toRaw(c.status) << " existing "
            << c.existing;
    }

    // The migration acts only when the system already has the item, enabled or awaiting approval,
    // and only over nothing or pending. An answer the user gave is never replaced.
    EXPECT_EQ(LaunchAtLoginPolicy::configuredMigration(none, Status::enabled), Choice::systemConfigured);
    EXPECT_EQ(LaunchAtLoginPolicy::configuredMigration(Choice::pending, Status::requiresApproval),
              Choice::systemConfigured);
    EXPECT_EQ(LaunchAtLoginPolicy::configuredMigration(Choice::notNow, Status::requiresApproval), none);
    EXPECT_EQ(LaunchAtLoginPolicy::configuredMigration(none, Status::notFound), none);
}

TEST(LaunchAtLoginPolicyTests, OperationOfTheSwitch) {
    struct Row {
        Status status;
        Operation enabling, disabling;
    };
    // Waiting for approval, the item is already registered, so switching on sends the user to the
    // system instead of registering again. For notFound both directions are tried, since the
    // status does not prove that nothing is registered.
    for (const Row& row : {Row{Status::enabled, Operation::none, Operation::unregisterItem},
                           Row{Status::notRegistered, Operation::registerItem, Operation::none},
                           Row{Status::requiresApproval, Operation::needsSystemApproval, Operation::unregisterItem},
                           Row{Status::notFound, Operation::registerItem, Operation::unregisterItem},
                           Row{Status::unknown, Operation::unavailable, Operation::unavailable}}) {
        EXPECT_EQ(LaunchAtLoginPolicy::operation(true, row.status), row.enabling) << platform::toRaw(row.status);
        EXPECT_EQ(LaunchAtLoginPolicy::operation(false, row.status), row.disabling) << platform::toRaw(row.status);
    }
}

TEST(LaunchAtLoginPolicyTests, NoticeAfterRefresh) {
    const std::optional<Notice> none;
    // A failure notice stays while the status is unchanged.
    EXPECT_EQ(afterRefresh(Status::enabled, Status::enabled, Notice::changeNotConfirmed), Notice::changeNotConfirmed);
    EXPECT_EQ(afterRefresh(Status::notFound, Status::notFound, Notice::registrationFailed), Notice::registrationFailed);
    EXPECT_EQ(afterRefresh(Status::unknown, Status::unknown, Notice::unregistrationFailed),
              Notice::unregistrationFailed);
    // Otherwise the status decides.
    EXPECT_EQ(afterRefresh(Status::enabled, Status::enabled, Notice::needsSystemApproval), none);
    // The arguments are the status before, the status after and the notice shown so far. The
    // failure notice goes here because the status has changed, and enabled needs no notice of its
    // own.
    EXPECT_EQ(afterRefresh(Status::notRegistered, Status::enabled, Notice::changeNotConfirmed), none);
    EXPECT_EQ(afterRefresh(Status::enabled, Status::requiresApproval, none), Notice::needsSystemApproval);
    EXPECT_EQ(afterRefresh(Status::enabled, Status::notFound, Notice::registrationFailed), Notice::notFoundCanAttempt);
    EXPECT_EQ(afterRefresh(Status::enabled, Status::unknown, Notice::notSupported), Notice::serviceUnavailable);
    EXPECT_EQ(afterRefresh(Status::notFound, Status::notRegistered, Notice::notFoundCanAttempt), none);
}

TEST(LaunchAtLoginPreferencesTests, FreshInstallationIsAskedOnce) {
    MemoryDefaults defaults;
    LaunchAtLoginPreferences preferences(defaults);
    EXPECT_EQ(preferences.choice(), std::nullopt);

    preferences.beginFreshInstallation(false, true);
    EXPECT_EQ(defaults.values[kKey], "pending");
    // The flags say whether the installation already existed and whether the service may be used.
    preferences.beginFreshInstallation(false, true); // a valid choice is kept
    EXPECT_EQ(defaults.writes, 1);

    // Pending is already stored, so the plan asks without naming a choice to store, and the write
    // count stays at 1. The question can thus be repeated until record is called with an answer.
    EXPECT_EQ(preferences.prepare(false, Status::notRegistered, true), (LaunchAtLoginFirstChoicePlan{true, {}}));
    EXPECT_EQ(defaults.writes, 1);
    preferences.record(Choice::notNow);
    EXPECT_EQ(defaults.values[kKey], "notNow");
    // With nothing stored, requiresApproval would be recorded as systemConfigured. The user's
    // answer comes first, both here and when the status is observed below.
    EXPECT_EQ(preferences.prepare(false, Status::requiresApproval, true), (LaunchAtLoginFirstChoicePlan{}));
    preferences.observeSystemStatus(Status::enabled);
    EXPECT_EQ(preferences.choice(), Choice::notNow);
}

TEST(LaunchAtLoginPreferencesTests, WithoutTheServiceNothingIsOfferedOrWritten) {
    MemoryDefaults defaults;
    LaunchAtLoginPreferences preferences(defaults);
    preferences.beginFreshInstallation(false, false);
    EXPECT_EQ(preferences.prepare(false, Status::notRegistered, false), (LaunchAtLoginFirstChoicePlan{}));
    // Even an enabled status is not recorded without permission, so the check for permission comes
    // before the one for status.
    EXPECT_EQ(preferences.prepare(false, Status::enabled, false), (LaunchAtLoginFirstChoicePlan{}));
    EXPECT_EQ(defaults.writes, 0);
    // An existing installation is not marked pending either.
    preferences.beginFreshInstallation(true, true);
    EXPECT_EQ(defaults.writes, 0);
}

TEST(LaunchAtLoginPreferencesTests, UnreadableChoicesCountAsNothingStored) {
    MemoryDefaults defaults;
    // Stored names mind their case, so "Allow" is no choice, although an enumerator has nearly
    // that name.
    defaults.values[kKey] = "Allow";
    LaunchAtLoginPreferences preferences(defaults);
    EXPECT_EQ(preferences.choice(), std::nullopt);
    // Text that cannot be read is treated as a fresh start: the user is asked and pending replaces
    // it. Were it kept, each launch would meet the same unreadable value.
    EXPECT_EQ(preferences.prepare(false, Status::notRegistered, true),
              (LaunchAtLoginFirstChoicePlan{true, Choice::pending}));
    EXPECT_EQ(defaults.values[kKey], "pending");

    defaults.values[kKey] = "garbage";
    // A valid choice would be kept by this call, but unreadable text does not count as one and is
    // overwritten.
    preferences.beginFreshInstallation(false, true);
    EXPECT_EQ(defaults.values[kKey], "pending");
}

TEST(LaunchAtLoginPreferencesTests, SystemConfiguredIsRecordedOverPending) {
    MemoryDefaults defaults;
    LaunchAtLoginPreferences preferences(defaults);
    preferences.record(Choice::pending);
    // Pending means that no answer has been given, so it may give way to what the system reports.
    // prepare also stores the choice named in its plan, as the next line shows.
    EXPECT_EQ(preferences.prepare(false, Status::enabled, true),
              (LaunchAtLoginFirstChoicePlan{false, Choice::systemConfigured}));
    EXPECT_EQ(preferences.choice(), Choice::systemConfigured);

    MemoryDefaults fresh;
    LaunchAtLoginPreferences observed(fresh);
    observed.observeSystemStatus(Status::notRegistered);
    EXPECT_EQ(fresh.writes, 0);
    // Awaiting approval counts as configured just as enabled does, while notRegistered above
    // writes nothing.
    observed.observeSystemStatus(Status::requiresApproval);
    EXPECT_EQ(observed.choice(), Choice::systemConfigured);

    MemoryDefaults existing;
    LaunchAtLoginPreferences firstRun(existing);
    // An existing installation is marked and not asked, and the stored mark keeps later launches
    // from asking as well.
    EXPECT_EQ(firstRun.prepare(true, Status::notRegistered, true),
              (LaunchAtLoginFirstChoicePlan{false, Choice::existingInstallation}));
    EXPECT_EQ(existing.values[kKey], "existingInstallation");
}

} // namespace
} // namespace tessory::boundary
