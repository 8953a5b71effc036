// A pasted import of several accounts through the whole controller: the
// preview gives each item its verdict, the confirmation proves and saves each
// ready account once, the refused items keep their reasons, and the same text
// pasted again adds nothing and sends nothing.

#include "App/AccountController/support/HarnessController.hpp"
#include "App/AccountController/whole/WholeTestSupport.hpp"
#include "AccountController/jsonimport/ImportConfirmation.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportDocument.hpp"
#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using app::ZudoRerazJSONImportError;
using Phase = app::ZudoRerazSurfaceState::Phase;

constexpr std::string_view kAwaitingProof = "待官方核验";
constexpr std::string_view kAdded = "已添加";

std::string duplicateText() {
    return std::string(ZudoRerazJSONImportError(ZudoRerazJSONImportError::Case::duplicate).message());
}

struct Row {
    std::string result;
    bool ready = false;
};

std::vector<Row> rowsOf(const app::ZudoRerazAccountController& controller) {
    std::vector<Row> rows;
    for (const auto& preview : controller.state().importRows) rows.push_back({preview.result, preview.ready});
    return rows;
}

TEST(WholeImportTests, APastedBatchSavesEachReadyAccountOnceAndReportsTheRefusedItems) {
    ControllerHarness harness;
    const auto alreadySaved = savedAccount(4);
    harness.seedAccounts({alreadySaved});
    auto controller = startController(harness);

    // Three new logins, the first repeated, an API key, and the saved login.
    const auto document =
        nlohmann::json::array({savedLogin(1).authFile(), savedLogin(2).authFile(), savedLogin(3).authFile(),
                               savedLogin(1).authFile(), nlohmann::json{{"api_key", "k"}}, savedLogin(4).authFile()})
            .dump();
    ASSERT_TRUE(controller->jsonImport().prepareAccountJSON(document)) << controller->state().notice.value_or("");
    const auto preview = rowsOf(*controller);
    ASSERT_EQ(preview.size(), 6u);
    for (int index : {0, 1, 2}) {
        EXPECT_EQ(preview[index].result, kAwaitingProof) << index;
        EXPECT_TRUE(preview[index].ready) << index;
    }
    EXPECT_EQ(preview[3].result, app::ZudoRerazImportDocument::kMergedText);
    EXPECT_FALSE(preview[3].ready);
    EXPECT_FALSE(preview[4].ready);
    EXPECT_FALSE(preview[4].result.empty());
    EXPECT_EQ(preview[5].result, duplicateText());
    EXPECT_FALSE(preview[5].ready);
    // Several rows carry their own verdicts; nothing was written or sent.
    EXPECT_EQ(controller->state().notice, std::nullopt);
    EXPECT_EQ(harness.faults->writeCount(StoreKind::accounts), 0u);
    const auto readsBefore = harness.transport->callCount(TransportCall::usage);

    controller->jsonImport().confirmAccountImport();
    EXPECT_EQ(controller->state().phase, Phase::importing);
    answerReads(harness);

    const auto& state = controller->state();
    EXPECT_EQ(state.phase, Phase::idle);
    EXPECT_EQ(state.notice, std::optional<std::string>("添加完成：3 个成功，请查看未添加项的原因。"));
    EXPECT_EQ(state.importNotice, state.notice);
    const auto results = rowsOf(*controller);
    ASSERT_EQ(results.size(), 6u);
    for (int index : {0, 1, 2}) {
        EXPECT_EQ(results[index].result, kAdded) << index;
        EXPECT_FALSE(results[index].ready) << index;
    }
    for (int index : {3, 4, 5}) EXPECT_EQ(results[index].result, preview[index].result) << index;

    // One proof per ready account, none for the refused ones.
    std::vector<std::string> proven;
    const auto reads = harness.transport->calls(TransportCall::usage);
    for (auto call = reads.begin() + readsBefore; call != reads.end(); ++call)
        proven.push_back(call->account->seatID());
    std::sort(proven.begin(), proven.end());
    std::vector<std::string> added{savedAccount(1).seatID(), savedAccount(2).seatID(), savedAccount(3).seatID()};
    std::sort(added.begin(), added.end());
    EXPECT_EQ(proven, added);

    std::vector<std::string> all = added;
    all.push_back(alreadySaved.seatID());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(storedSeats(harness), all);
    EXPECT_EQ(cardSeats(*controller), all);
    const auto stored = harness.accounts->contents().accounts;
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(stored.at(alreadySaved.seatID()), alreadySaved));
    for (int number : {1, 2, 3}) {
        const auto& account = stored.at(savedAccount(number).seatID());
        EXPECT_EQ(account.refreshToken, savedLogin(number).refreshToken) << number;
        EXPECT_TRUE(account.queueBindingID) << number;
        EXPECT_TRUE(state.verifiedSeatIDs.contains(account.seatID())) << number;
    }
    // Every record the batch wrote reached its commit.
    for (const auto& record : harness.imports->contents().records) {
        ASSERT_TRUE(record.recovery430);
        EXPECT_EQ(record.recovery430->stage, app::ZudoRerazRecovery430::Stage::committed);
    }

    // The same text again: every account is saved, so nothing is sent or written.
    const auto keychainWrites = harness.faults->writeCount(StoreKind::accounts);
    const auto readsAfter = harness.transport->callCount(TransportCall::usage);
    ASSERT_TRUE(controller->jsonImport().prepareAccountJSON(document));
    for (const auto& row : rowsOf(*controller)) EXPECT_FALSE(row.ready) << row.result;
    controller->jsonImport().confirmAccountImport();
    answerReads(harness);
    EXPECT_EQ(harness.transport->callCount(TransportCall::usage), readsAfter);
    EXPECT_EQ(harness.faults->writeCount(StoreKind::accounts), keychainWrites);
    EXPECT_EQ(storedSeats(harness), all);
}

