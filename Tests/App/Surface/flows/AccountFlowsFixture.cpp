#include "App/Surface/flows/AccountFlowsFixture.hpp"

#include "TessoryPlatform/pasteboard/VirtualDisplay.hpp"

#include "TessoryPlatform/keychain/KeychainSecretServiceSession.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"


#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <optional>
#include <sstream>
#include <thread>

namespace tessory::testing::flows {

using namespace application;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kProbe = "tessory-e2e: ";

// "a=1|b=2" into its fields.
std::map<std::string, std::string> fieldsOf(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::istringstream stream(text);
    std::string field;
    while (std::getline(stream, field, '|')) {
        const auto equals = field.find('=');
        if (equals != std::string::npos) fields[field.substr(0, equals)] = field.substr(equals + 1);
    }
    return fields;
}

double unixNow() { return static_cast<double>(std::time(nullptr)); }

} // namespace

void ApplicationLog::consume(const std::string& line) {
    const auto at = line.find(kProbe);
    if (at == std::string::npos) return;
    std::istringstream stream(line.substr(at + kProbe.size()));
    std::string kind;
    std::string name;
    stream >> kind >> name;
    if (kind == "tick") {
        ++passes_;
        midPass_ = false;
        if (name == "moving") lastMotion_ = passes_;
        return;
    }
    if (kind == "input") {
        inputs_ = std::stoull(name);
        return;
    }
    lastChange_ = passes_;
    midPass_ = true;
    if (kind == "cut") {
        int isCut = 0;
        stream >> isCut;
        cut_[name] = isCut == 1;
        return;
    }
    if (kind == "gone") {
        // "gone card <seat>" and "gone cut <name>" name what they end after
        // their kind.
        if (name == "card" || name == "cut") {
            const std::string kindGone = name;
            stream >> name;
            if (kindGone == "card") cards_.erase(name);
            else cut_.erase(name);
            return;
        }
        views_.erase(name);
        return;
    }
    ViewItem item;
    item.since = passes_;
    int visible = 0;
    int enabled = 0;
    stream >> visible >> enabled >> item.x >> item.y >> item.width >> item.height;
    item.visible = visible == 1;
    item.enabled = enabled == 1;
    std::getline(stream >> std::ws, item.text);
    if (kind == "card") {
        item.fields = fieldsOf(item.text);
        cards_[name] = item;
    } else if (kind == "view") {
        views_[name] = item;
    }
}

bool ApplicationLog::waitUntil(const std::function<bool()>& done) {
    // The probe logs all the time, so the bound is on the whole wait: a safety
    // limit for a broken application, never a timing check.
    return waitUntil(done, std::chrono::milliseconds(3 * kEventTimeoutMilliseconds));
}

bool ApplicationLog::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds budget) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    // What already arrived counts before the first check, so a check never
    // passes on a state the application has since left.
    for (pollfd ready{fd_, POLLIN, 0}; ::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0;) {
        char buffer[4096];
        const auto count = ::read(fd_, buffer, sizeof buffer);
        if (count <= 0) break;
        pending_.append(buffer, static_cast<std::size_t>(count));
    }
    for (;;) {
        for (auto newline = pending_.find('\n'); newline != std::string::npos; newline = pending_.find('\n')) {
            const std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            if (line.find("tessory-e2e: tick") == std::string::npos) all_ += line + "\n";
            consume(line);
        }
        if (!midPass_ && done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Quiet is no failure within the budget: a start on busy cores can
        // keep the log silent for a while before the probe ticks.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd descriptor{fd_, POLLIN, 0};
        if (::poll(&descriptor, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 1))) <= 0) return false;
        char buffer[4096];
        const auto count = ::read(fd_, buffer, sizeof buffer);
        // An application that ended inside a pass leaves that pass as it is.
        if (count <= 0) return midPass_ && done();
        pending_.append(buffer, static_cast<std::size_t>(count));
    }
}

