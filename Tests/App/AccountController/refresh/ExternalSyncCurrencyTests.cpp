// A take-over of the command line's refreshed login stays current only while
// nothing it was begun on has moved.

#include "AccountController/refresh/ExternalSyncCurrency.hpp"

#include "App/AccountController/support/SavedAccountFixtures.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using Metadata = boundary::CodexCLIAccountMetadata;

// Pairs what a take-over was begun on with the facts as they stand when it wants to continue, and
// asks whether the two still agree. A builder makes a pair that agrees in everything, and each
// table row then moves one part on one side, or on both where the value itself is to be judged.
// The context is the remembered side and the facts are the present side.
struct Fixture {
    app::ExternalCurrentSyncContext context;
    app::ExternalSyncCurrencyFacts facts;
};

// Builds a take-over that passes each check. Values that must agree, such as the generation, the
// metadata epoch and the observation, are created once and copied to both sides; a second random
// identifier would make even the unchanged row fail.
Fixture currentTakeOver() {
    Fixture f;
    const auto account = savedAccount(1);
    Metadata metadata;
    metadata.mode = Metadata::Mode::chatGPT;
    metadata.identitySource = Metadata::IdentitySource::fileUserInfo;
    metadata.workspaceVerified = true;
    // The workspace and user are taken from the saved account, because the observation has to name
    // the account being taken over, not merely a verified one.
    metadata.workspaceID = account.accountID;
    metadata.verifiedUserID = account.userID;
    metadata.observedAt = platform::SwiftDate{1000};
    f.context.expected = account;
    f.context.refreshGeneration = platform::Uuid::random();
    f.context.source.metadata = metadata;
    f.context.source.namespace_ = "primary";
    f.context.source.metadataEpoch = platform::Uuid::random();
    f.context.source.seatEpoch = 2;
    // The observation was made at 1000 and the present time is also 1000, so its age starts at
    // zero. Facts not named here, such as blocked and taskRunning, keep their defaults.
    f.facts = {.enabled = true,
               .currentObservationEnabled = true,
               .restored = true,
               .loaded = true,
               .desktopHostIsRunning = true,
               .refreshGeneration = f.context.refreshGeneration,
               .updateNamespace = "primary",
               .cliMetadataNamespace = "primary",
               .cliMetadataEpoch = f.context.source.metadataEpoch,
               .officialCLIAccount = metadata,
               .seatEpoch = 2,
               .now = platform::SwiftDate{1000}};
    return f;
}

TEST(ExternalSyncCurrency, EveryMovedPartRefusesTheTakeOver) {
    using Change = std::function<void(Fixture&)>;
    // The age limit is inclusive: at 1090 the observation is 90 seconds old and still counts, at
    // 1091 it does not. At 999 the age is -1, and an observation from the future is refused as
    // well.
    const std::vector<std::tuple<std::string, Change, bool>> cases = {
        {"unchanged", [](Fixture&) {}, true},
        {"observed 90 s ago", [](Fixture& f) { f.facts.now.secondsSinceReferenceDate += 90; }, true},
        {"observed 91 s ago", [](Fixture& f) { f.facts.now.secondsSinceReferenceDate += 91; }, false},
        {"observed in the future", [](Fixture& f) { f.facts.now.secondsSinceReferenceDate -= 1; }, false},
        {"feature off", [](Fixture& f) { f.facts.enabled = false; }, false},
        {"observation off", [](Fixture& f) { f.facts.currentObservationEnabled = false; }, false},
        {"not loaded", [](Fixture& f) { f.facts.loaded = false; }, false},
        {"blocked", [](Fixture& f) { f.facts.blocked = true; }, false},
        {"other work", [](Fixture& f) { f.facts.taskRunning = true; }, false},
        {"host not known to run", [](Fixture& f) { f.facts.desktopHostIsRunning.reset(); }, false},
        {"newer pass", [](Fixture& f) { f.facts.refreshGeneration = platform::Uuid::random(); }, false},
        {"other namespace", [](Fixture& f) { f.facts.updateNamespace = "secondary"; }, false},
        {"metadata of no namespace", [](Fixture& f) { f.facts.cliMetadataNamespace.reset(); }, false},
        {"new metadata epoch", [](Fixture& f) { f.facts.cliMetadataEpoch = platform::Uuid::random(); }, false},
        {"observation changed", [](Fixture& f) { f.facts.officialCLIAccount->email = "new@example.com"; }, false},
        {"observation gone", [](Fixture& f) { f.facts.officialCLIAccount.reset(); }, false},
        {"seat epoch moved", [](Fixture& f) { f.facts.seatEpoch = 3; }, false},
        {"workspace not verified",
         [](Fixture& f) {
             // Both sides get the same altered metadata, so the comparison between them still
             // succeeds. The refusal then has to come from the check on the metadata itself;
             // changing one side alone would be refused merely as a changed observation.
             f.context.source.metadata.workspaceVerified = false;
             f.facts.officialCLIAccount = f.context.source.metadata;
         },
         false},
        {"identity from the default file",
         [](Fixture& f) {
             // Again changed on both sides, so what is refused is the source of the identity and
             // not a difference between the two observations.
             f.context.source.metadata.identitySource = Metadata::IdentitySource::defaultCLIFile;
             f.facts.officialCLIAccount = f.context.source.metadata;
         },
         false},
        {"another user",
         [](Fixture& f) {
             // The two observations agree with each other but no longer with the expected
             // account's user, which leaves that comparison as the one to refuse.
             f.context.source.metadata.verifiedUserID = "someone-else";
             f.facts.officialCLIAccount = f.context.source.metadata;
         },
         false},
    };
    for (const auto& [name, change, current] : cases) {
        // A fresh pair for each row, because a change may alter the context as well as the facts.
        Fixture f = currentTakeOver();
        change(f);
        EXPECT_EQ(app::externalSyncIsCurrent(f.context, f.facts), current) << name;
    }
}

} // namespace
} // namespace tessory::testing