// The desktop refuses the confirmation's admission: an API-key login of the
// command line says how to get past it (signing out with `codex logout`), any
// other refusal says the source is unavailable; nothing is sent or saved.
TEST(WholeImportTests, AnImportTheDesktopRefusesSaysWhyAndAnAPIKeyLoginHowToGetPastIt) {
    using Code = storage::DesktopSwitchError::Case;
    struct Case {
        const char* name;
        Code refusal;
        std::string_view notice;
    };
    const Case cases[] = {
        {"an API-key login", Code::apiKeyLogin, app::kImportAPIKeyLoginNotice},
        {"another refusal", Code::busy, app::kImportSourceUnavailableNotice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness harness;
        auto controller = startController(harness);
        const auto document = nlohmann::json::array({savedLogin(1).authFile()}).dump();
        ASSERT_TRUE(controller->jsonImport().prepareAccountJSON(document));
        harness.desktop->script.authorizationUpdateAdmission.throws(storage::DesktopSwitchError(c.refusal));
        const auto reads = harness.transport->callCount(TransportCall::usage);
        controller->jsonImport().confirmAccountImport();
        answerReads(harness);

        const auto& state = controller->state();
        EXPECT_EQ(state.phase, Phase::idle);
        ASSERT_TRUE(state.importNotice.has_value());
        EXPECT_EQ(*state.importNotice, c.notice);
        EXPECT_EQ(state.importNotice->find("codex logout") != std::string::npos, c.refusal == Code::apiKeyLogin);
        EXPECT_EQ(harness.transport->callCount(TransportCall::usage), reads);
        EXPECT_TRUE(storedSeats(harness).empty());
    }
}

TEST(WholeImportTests, AnAccountThatTheServiceDoesNotConfirmIsNotSavedAndTheOthersAre) {
    ControllerHarness harness;
    auto controller = startController(harness);
    const auto document =
        nlohmann::json::array({savedLogin(1).authFile(), savedLogin(2).authFile(), savedLogin(3).authFile()}).dump();
    ASSERT_TRUE(controller->jsonImport().prepareAccountJSON(document));
    controller->jsonImport().confirmAccountImport();
    // The second account's quota read names another person.
    answerReads(harness, [](const app::ZudoRerazAccount& account) {
        auto usage = readingOf(account);
        if (account.seatID() == savedAccount(2).seatID()) usage.user_id = "user-someone-else";
        return usage;
    });

    const auto results = rowsOf(*controller);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].result, kAdded);
    EXPECT_EQ(results[1].result, "授权账号与服务回读不一致，未添加。");
    EXPECT_EQ(results[2].result, kAdded);
    EXPECT_EQ(controller->state().notice, std::optional<std::string>("添加完成：2 个成功，请查看未添加项的原因。"));
    std::vector<std::string> added{savedAccount(1).seatID(), savedAccount(3).seatID()};
    std::sort(added.begin(), added.end());
    EXPECT_EQ(storedSeats(harness), added);
    EXPECT_EQ(cardSeats(*controller), added);
    // The refused row's record stays before any keychain write.
    std::size_t unconfirmed = 0;
    for (const auto& record : harness.imports->contents().records) {
        if (record.candidate.seatID() != savedAccount(2).seatID()) continue;
        ++unconfirmed;
        ASSERT_TRUE(record.recovery430);
        EXPECT_EQ(record.recovery430->stage, app::ZudoRerazRecovery430::Stage::prepared);
    }
    EXPECT_EQ(unconfirmed, 1u);
}

} // namespace
} // namespace tessory::testing