bool ApplicationLog::readToEnd(std::chrono::milliseconds budget) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd descriptor{fd_, POLLIN, 0};
        if (::poll(&descriptor, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
        if ((descriptor.revents & (POLLIN | POLLHUP)) == 0) continue;
        char buffer[4096];
        const auto count = ::read(fd_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        pending_.append(buffer, static_cast<std::size_t>(count));
    }
    for (auto newline = pending_.find('\n'); newline != std::string::npos; newline = pending_.find('\n')) {
        const std::string line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        if (line.find("tessory-e2e: tick") == std::string::npos) all_ += line + "\n";
        consume(line);
    }
    return true;
}

int endAsTheSessionEnds(application::Child& application, ApplicationLog* log) {
    ::kill(application.pid, SIGTERM);
    // Read while it ends, so that it never waits on its own output; what it
    // says on the way out (a sanitizer's report) belongs to a failure.
    if (log && application.output >= 0) log->readToEnd(std::chrono::minutes(5));
    const int status = waitFor(application.pid);
    application.pid = -1;
    return status;
}

const ViewItem* ApplicationLog::view(const std::string& name) const {
    const auto found = views_.find(name);
    return found == views_.end() ? nullptr : &found->second;
}

std::map<std::string, ViewItem> ApplicationLog::views(const std::string& prefix) const {
    std::map<std::string, ViewItem> found;
    for (auto at = views_.lower_bound(prefix); at != views_.end() && at->first.starts_with(prefix); ++at) {
        found.insert(*at);
    }
    return found;
}

bool ApplicationLog::inView(const std::string& name) const {
    const auto* item = view(name);
    const auto found = cut_.find(name);
    return item && item->visible && found != cut_.end() && !found->second;
}

std::map<std::string, ViewItem> ApplicationLog::visibleCards() const {
    std::map<std::string, ViewItem> cards;
    for (const auto& [seat, card] : cards_) {
        if (card.visible) cards.emplace(seat, card);
    }
    return cards;
}

TestLogin issuerLogin(int number) {
    TestLogin login;
    const auto n = std::to_string(number);
    login.accountID = "acct-flow-" + n;
    login.userID = "user-flow-" + n;
    login.email = "flow" + n + "@example.com";
    login.name = "Flow Account " + n;
    login.subject = "auth0|flow-" + n;
    login.refreshToken = "rt_flow_" + n + "_issued_by_the_local_issuer";
    login.expiry = unixNow() + 30.0 * 86'400;
    return login;
}

nlohmann::json usageReading(double usedPercent, std::chrono::seconds resetIn, std::int64_t resetCredits) {
    const double now = unixNow();
    return {{"plan_type", "pro"},
            {"rate_limit",
             {{"allowed", true},
              {"limit_reached", false},
              {"primary_window",
               {{"used_percent", usedPercent},
                {"limit_window_seconds", 18'000},
                {"reset_at", now + static_cast<double>(resetIn.count())}}},
              {"secondary_window",
               {{"used_percent", usedPercent / 4},
                {"limit_window_seconds", 604'800},
                {"reset_at", now + 6 * 86'400.0}}}}},
            {"rate_limit_reset_credits", {{"available_count", resetCredits}}}};
}

std::vector<std::string> desktopEnvironment(const DesktopSession& session, const std::vector<std::string>& extra) {
    const auto home = session.home.string();
    const auto runtime = session.home / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const auto locale = session.language == "en" ? std::string("en_US.UTF-8") : session.language + ".UTF-8";
    std::vector<std::string> environment{
        "DISPLAY=" + session.display, "QT_QUICK_BACKEND=software", "LANG=" + locale, "LANGUAGE=" + session.language,
        "LC_ALL=", "LC_MESSAGES=", "HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share",
        "XDG_CONFIG_HOME=" + home + "/.config", "XDG_CACHE_HOME=" + home + "/.cache",
        "XDG_STATE_HOME=" + home + "/.local/state", "XDG_RUNTIME_DIR=" + runtime.string(),
        "DBUS_SESSION_BUS_ADDRESS=" + session.busAddress,
        "TESSORY_E2E_AUTHORIZATION_ORIGIN=" + session.issuer->origin(),
        "TESSORY_E2E_BACKEND_ORIGIN=" + session.issuer->origin(),
        "TESSORY_E2E_TRUST_ANCHOR=" + session.issuer->caCertificatePath().string(),
        "TESSORY_E2E_LOOPBACK_PORTS=" + std::to_string(session.loopbackPorts[0]) + "," +
            std::to_string(session.loopbackPorts[1]),
        "TESSORY_E2E_BROWSER=" + session.browser,
        "LSAN_OPTIONS=suppressions=" TESSORY_TEST_SOURCE_DIR "/support/ApplicationLeaks.supp"};
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

::testing::AssertionResult emptiedSessionKeyring(platform::testing::PrivateSecretServiceSession*& session) {
    std::string reason;
    session = platform::testing::PrivateSecretServiceSession::shared(reason);
    if (session == nullptr)
        return ::testing::AssertionFailure()
               << "a private D-Bus session with gnome-keyring is part of the test machine: " << reason;
    if (!session->removeAllKeychainItems()) return ::testing::AssertionFailure() << "the keyring was not emptied";
    return ::testing::AssertionSuccess();
}

void AccountFlowsTest::SetUp() {
    ApplicationOnVirtualScreenTest::SetUp();
    if (HasFatalFailure()) return;
#if !defined(TESSORY_CODEX_CLI) || !defined(TESSORY_NODE)
    FAIL() << "the Codex command line from npm is part of the test machine (cmake/TessoryCodexCli.cmake)";
#else
    // The command line makes its home as it does for a new user, and logs
    // out again: a home without a login, as after "codex logout". (An
    // API-key login in the home holds back every account change: it is no
    // login a switch could keep aside and give back.)
    for (const auto& arguments : {std::vector<std::string>{"login", "--with-api-key"}, std::vector<std::string>{"logout"}}) {
        const auto result = commandLine(arguments, "sk-test-made-the-home\n");
        ASSERT_TRUE(result.succeeded()) << std::string(result.standardOutput.begin(), result.standardOutput.end())
                                        << std::string(result.standardError.begin(), result.standardError.end());
    }
    ASSERT_TRUE(std::filesystem::is_directory(codexHome()));
    ASSERT_FALSE(std::filesystem::exists(codexHome() / "auth.json"));
    // The accounts go to a real Secret Service, empty at the start.
    ASSERT_TRUE(emptiedSessionKeyring(secrets_));
    // Each run's screenshots alone.
    std::filesystem::remove_all(artifacts / artifactFolder());
    issuer.on("/oauth/authorize", TestHttpReply::text(200, "Sign in to continue"));
#endif
}

void AccountFlowsTest::TearDown() {
    if (application.pid > 0) {
        // Ended as the desktop session ends it, so its journals are settled.
        const int status = endAsTheSessionEnds(application, log.get());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << (log ? log->seen() : "");
    }
    ApplicationOnVirtualScreenTest::TearDown();
}

platform::ProcessResult AccountFlowsTest::commandLine(const std::vector<std::string>& arguments,
                                                      std::optional<std::string> input) const {
#if defined(TESSORY_CODEX_CLI) && defined(TESSORY_NODE)
    platform::ProcessRequest request;
    request.executable = TESSORY_NODE;
    request.arguments = {TESSORY_CODEX_CLI};
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    request.environment = {{"HOME", home().string()}, {"PATH", "/usr/bin:/bin"}, {"NO_COLOR", "1"}};
    if (input) request.standardInput = platform::Bytes(input->begin(), input->end());
    request.timeout = std::chrono::minutes(2);
    return platform::runProcess(request, {}, platform::SystemClock::shared());
#else
    (void)arguments;
    (void)input;
    return {};
#endif
}

std::filesystem::path AccountFlowsTest::runtimeFolder() const {
    const auto runtime = home() / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    return runtime;
}

void AccountFlowsTest::startAndOpenAccounts() {
    application = spawn({TESSORY_E2E_EXECUTABLE},
                        desktopEnvironment({display, home(), english() ? "en" : "zh_CN", secrets_->busAddress(),
                                            &issuer, ports_, TESSORY_TEST_SOURCE_DIR "/flows/test-browser.py"}),
                        true);
    log = std::make_unique<ApplicationLog>(application.output);
    ASSERT_TRUE(log->waitForLine("stage presence settled", kStartBudget)) << log->seen();
    clickAt(screenWidth() / 2, 12);
    ASSERT_TRUE(log->waitForLine("stage controlCenter settled")) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("panel-open"));
    ASSERT_NO_FATAL_FAILURE(switchOnAccountPool());
    ASSERT_TRUE(log->waitForLine("saved accounts restored")) << log->seen();
    ASSERT_TRUE(log->waitUntil([&] {
        const auto* add = log->view("tessory.account.add-header");
        return add && add->visible && add->enabled;
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("accounts-card-ready"));
    // The card is as wide as the grid's reference page or more: the header
    // is in its wide form, its icon buttons in their 18 and 20 point frames.
    EXPECT_EQ(log->view("tessory.account.add-header")->width, 18);
    EXPECT_EQ(log->view("tessory.account.workspace-more")->width, 20);
}

void AccountFlowsTest::expectGridBetweenHeaderAndFoot(const std::string& step) {
    // In the expanded accounts card (the home's own card leaves the command
    // line's row to the ChatGPT card's footer), the grid stands in the middle
    // of the room between the header and that row, which stands at the
    // card's foot: no bare room under the row, and as much above the grid as
    // below it.
    const auto* card = log->view("tessory.workspace.card.accounts");
    const auto* grid = log->view("tessory.account.home-grid");
    const auto* row = log->view("tessory.account.cli-row");
    const auto* header = log->view("tessory.account.workspace-header");
    ASSERT_TRUE(card && grid && row && header && row->visible) << step << "\n" << log->seen();
    const int cardBottom = card->y + card->height / 2;
    const int rowTop = row->y - row->height / 2;
    const int rowBottom = row->y + row->height / 2;
    const int gridTop = grid->y - grid->height / 2;
    const int gridBottom = grid->y + grid->height / 2;
    const int headerBottom = header->y + header->height / 2;
    // The card's own margin under its content.
    EXPECT_LE(cardBottom - rowBottom, 44) << step << ": room left under the command line's row";
    EXPECT_LE(std::abs((gridTop - headerBottom) - (rowTop - gridBottom)), 12)
        << step << ": " << gridTop - headerBottom << " above the grid, " << rowTop - gridBottom << " below it";
}

void AccountFlowsTest::switchOnAccountPool() {
    // The home shows no accounts card while the pool is off.
    ASSERT_TRUE(log->waitUntil([&] { return log->view("tessory.workspace.card.user") != nullptr; })) << log->seen();
    EXPECT_EQ(log->view("tessory.workspace.card.accounts"), nullptr) << "no accounts card while the pool is off";
    ASSERT_NO_FATAL_FAILURE(click("tessory.settings.open"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.settings.key.modules"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.settings.modules.open"));
    ASSERT_NO_FATAL_FAILURE(screenshot("module-settings"));
    ASSERT_NO_FATAL_FAILURE(click("tessory.settings.module.accounts"));
    // Back to the home, a page at a time, as Escape goes.
    ASSERT_TRUE(log->waitForLine("saved accounts restored")) << log->seen();
    key("Escape");
    ASSERT_TRUE(log->waitUntil([&] { return log->view("tessory.settings.key.modules") != nullptr; })) << log->seen();
    key("Escape");
    ASSERT_TRUE(log->waitUntil([&] {
        const auto* card = log->view("tessory.workspace.card.accounts");
        return card && card->visible;
    })) << log->seen();
    ASSERT_NO_FATAL_FAILURE(screenshot("home-with-accounts"));
}

void AccountFlowsTest::reveal(const std::string& name) {
    const std::string card = "tessory.workspace.card.accounts";
    // The band of the card's body that a control is clicked in, about its centre.
    constexpr int kAbove = 75;
    constexpr int kBelow = 100;
    // The editor under the pointer takes a turn for its own text first.
    for (int turn = 0; turn < 24; ++turn) {
        ViewItem cardAt;
        ViewItem itemAt;
        std::optional<ViewItem> over;
        bool inCard = true;
        ASSERT_TRUE(log->waitUntil([&] {
            const auto* c = log->view(card);
            const auto* i = log->view(name);
            if (!i || !log->settled(*i)) return false;
            // Not in the card: a page shows the form at its size.
            if (!c || !c->visible) {
                inCard = false;
                return true;
            }
            cardAt = *c;
            itemAt = *i;
            over.reset();
            for (const char* text : {"tessory.account.json-hint", "tessory.account.json-subtitle",
                                     "tessory.account.json-title"}) {
                const auto* heading = log->view(text);
                if (heading && heading->y >= c->y - kAbove - 5 && heading->y <= c->y + kBelow) {
                    over = *heading;
                    break;
                }
            }
            return true;
        })) << name << "\n" << log->seen();
        if (!inCard) return;
        // Where the card holds the form whole, the control is already in view.
        if (log->inView(name)) return;
        const bool below = itemAt.y > cardAt.y + kBelow;
        const bool above = itemAt.y < cardAt.y - kAbove;
        if (!below && !above) return;
        const int x = over ? over->x : cardAt.x;
        const int y = over ? over->y : cardAt.y - kAbove;
        run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", below ? "5" : "4"},
            {"DISPLAY=" + display});
        const auto seen = log->passes();
        ASSERT_TRUE(log->waitUntil([&] { return log->passes() >= seen + 3; })) << log->seen();
    }
    FAIL() << name << " stays outside the card\n" << log->seen();
}

void AccountFlowsTest::click(const std::string& name) {
    if (name.starts_with("tessory.account.json-") && !name.starts_with("tessory.account.json-menu")) {
        ASSERT_NO_FATAL_FAILURE(reveal(name));
    }
    const ViewItem* item = nullptr;
    // Shown, enabled, and where it is for two passes of the probe with no
    // card gliding and the outline at rest: a control that the layout or
    // the window still moves would be missed.
    ASSERT_TRUE(log->waitUntil([&] {
        item = log->view(name);
        return item && log->clickable(*item);
    })) << name << " never showed enabled\n"
        << log->seen();
    clickAt(item->x, item->y);
}

void AccountFlowsTest::clickAt(int x, int y) {
    const auto taken = log ? log->inputs() : 0;
    run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}, {"DISPLAY=" + display});
    // Until the application has taken the click, the passes it logs show
    // the views from before it: a click that reaches it late (on busy
    // cores: this process's fork, xdotool, the X server) would leave passes
    // enough in the log to pass for the views at rest after it.
    if (log) {
        ASSERT_TRUE(log->waitUntil([&] { return log->inputs() > taken; }))
            << "the click at (" << x << ", " << y << ") never reached the application\n"
            << log->seen();
    }
}

void AccountFlowsTest::key(const std::string& keys) {
    const auto taken = log ? log->inputs() : 0;
    run({"xdotool", "key", keys}, {"DISPLAY=" + display});
    // As for a click: what the keys set off is logged after they arrived.
    if (log) {
        ASSERT_TRUE(log->waitUntil([&] { return log->inputs() > taken; }))
            << keys << " never reached the application\n" << log->seen();
    }
}

void AccountFlowsTest::screenshot(const std::string& name) {
    // The picture shows a step's end, not the home still growing for it:
    // the views first rest for half a second (five passes of the probe)
    // after the step, which itself may take a pass to begin.
    constexpr std::uint64_t kQuiet = 5;
    if (log) {
        const auto from = log->passes();
        ASSERT_TRUE(log->waitUntil([&] { return log->atRest(kQuiet, from); }))
            << "the views never came to rest for " << name << "\n" << log->seen();
    }
    // Whatever the application drew for the last step is on screen after
    // its next frame.
    std::this_thread::sleep_for(300ms);
    // What the probe logged meanwhile is the state pictured.
    if (log) log->waitUntil([] { return true; });
    const ViewItem* card = log ? log->view("tessory.workspace.card.accounts") : nullptr;
    const std::optional<ViewItem> pictured = card ? std::optional(*card) : std::nullopt;
    char number[8];
    std::snprintf(number, sizeof number, "%02d-", ++step_);
    const auto folder = artifacts / artifactFolder();
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(captureScreen(display, folder / (number + name + ".png"))) << name;
    // The accounts card in the picture is the one the step ends with.
    if (!pictured) return;
    const auto taken = log->passes();
    ASSERT_TRUE(log->waitUntil([&] { return log->atRest(kQuiet, taken); })) << name << "\n" << log->seen();
    const ViewItem* after = log->view("tessory.workspace.card.accounts");
    ASSERT_NE(after, nullptr) << name;
    EXPECT_TRUE(after->visible == pictured->visible && after->x == pictured->x && after->y == pictured->y &&
                after->width == pictured->width && after->height == pictured->height)
        << name << " pictured the accounts card at " << pictured->width << "x" << pictured->height << " ("
        << pictured->x << ", " << pictured->y << ") while it was still on its way to " << after->width << "x"
        << after->height << " (" << after->x << ", " << after->y << ")";
}

std::string AccountFlowsTest::artifactFolder() const {
    // A parameter's "Test/1280English" is one folder, not two.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

bool AccountFlowsTest::waitForCards(std::size_t count) {
    return log->waitUntil([&] { return log->visibleCards().size() == count; });
}

void AccountFlowsTest::holdClipboard(const std::string& text) {
    // xclip, another X client, takes the clipboard and serves it from the
    // background until another owner takes it or the test's X server ends;
    // it has taken it once its foreground process returns. (A Qt owner
    // forked from this threaded process could hang on a lock held at the
    // fork.)
    ASSERT_EQ(platform::testing::runWithDisplay(display, {"xclip", "-selection", "clipboard", "-i"}, &text), 0)
        << "the clipboard's owner did not start";
}

} // namespace tessory::testing::flows
