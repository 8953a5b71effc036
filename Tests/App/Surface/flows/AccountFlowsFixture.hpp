#pragma once
// The account flows of the real application, end to end: the test build of
// the application (`tessory-e2e`) on a private virtual screen, driven with
// xdotool, with
// - a home of its own below a folder chain no other user can write (the
//   Codex home refuses anything below /tmp), whose Codex home the real Codex
//   command line made;
// - a private D-Bus session with a real Secret Service (gnome-keyring),
//   where the application keeps the saved accounts;
// - a local HTTPS issuer (sign-in page, token and usage endpoints) with its
//   own certificate authority, the only one the application trusts;
// - a test browser as the URL opener, which opens the sign-in page at the
//   issuer and then follows the callback to the application's listener.
// The application's probe logs where each account control is and what each
// card shows; the fixture reads that log to find what to click and to wait
// for what the user would see.

#include "App/CodexAccounts/CodexAccountsTestSupport.hpp"
#include "App/CodexAccounts/CodexTransportTestSupport.hpp"
#include "App/CodexAccounts/signin/LoopbackTestSupport.hpp"
#include "App/Surface/support/ApplicationProcess.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "TestSupport/TestHttpsServer.hpp"

#include <nlohmann/json.hpp>

namespace tessory::platform::testing {
class PrivateSecretServiceSession;
}

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <algorithm>
#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tessory::testing::flows {

// One account control as the probe last logged it.
struct ViewItem {
    bool visible = false;
    bool enabled = false;
    // Its centre on the screen and its size.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string text;
    // A card's fields (plan, quota, resets, reset, name, lamp, current, and
    // as drawn: shown (the caption), minText (its smallest text in pixels),
    // truncated (how many of its texts are cut short), resetGap (the room
    // between the reset count and the time to the next reset) with
    // resetSize (the reset line's text size), mark (the current account's
    // mark)).
    std::map<std::string, std::string> fields;
    // The probe's pass that logged this state.
    std::uint64_t since = 0;
};

// A start of the application (its views compiled, its stores and keyring
// opened) on two busy cores takes far longer than any later event.
inline constexpr std::chrono::seconds kStartBudget{180};

// The application's log, read line by line, with the probe's lines kept as
// the views' latest state.
class ApplicationLog {
public:
    explicit ApplicationLog(int fd) : fd_(fd) {}

    // Reads until `done` holds; false when the log ended or nothing arrived
    // for the event time-out. `done` is asked only between the probe's
    // passes: a read can end inside one, whose later lines (a page's views
    // after the first in name order) would still be missing.
    bool waitUntil(const std::function<bool()>& done);
    // The same within `budget`: for a step that is tried again when its
    // result has not shown by then.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds budget);
    bool waitForLine(const std::string& text) {
        return waitUntil([&] { return all_.find(text) != std::string::npos; });
    }
    bool waitForLine(const std::string& text, std::chrono::milliseconds budget) {
        return waitUntil([&] { return all_.find(text) != std::string::npos; }, budget);
    }

    const ViewItem* view(const std::string& name) const;
    // Shown, and its centre inside the window and every clip above it: where
    // the user sees it.
    bool inView(const std::string& name) const;
    // Every view whose name begins with `prefix`, by name.
    std::map<std::string, ViewItem> views(const std::string& prefix) const;
    // The probe's passes so far.
    std::uint64_t passes() const { return passes_; }
    // The clicks and keys the application has taken so far (each let go
    // over one of its windows). A pass read after a click was sent may
    // still have been logged before the click arrived; the passes after the
    // click's own line show what it set off.
    std::uint64_t inputs() const { return inputs_; }
    // Whether nothing the probe watches has changed, come or gone for the
    // last `quiet` passes, counted from pass `from` at the earliest: the
    // views have come to rest since then.
    bool atRest(std::uint64_t quiet, std::uint64_t from) const {
        return passes_ >= std::max({lastChange_, lastMotion_, from}) + quiet;
    }
    // Whether `item` has stayed as logged for the last two passes with no
    // card gliding and the panel's outline at rest meanwhile: a control
    // there is where a click finds it. A glide's frames can lie further
    // apart than two passes on busy cores, so an item that did not move
    // between them may still be on its way; and a window still to shrink to
    // its outline moves nothing the probe sees, but a click sent before it
    // reaches the views against the window's frame from before.
    bool settled(const ViewItem& item) const { return passes_ >= std::max(item.since, lastMotion_) + 2; }
    // Whether a click sent now lands on `item`: shown, enabled, laid out and
    // settled. A control logged with no size has not been placed yet (its
    // page is still being made, so it sits at its parent's corner) and may
    // stay there for passes before the layout reaches it.
    bool clickable(const ViewItem& item) const {
        return item.visible && item.enabled && item.width > 0 && item.height > 0 && settled(item);
    }
    // The cards on screen, by seat.
    std::map<std::string, ViewItem> visibleCards() const;
    // Every card the views hold, shown or not (behind the import form).
    const std::map<std::string, ViewItem>& cards() const { return cards_; }
    const std::string& seen() const { return all_; }
    // Reads what the application still writes until its output closes (it
    // ended) or `budget` runs out; true when it closed. The probe writes all
    // the time, so an application asked to end while nobody reads would
    // block on its full pipe and never get to its end.
    bool readToEnd(std::chrono::milliseconds budget);

private:
    void consume(const std::string& line);

