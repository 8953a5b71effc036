// What a user does with the accounts from a fresh start, against the real
// application, the real Codex command line and a local issuer: add an account
// by browser sign-in, import two by pasting their credential files, switch
// the command line's login with a click, read each card's quota and remove
// an account. A screenshot of each step lands in
// "account-flows-artifacts/<test>/" of the working folder (scripts/screenshots
// copies them).

#include "App/Surface/flows/AccountFlowsFixture.hpp"
#include "AccountController/switching/CurrentAccessSwitchSteps.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <gtest/gtest.h>


#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace tessory::testing::flows {
namespace {

using namespace std::chrono_literals;

std::string readText(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

// The token exchange answers with this login's tokens.
void issues(TestHttpsServer& issuer, const TestLogin& login) {
    issuer.on("/oauth/token", jsonReply(200,
                                        nlohmann::json{{"access_token", login.accessToken()},
                                                       {"refresh_token", login.refreshToken},
                                                       {"id_token", login.idToken()}}
                                            .dump()));
}

// The usage endpoint answers this login's reads (told by the workspace they
// name) with the reading, which names the login as the backend does.
void answersUsage(TestHttpsServer& issuer, const TestLogin& login, nlohmann::json reading) {
    reading["account_id"] = login.accountID;
    reading["user_id"] = login.userID;
    issuer.onHeader("/backend-api/wham/usage", "ChatGPT-Account-Id", login.accountID, jsonReply(200, reading.dump()));
}

std::size_t requestsTo(const TestHttpsServer& issuer, std::string_view path) {
    std::size_t count = 0;
    for (const auto& request : issuer.requests()) count += request.path == path ? 1 : 0;
    return count;
}

// The files below `root` that hold `secret` anywhere in their bytes, but
// for the command line's copies of its own programs (".codex/tmp").
std::vector<std::string> filesHolding(const std::filesystem::path& root, const std::string& secret) {
    std::vector<std::string> found;
    for (auto entry = std::filesystem::recursive_directory_iterator(root);
         entry != std::filesystem::recursive_directory_iterator(); ++entry) {
        if (entry->is_directory() && entry->path() == root / ".codex" / "tmp") {
            entry.disable_recursion_pending();
        } else if (entry->is_regular_file() && readText(entry->path()).find(secret) != std::string::npos) {
            found.push_back(entry->path().lexically_relative(root).string());
        }
    }
    return found;
}

// The card that shows this login's name.
std::optional<ViewItem> cardNamed(const ApplicationLog& log, const TestLogin& login) {
    for (const auto& [seat, card] : log.visibleCards()) {
        if (card.fields.at("name") == login.name) return card;
    }
    return std::nullopt;
}

// What a person reads on a card: every text at 9 pixels or more, whole,
// and on the monitor's screen, not over the frame round it; and the name
// whole over the tile (the flows' names, "Flow Account 2", fit it in the
// condensed face).
void expectReadable(const ViewItem& card) {
    EXPECT_EQ(card.fields.at("shown"), card.fields.at("name")) << card.text;
    const double smallest = std::stod(card.fields.at("minText"));
    EXPECT_GT(smallest, 0) << card.text;
    EXPECT_GE(smallest, 9.0) << card.text;
    EXPECT_EQ(card.fields.at("truncated"), "0") << card.text;
    EXPECT_EQ(card.fields.at("overFrame"), "0") << card.text;
    // The count of resets and the time to the next one read as two figures
    // ("Reset 1" and "2H"), not one ("Reset 12H"): plainly more than a word
    // space apart, 0.3 of the text's size and more.
    ASSERT_NE(card.fields.at("resetGap"), "-") << card.text;
    EXPECT_GE(std::stod(card.fields.at("resetGap")), 0.29 * std::stod(card.fields.at("resetSize"))) << card.text;
}

// The shipped application has no way to take its services from the
// environment: none of the test build's variables is even named in it.
TEST(AccountFlowsBuildTests, OnlyTheTestBuildReadsItsServicesFromTheEnvironment) {
    const auto shipped = readText(TESSORY_APP_EXECUTABLE);
    const auto testBuild = readText(TESSORY_E2E_EXECUTABLE);
    ASSERT_FALSE(shipped.empty());
    for (const std::string variable : {"TESSORY_E2E_AUTHORIZATION_ORIGIN", "TESSORY_E2E_BACKEND_ORIGIN",
                                       "TESSORY_E2E_TRUST_ANCHOR", "TESSORY_E2E_LOOPBACK_PORTS", "TESSORY_E2E_BROWSER"}) {
        EXPECT_EQ(shipped.find(variable), std::string::npos) << variable;
        EXPECT_NE(testBuild.find(variable), std::string::npos) << variable;
    }
}

// Every flow on the smaller and the larger screen, in each language.
class AccountFlowsEndToEndTests : public AccountFlowsTest, public ::testing::WithParamInterface<FlowScreen> {
protected:
    AccountFlowsEndToEndTests() : AccountFlowsTest(GetParam()) {}

    // A text of the panel in the language it shows.
    std::string shown(std::string_view chinese) const {
        return std::string(product::ProductStrings::text(chinese, english() ? product::ProductLanguage::english
                                                                            : product::ProductLanguage::simplifiedChinese)
                               .view());
    }

    // Starts with two accounts of the local issuer, each answering a reading
    // of its quota, imports both by pasting them into the form, and waits
    // for both cards.
    void importTwo(const auto& first, const auto& second) {
        answersUsage(issuer, first, usageReading(20, 2h, 1));
        answersUsage(issuer, second, usageReading(20, 2h, 1));
        ASSERT_NO_FATAL_FAILURE(startAndOpenAccounts());
        ASSERT_NO_FATAL_FAILURE(
            importByPasting(nlohmann::json::array({first.authFile(), second.authFile()}).dump(2), 2));
        ASSERT_TRUE(log->waitUntil([&] { return cardNamed(*log, first) && cardNamed(*log, second); }))
            << log->seen();
    }

    // Opens the import form, pastes `text` into its editor, submits it and,
    // once the views hold `accounts` cards, closes the form.
    void importByPasting(const std::string& text, std::size_t accounts) {
        // The home's accounts card before the form grows it.
        ASSERT_TRUE(log->waitUntil([&] {
            const auto* card = log->view("tessory.workspace.card.accounts");
            return card && log->passes() >= card->since + 3;
        }));
        const int before = log->view("tessory.workspace.card.accounts")->height;
        ASSERT_NO_FATAL_FAILURE(click("tessory.account.add-header"));
        ASSERT_NO_FATAL_FAILURE(click("tessory.account.add-json"));
        // The form opens whole enough to be used: its confirm and cancel
        // are in view without a turn of the wheel.
        // (The home takes a moment to grow to the form's height.)
        EXPECT_TRUE(log->waitUntil([&] {
            const auto* submit = log->view("tessory.account.json-submit");
            return submit && log->passes() >= submit->since + 3 && log->inView("tessory.account.json-submit") &&
                log->inView("tessory.account.json-cancel");
        })) << log->seen();
        ASSERT_NO_FATAL_FAILURE(click("tessory.account.json-input"));
        ASSERT_NO_FATAL_FAILURE(holdClipboard(text));
        ASSERT_NO_FATAL_FAILURE(key("ctrl+v"));
        ASSERT_NO_FATAL_FAILURE(screenshot("import-pasted"));
        ASSERT_NO_FATAL_FAILURE(click("tessory.account.json-submit"));
        // The file choice is offered again once the import has ended, with
        // one result row per account (the accounts card draws the form in
        // place of the cards).
        ASSERT_TRUE(log->waitUntil([&] {
            const auto* choose = log->view("tessory.account.json-choose");
            return log->view("tessory.account.json-row-" + std::to_string(accounts)) != nullptr && choose &&
                   choose->enabled;
        })) << log->seen();
        ASSERT_NO_FATAL_FAILURE(screenshot("import-done"));
        ASSERT_NO_FATAL_FAILURE(click("tessory.account.json-cancel"));
        // The form closed, the home gives its room back (no taller than the
        // grid's tiles need) and stays open under the pointer that closed it.
        EXPECT_TRUE(log->waitUntil([&] {
            const auto* card = log->view("tessory.workspace.card.accounts");
            const auto* add = log->view("tessory.account.add-header");
            return card && card->visible && card->height <= before + 4 && log->view("tessory.account.json-cancel") == nullptr &&
                add && add->visible && log->passes() >= card->since + 3;
        })) << before << "\n" << log->seen();
    }
};

TEST_P(AccountFlowsEndToEndTests, ABrowserSignInAtTheLocalIssuerEndsWithTheAccountsCard) {
    const auto login = issuerLogin(1);
    issues(issuer, login);
    answersUsage(issuer, login, usageReading(20, 2h, 1));
    ASSERT_NO_FATAL_FAILURE(startAndOpenAccounts());
    ASSERT_TRUE(log->visibleCards().empty());

    ASSERT_NO_FATAL_FAILURE(click("tessory.account.add-header"));
    ASSERT_NO_FATAL_FAILURE(screenshot("add-choice"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.official-login"));
    // The browser opens the issuer's page, the callback comes back to the
    // listener, the code is exchanged and the account saved and shown.
    ASSERT_TRUE(log->waitForLine("test-browser: callback answered 200")) << log->seen();
    ASSERT_TRUE(waitForCards(1)) << log->seen();
    ASSERT_TRUE(log->waitUntil([&] { return cardNamed(*log, login).has_value(); })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("signed-in-card"));

    EXPECT_EQ(requestsTo(issuer, "/oauth/authorize"), 1u);
    EXPECT_EQ(requestsTo(issuer, "/oauth/token"), 1u);
    const auto requests = issuer.requests();
    const auto exchange = std::find_if(requests.begin(), requests.end(),
                                       [](const auto& request) { return request.path == "/oauth/token"; });
    ASSERT_NE(exchange, requests.end());
    EXPECT_NE(exchange->body.find("code=the-code"), std::string::npos);
    EXPECT_NE(exchange->body.find("code_verifier="), std::string::npos) << "the exchange proves the verifier";

    // The header's "more" menu opens with what may be done next: manage,
    // and no application to open, since the command line is the host here.
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.workspace-more"));
    ASSERT_TRUE(log->waitUntil([&] {
        const auto* manage = log->view("tessory.account.workspace-more.manage");
        return manage && manage->visible && manage->enabled && manage->text == shown("管理");
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("more-menu"));
    EXPECT_EQ(log->view("tessory.account.workspace-more.overview"), nullptr) << "the menu lists only its own entries";
    EXPECT_EQ(log->view("tessory.account.workspace-more.open"), nullptr) << "no desktop application to open";
    EXPECT_EQ(log->view("tessory.account.workspace-more.review"), nullptr) << "no operation is held";
    const auto* recognition = log->view("tessory.account.gui-display-status");
    ASSERT_TRUE(recognition);
    EXPECT_EQ(recognition->text.find(english() ? "ChatGPT is closed" : "ChatGPT 未打开"), std::string::npos)
        << recognition->text;
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.workspace-more"));
    ASSERT_TRUE(log->waitUntil([&] { return log->view("tessory.account.workspace-more.manage") == nullptr; }));

    // "Manage" opens the accounts card on its management tab, where the
    // account has its removal (held back while the controller names a
    // reason, as for a sign-in just made).
    const auto seat = log->visibleCards().begin()->first;
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.workspace-more"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.workspace-more.manage"));
    ASSERT_TRUE(log->waitUntil([&] {
        const auto* remove = log->view("tessory.workspace.accounts.remove." + seat);
        return remove && remove->visible;
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("manage-tab"));
}

TEST_P(AccountFlowsEndToEndTests, APastedImportOfTwoAccountsEndsWithTwoCards) {
    const auto first = issuerLogin(1);
    const auto second = issuerLogin(2);
    ASSERT_NO_FATAL_FAILURE(importTwo(first, second));
    ASSERT_TRUE(waitForCards(2)) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("two-cards"));
    // In the expanded accounts card as well.
    ASSERT_NO_FATAL_FAILURE(expectGridBetweenHeaderAndFoot("two-cards"));
    // The page's empty slots are sunk plates in the monitor's shape, each in
    // its slot beside the cards.
    {
        int shownPlates = 0;
        for (int index = 0; index < 48; ++index) {
            const std::string name = "tessory.account.empty-slot.plate" + (index == 0 ? "" : "#" + std::to_string(index));
            const auto* plate = log->view(name);
            if (!plate || !plate->visible) continue;
            ++shownPlates;
            EXPECT_EQ(plate->width, cardNamed(*log, first)->width) << name;
        }
        EXPECT_GE(shownPlates, 4) << "the page's four empty slots" << log->seen();
    }
    // Both cards read at a readable size, and their shown names tell them
    // apart (the names differ only at their end).
    {
        const auto one = *cardNamed(*log, first);
        const auto two = *cardNamed(*log, second);
        expectReadable(one);
        expectReadable(two);
        EXPECT_FALSE(one.fields.at("shown").empty());
        EXPECT_NE(one.fields.at("shown"), two.fields.at("shown"));
        EXPECT_EQ(one.fields.at("mark"), "0") << "no account is the current one yet";
    }
    // The opened card's management tab lists both, each with its removal.
    const auto shown = log->visibleCards();
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.accounts.tab.management"));
    ASSERT_TRUE(log->waitUntil([&] {
        std::size_t removals = 0;
        for (const auto& [seat, card] : shown) {
            const auto* remove = log->view("tessory.workspace.accounts.remove." + seat);
            removals += remove && remove->visible && remove->enabled ? 1 : 0;
        }
        return removals == 2;
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("manage-tab"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.accounts.tab.summary"));
    ASSERT_TRUE(waitForCards(2)) << log->seen();
    // The saved tokens went to the Secret Service: no file of the home holds one.
    for (const auto& login : {first, second}) {
        EXPECT_EQ(filesHolding(home(), login.refreshToken), std::vector<std::string>{}) << login.name;
        EXPECT_EQ(filesHolding(home(), login.accessToken()), std::vector<std::string>{}) << login.name;
    }
}

TEST_P(AccountFlowsEndToEndTests, ARemovedAccountLeavesTheOtherCardAndSaysSoInTheShownLanguage) {
    const auto first = issuerLogin(1);
    const auto second = issuerLogin(2);
    ASSERT_NO_FATAL_FAILURE(importTwo(first, second));

    std::string seat;
    for (const auto& [id, card] : log->visibleCards()) {
        if (card.fields.at("name") == second.name) seat = id;
    }
    ASSERT_FALSE(seat.empty());
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.accounts.tab.management"));
    ASSERT_TRUE(log->waitUntil([&] {
        const auto* remove = log->view("tessory.workspace.accounts.remove." + seat);
        return remove && remove->visible && remove->enabled;
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.accounts.remove." + seat));
    ASSERT_TRUE(log->waitUntil([&] {
        const auto* confirm = log->view("tessory.account.remove.confirm");
        return confirm && log->clickable(*confirm);
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("remove-confirmation"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.remove.confirm"));
    ASSERT_TRUE(log->waitUntil([&] {
        return log->view("tessory.workspace.accounts.remove." + seat) == nullptr;
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.accounts.tab.summary"));
    ASSERT_TRUE(waitForCards(1)) << log->seen();

    // The card tells the outcome in the language the panel is shown in.
    const std::string removed = english() ? "The account and the related data Tessory saved for it were removed."
                                          : "账号及其在 Tessory 中保存的关联数据已移除。";
    ASSERT_TRUE(log->waitUntil([&] {
        for (const char* line :
             {"tessory.account.notice", "tessory.account.gui-display-status", "tessory.account.status-whole"}) {
            const auto* status = log->view(line);
            if (status && status->visible && status->text == removed) return true;
        }
        return false;
    })) << log->seen();
    EXPECT_TRUE(cardNamed(*log, first));
    EXPECT_FALSE(cardNamed(*log, second));
    ASSERT_NO_FATAL_FAILURE(screenshot("after-removal"));
    // The command line's row stays in view at the opened card's foot, under
    // the outcome's notice (which takes more lines in Chinese), not pushed away.
    {
        const auto rested = log->passes() + 4;
        ASSERT_TRUE(log->waitUntil([&] { return log->passes() >= rested; }));
        const auto* row = log->view("tessory.account.cli-row");
        ASSERT_TRUE(row) << log->seen();
        EXPECT_TRUE(row->visible && log->inView("tessory.account.cli-row")) << "the command line's row is hidden";
        const auto* card = log->view("tessory.workspace.card.accounts");
        ASSERT_TRUE(card);
        EXPECT_LE(row->y + row->height / 2, card->y + card->height / 2) << "the row runs past the card";
        const auto* notice = log->view("tessory.account.notice");
        if (notice && notice->visible) {
            EXPECT_LE(notice->y + notice->height / 2, row->y - row->height / 2) << "the notice lies over the row";
        }
        const auto* grid = log->view("tessory.account.home-grid");
        ASSERT_TRUE(grid);
        EXPECT_LE(grid->y + grid->height / 2, row->y - row->height / 2) << "the grid lies over the row";
    }
}

TEST_P(AccountFlowsEndToEndTests, AClickOnACardHandsItsLoginToTheCommandLine) {
    const auto first = issuerLogin(1);
    const auto second = issuerLogin(2);
    ASSERT_NO_FATAL_FAILURE(importTwo(first, second));
    ASSERT_NO_FATAL_FAILURE(screenshot("before-switch"));

    std::optional<ViewItem> target;
    ASSERT_TRUE(log->waitUntil([&] {
        target = cardNamed(*log, second);
        return target && log->settled(*target);
    }));
    // The tile's menu opens beside the tile, not over it, and closes again
    // with a second right click.
    {
        std::string seat;
        for (const auto& [id, card] : log->visibleCards()) {
            if (card.fields.at("name") == second.name) seat = id;
        }
        ASSERT_FALSE(seat.empty());
        application::run({"xdotool", "mousemove", std::to_string(target->x), std::to_string(target->y), "click", "3"},
            {"DISPLAY=" + display});
        // The card's menu (its switch entry shares its name with the card's own button).
        const std::string item = "tessory.account.card.menu";
        ASSERT_TRUE(log->waitUntil([&] {
            const auto* entry = log->view(item);
            return entry && entry->visible && log->settled(*entry);
        })) << log->seen();
        ASSERT_NO_FATAL_FAILURE(screenshot("card-menu"));
        EXPECT_GT(std::abs(log->view(item)->x - target->x), 32) << "the menu covers its tile";
        EXPECT_TRUE(log->inView(item));
        application::run({"xdotool", "mousemove", std::to_string(target->x), std::to_string(target->y), "click", "3"},
            {"DISPLAY=" + display});
        ASSERT_TRUE(log->waitUntil([&] { return log->view(item) == nullptr; })) << log->seen();
    }
    ASSERT_NO_FATAL_FAILURE(clickAt(target->x, target->y));
    // The panel says the login was handed over once the switch has ended.
    const auto handedOver = shown(app::kHandedOffToCommandLineNotice);
    // In the header's row, or whole below it where the row has no room.
    ASSERT_TRUE(log->waitUntil([&] {
        for (const char* line : {"tessory.account.gui-display-status", "tessory.account.status-whole"}) {
            const auto* status = log->view(line);
            if (status && status->visible && status->text == handedOver) return true;
        }
        return false;
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("after-switch"));
    // With no desktop application the command line's login is the one in
    // use: the clicked card becomes the current one, the other does not.
    ASSERT_TRUE(log->waitUntil([&] {
        const auto chosen = cardNamed(*log, second);
        const auto other = cardNamed(*log, first);
        return chosen && other && chosen->fields.at("current") == "1" && other->fields.at("current") == "0";
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("current-after-switch"));
    // The pointer rests where it clicked, well past the help's delay and the
    // page's new layout: the click put the tile's help away, so it lies over
    // no other tile.
    {
        const auto rested = log->passes() + 20;
        ASSERT_TRUE(log->waitUntil([&] { return log->passes() >= rested; }));
        EXPECT_EQ(cardNamed(*log, second)->fields.at("tip"), "0") << "the help shows over the tiles after the click";
    }
    // The current account is marked on its tile, and only it.
    EXPECT_EQ(cardNamed(*log, second)->fields.at("mark"), "1");
    EXPECT_EQ(cardNamed(*log, first)->fields.at("mark"), "0");
    expectReadable(*cardNamed(*log, second));

    const auto status = commandLine({"login", "status"});
    const auto said = std::string(status.standardOutput.begin(), status.standardOutput.end()) +
        std::string(status.standardError.begin(), status.standardError.end());
    EXPECT_TRUE(status.succeeded()) << said;
    EXPECT_NE(said.find("Logged in using ChatGPT"), std::string::npos) << said;
    const auto auth = nlohmann::json::parse(readText(codexHome() / "auth.json"));
    EXPECT_EQ(auth["tokens"]["access_token"], second.accessToken());
    EXPECT_EQ(auth["tokens"]["refresh_token"], second.refreshToken);
    EXPECT_EQ(auth["tokens"]["id_token"], second.idToken());
    EXPECT_EQ(auth["tokens"]["account_id"], second.accountID);
    EXPECT_EQ(auth["OPENAI_API_KEY"], nullptr);
    // The login is in the command line's file, and otherwise only in the
    // switcher's own protected copies: never in a log, a record or any
    // other file of the home.
    for (const auto& file : filesHolding(home(), second.refreshToken)) {
        if (file == ".codex/auth.json") continue;
        EXPECT_TRUE(file.starts_with(".codex/.tessory-switch/")) << file;
        EXPECT_EQ(std::filesystem::status(home() / file).permissions() &
                      (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none)
            << file;
    }
    EXPECT_EQ(filesHolding(home(), first.refreshToken), std::vector<std::string>{});
    EXPECT_EQ(filesHolding(home(), first.refreshToken), std::vector<std::string>{});
}

TEST_P(AccountFlowsEndToEndTests, ACardShowsItsUsageReadingAndAFailedReadShowsAsUnavailable) {
    // 12.5 % used of the 5-hour window: 87.5 % remain, shown whole as 88 %;
    // its reset in 2 h 30 min shows as the hours rounded up; two manual
    // resets are left.
    const auto read = issuerLogin(1);
    answersUsage(issuer, read, usageReading(12.5, 2h + 30min, 2));
    // The second account signs in, but its every usage read fails.
    const auto failing = issuerLogin(2);
    issues(issuer, failing);
    issuer.onHeader("/backend-api/wham/usage", "ChatGPT-Account-Id", failing.accountID,
                    jsonReply(500, R"({"error":"unavailable"})"));
    ASSERT_NO_FATAL_FAILURE(startAndOpenAccounts());
    ASSERT_NO_FATAL_FAILURE(importByPasting(read.authFile().dump(2), 1));
    ASSERT_TRUE(log->waitUntil([&] { return cardNamed(*log, read).has_value(); })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("usage-read"));
    const auto card = *cardNamed(*log, read);
    EXPECT_EQ(card.fields.at("plan"), "Pro 200");
    EXPECT_EQ(card.fields.at("quota"), "88%");
    // "Reset <count>" at the left, the time to the next reset at the right,
    // its letter the same in both languages.
    EXPECT_EQ(card.fields.at("resets"), english() ? "Reset 2" : "重置 2");
    EXPECT_EQ(card.fields.at("reset"), "3H");

    ASSERT_NO_FATAL_FAILURE(click("tessory.account.add-header"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.official-login"));
    ASSERT_TRUE(log->waitForLine("test-browser: callback answered 200")) << log->seen();
    ASSERT_TRUE(log->waitUntil([&] {
        const auto card = cardNamed(*log, failing);
        return card && card->fields.at("lamp") == "connectionFailed";
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("usage-failed"));
    const auto failed = *cardNamed(*log, failing);
    EXPECT_EQ(failed.fields.at("quota"), shown("未获取"));
    // The Chinese word closed up to its dash, the line's two dashes apart.
    EXPECT_EQ(failed.fields.at("resets"), english() ? "Reset \u2014" : "重置\u2014");
    EXPECT_EQ(failed.fields.at("reset"), "\u2014");
    EXPECT_EQ(failed.fields.at("plan"), "Plus") << "the plan its sign-in's tokens name";
    expectReadable(failed);
    expectReadable(*cardNamed(*log, read));
    // The first card keeps its reading.
    EXPECT_EQ(cardNamed(*log, read)->fields.at("quota"), "88%");
}

// Three saved accounts, two of one name with different e-mails: their tiles'
// captions read alike, so each of the two shows its e-mail on its tile's tip
// and in its menu, the Manage tab's rows name both e-mails, and the removal
// confirmation names the e-mail of the one to go.
TEST_P(AccountFlowsEndToEndTests, TwoAccountsOfOneNameAreToldApartByTheirEmails) {
    auto first = issuerLogin(1);
    first.name = "Alice Longname";
    auto other = issuerLogin(2);
    auto third = issuerLogin(3);
    third.name = "Alice Longname";
    for (const auto* login : {&first, &other, &third}) answersUsage(issuer, *login, usageReading(20, 2h, 1));
    ASSERT_NO_FATAL_FAILURE(startAndOpenAccounts());
    ASSERT_NO_FATAL_FAILURE(importByPasting(
        nlohmann::json::array({first.authFile(), other.authFile(), third.authFile()}).dump(2), 3));
    ASSERT_TRUE(waitForCards(3)) << log->seen();
    std::vector<std::string> alike;
    std::string apart;
    for (const auto& [seat, card] : log->visibleCards()) {
        (card.fields.at("name") == "Alice Longname" ? alike.push_back(seat) : void(apart = seat));
    }
    ASSERT_EQ(alike.size(), 2u) << log->seen();
    const std::set<std::string> emails{first.email, third.email};
    const auto emailIn = [&](const std::string& text) {
        for (const auto& email : emails)
            if (text.find(email) != std::string::npos) return email;
        return std::string();
    };

    // Rested on, each of the two tiles' tips names its e-mail; right-clicked,
    // its menu does too.
    std::map<std::string, std::string> emailOf;
    for (const auto& seat : alike) {
        SCOPED_TRACE(seat);
        // The tip shown, of the several a page holds.
        const auto shownTip = [&]() -> std::string {
            for (int index = 0;; ++index) {
                const auto* tip = log->view(index == 0 ? "tessory.help-tip" : "tessory.help-tip#" + std::to_string(index));
                if (!tip) return {};
                if (tip->visible && !emailIn(tip->text).empty()) return tip->text;
            }
        };
        // The grid can still shift as the page around it settles after the
        // import: the pointer rests on the tile where it lies once it has held
        // still, and follows it, as a user's would, if it moved on from there.
        for (int attempt = 0; attempt < 4 && shownTip().empty(); ++attempt) {
            ViewItem card;
            ASSERT_TRUE(log->waitUntil([&] {
                const auto cards = log->visibleCards();
                const auto found = cards.find(seat);
                if (found == cards.end() || !log->settled(found->second)) return false;
                card = found->second;
                return true;
            })) << log->seen();
            application::run({"xdotool", "mousemove", std::to_string(card.x + 40), std::to_string(card.y + 40)}, {"DISPLAY=" + display});
            application::run({"xdotool", "mousemove", std::to_string(card.x), std::to_string(card.y)}, {"DISPLAY=" + display});
            ASSERT_TRUE(log->waitUntil([&] {
                const auto cards = log->visibleCards();
                const auto found = cards.find(seat);
                const bool moved = found == cards.end() || found->second.x != card.x || found->second.y != card.y;
                return !shownTip().empty() || moved;
            })) << log->seen();
        }
        ASSERT_TRUE(log->waitUntil([&] { return !shownTip().empty(); })) << log->seen();
        emailOf[seat] = emailIn(shownTip());
        ASSERT_NO_FATAL_FAILURE(screenshot("alike-tip-" + std::to_string(emailOf.size())));
        application::run({"xdotool", "click", "3"}, {"DISPLAY=" + display});
        ASSERT_TRUE(log->waitUntil([&] {
            const auto* email = log->view("tessory.account.card.menu.email");
            return email && email->visible && email->text == emailOf[seat];
        })) << log->seen();
        ASSERT_NO_FATAL_FAILURE(screenshot("alike-menu-" + std::to_string(emailOf.size())));
        application::run({"xdotool", "click", "3"}, {"DISPLAY=" + display});
        ASSERT_TRUE(log->waitUntil([&] {
            const auto* menu = log->view("tessory.account.card.menu");
            return !menu || !menu->visible;
        })) << log->seen();
    }
    EXPECT_EQ(std::set<std::string>({emailOf[alike[0]], emailOf[alike[1]]}), emails) << "each its own";

    // The Manage tab's rows: the two of one name with their e-mails, the other without.
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.accounts.tab.management"));
    ASSERT_TRUE(log->waitUntil([&] {
        for (const auto& seat : alike) {
            const auto* email = log->view("tessory.workspace.accounts.email." + seat);
            if (!email || !email->visible || email->text != emailOf[seat]) return false;
        }
        const auto* none = log->view("tessory.workspace.accounts.email." + apart);
        return !none || !none->visible;
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("alike-manage-rows"));

    // Removing one asks about it by its e-mail.
    ASSERT_NO_FATAL_FAILURE(click("tessory.workspace.accounts.remove." + alike[0]));
    ASSERT_TRUE(log->waitUntil([&] {
        for (const char* name : {"tessory.account.remove.email", "tessory.account.card.confirmation.email"}) {
            const auto* email = log->view(name);
            if (email && email->visible && email->text == emailOf[alike[0]]) return true;
        }
        return false;
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("alike-removal-confirmation"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.account.remove.cancel"));
}

INSTANTIATE_TEST_SUITE_P(Screens, AccountFlowsEndToEndTests,
                         ::testing::Values(FlowScreen{1280, 800, true}, FlowScreen{1280, 800, false},
                                           FlowScreen{1920, 1080, true}, FlowScreen{1920, 1080, false}),
                         [](const ::testing::TestParamInfo<FlowScreen>& info) {
                             return std::to_string(info.param.width) + (info.param.english ? "English" : "Chinese");
                         });

} // namespace
} // namespace tessory::testing::flows