    int fd_;
    std::string pending_;
    std::string all_;
    std::map<std::string, ViewItem> views_;
    std::map<std::string, ViewItem> cards_;
    std::map<std::string, bool> cut_;
    std::uint64_t passes_ = 0;
    std::uint64_t inputs_ = 0;
    std::uint64_t lastChange_ = 0;
    // The last pass that found a card gliding or the outline on its way.
    std::uint64_t lastMotion_ = 0;
    // Some of a pass's lines have been read but not its closing tick: the
    // views are half old, half new, and no check looks at them until the
    // rest arrives.
    bool midPass_ = false;
};

// A login the local issuer knows, with tokens that stay valid for a month of
// real time.
TestLogin issuerLogin(int number);

// Ends the application as the desktop session does (SIGTERM), reading its log
// until it has ended; its wait status.
int endAsTheSessionEnds(application::Child& application, ApplicationLog* log);

// A usage reading for the issuer to answer with: the 5-hour window used by
// `usedPercent` and reset `resetIn` from now, the weekly one less used.
nlohmann::json usageReading(double usedPercent, std::chrono::seconds resetIn, std::int64_t resetCredits);

// Where a test runs the application: its virtual screen, the session's
// language, a home of its own, the private bus with its keyring, the local
// HTTPS services and their certificate authority, the loopback ports a
// sign-in listens on, and the URL opener.
struct DesktopSession {
    std::string display;
    std::filesystem::path home;
    std::string language; // "en" or "zh_CN"
    std::string busAddress;
    const TestHttpsServer* issuer = nullptr;
    std::array<std::uint16_t, 2> loopbackPorts{};
    std::string browser;
};

// The application's environment in that session (the home's XDG folders, Qt's
// runtime folder made inside the home, the leak suppressions), `extra` last.
std::vector<std::string> desktopEnvironment(const DesktopSession& session, const std::vector<std::string>& extra = {});

// The session's keyring for one test, emptied; why not, when it cannot run.
::testing::AssertionResult emptiedSessionKeyring(platform::testing::PrivateSecretServiceSession*& session);

// The screen the flows run on and the language the panel shows.
struct FlowScreen {
    int width = 1280;
    int height = 800;
    bool english = true;

    friend void PrintTo(const FlowScreen& screen, std::ostream* out) {
        *out << screen.width << "x" << screen.height << (screen.english ? " English" : " Chinese");
    }
};

class AccountFlowsTest : public application::ApplicationOnVirtualScreenTest {
protected:
    explicit AccountFlowsTest(FlowScreen screen = {})
        : ApplicationOnVirtualScreenTest("account-flows-artifacts", std::to_string(screen.width) + "x" +
                                                                        std::to_string(screen.height) + "x24"),
          screen_(screen) {}

    bool english() const { return screen_.english; }
    int screenWidth() const { return screen_.width; }

    void SetUp() override;
    void TearDown() override;

    std::filesystem::path home() const { return home_.path(); }
    std::filesystem::path codexHome() const { return home_.path() / ".codex"; }
    // Qt's runtime folder for every Qt process the test starts, inside its
    // home (so it goes with the test), made when first asked for: without one
    // Qt falls back to a folder shared in /tmp that stays behind.
    std::filesystem::path runtimeFolder() const;

    // The real command line with the test's home and nothing else of ours.
    platform::ProcessResult commandLine(const std::vector<std::string>& arguments,
                                        std::optional<std::string> input = std::nullopt) const;

    // Starts the application, opens the panel on the home, switches the
    // account pool on and waits for the accounts card with the saved
    // accounts restored.
    void startAndOpenAccounts();
    // Switches the account pool on as a user does: the rail's settings, the
    // modules section, the module switches, and back to the home, where the
    // accounts card then shows.
    void switchOnAccountPool();
    // Clicks the control; it must be on screen and enabled. A control of the
    // import form is first scrolled into the accounts card (see reveal).
    void click(const std::string& name);
    // The import form keeps its size in the accounts card, which is lower
    // than the form, and scrolls there: turns the wheel over the form's
    // heading texts, as a user does, until the control lies within the card.
    void reveal(const std::string& name);
    void clickAt(int x, int y);
    void key(const std::string& keys);
    void screenshot(const std::string& name);
    // The accounts card's grid between its header and its foot.
    void expectGridBetweenHeaderAndFoot(const std::string& step);
    // The folder of this test's screenshots below `artifacts`.
    std::string artifactFolder() const;
    // Waits until this many cards are on screen.
    bool waitForCards(std::size_t count);

    // Puts `text` on the clipboard, owned by xclip until another program
    // takes it or the test's X server ends.
    void holdClipboard(const std::string& text);

    TestHttpsServer issuer;
    std::unique_ptr<ApplicationLog> log;

private:
    FlowScreen screen_;
    TemporaryDirectory home_{"tessory-flows", Backing::privateChain};
    std::array<std::uint16_t, 2> ports_ = freePorts();
    platform::testing::PrivateSecretServiceSession* secrets_ = nullptr;
    int step_ = 0;
};

} // namespace tessory::testing::flows
