/*
 * Runs the account display reader against an in-memory accessibility tree and checks which trees
 * yield an e-mail and which yield a reason for refusal. MenuTree builds one valid open profile
 * menu inside the fake, and the table test alters that tree before handing it to Reader::read. The
 * fake shares its manual clock with the reader and moves it on each attribute copy, so a slow
 * application needs no real waiting. The remaining tests pin the limits on children, ancestors,
 * reads and time, then cancellation and the label patterns.
 */
#include "CodexAccounts/readers/ChatGPTAccountAXDisplayReader.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using Element = ChatGPTAccessibilityElement;
using Value = ChatGPTAccessibilityValue;
using Reason = ChatGPTDisplayUnavailable;
namespace Reader = ChatGPTAccountAXDisplayReader;

// Default owner of a node. kInstance carries the same value, so a node given another pid stands
// for an element of a foreign process.
constexpr pid_t kPid = 4242;

// A tree of nodes with their process and attributes; each attribute may answer
// differently on each read. Every copy is logged and may move the clock.
class FixtureAccessibility final : public ChatGPTAccessibility {
public:
    struct Node {
        pid_t pid = kPid;
        // The transparent comparator lets copyAttribute search with a string_view without building
        // a string first.
        std::map<std::string, std::vector<Copy>, std::less<>> attributes;
    };

    explicit FixtureAccessibility(platform::ManualClock& clock) : clock_(clock) {}

    // Handles are one-based: the first node gets 1 and node() subtracts 1 again, which leaves 0
    // free to mean no element. Each attribute starts with a single answer, which then repeats on
    // every read.
    Element add(std::map<std::string, Value> attributes, pid_t pid = kPid) {
        Node node{pid, {}};
        for (auto& [name, value] : attributes) node.attributes[name] = {Copy{kSuccess, std::move(value)}};
        nodes_.push_back(std::move(node));
        return Element{nodes_.size()};
    }
    // The reference points into a vector, so a later add may invalidate it. An unknown handle
    // makes at() throw.
    Node& node(Element element) { return nodes_.at(element.node - 1); }
    // Replaces all answers of the attribute, so one call can script a change over time. The list
    // must hold at least one answer, because copyAttribute takes the front without checking.
    void set(Element element, const std::string& attribute, std::vector<Copy> answers) {
        node(element).attributes[attribute] = std::move(answers);
    }

    bool isProcessTrusted() override { return trusted; }
    Element applicationElement(pid_t pid) override {
        EXPECT_EQ(pid, kPid);
        return application;
    }
    bool setMessagingTimeout(Element, double seconds) override {
        // A timeout other than 25 ms fails the test, whichever element it is set on.
        EXPECT_EQ(seconds, 0.025);
        return true;
    }
    std::optional<pid_t> processID(Element element) override {
        // Checked here so that an unknown handle gives no process instead of an exception from
        // node().
        if (element.node == 0 || element.node > nodes_.size()) return std::nullopt;
        return node(element).pid;
    }
    Copy copyAttribute(Element element, std::string_view attribute) override {
        // Logged before the lookup, so attempts on missing attributes show up too and an empty log
        // proves that nothing was tried.
        log.push_back({element.node, std::string(attribute)});
        // Time also passes for an attribute the node lacks, as a failed query costs the reader
        // time as well.
        clock_.advance(perCopy);
        auto& answers = node(element).attributes;
        const auto found = answers.find(attribute);
        if (found == answers.end()) return {kAttributeUnsupported, {}};
        auto& queue = found->second;
        auto answer = queue.front();
        // The last answer is kept and repeats: the answers true, false read as true, false, false
        // and so on.
        if (queue.size() > 1) queue.erase(queue.begin());
        return answer;
    }

    bool trusted = true;
    Element application{};
    // At 30 ms, as in the slow case of the table, six copies move the clock by 180 ms, the delay
    // after which BudgetAndCancellation expects a budget to refuse.
    std::chrono::nanoseconds perCopy{1ms};
    std::vector<std::pair<std::uint64_t, std::string>> log;

private:
    // Not owned: the clock must outlive this object, so the tests declare it before the tree.
    platform::ManualClock& clock_;
    std::vector<Node> nodes_;
};

Value text(std::string value) { return Value{std::move(value)}; }
Value element(Element value) { return Value{value}; }
Value flag(bool value) { return Value{value}; }
// A list holds values rather than elements, which is how a child list and a plain attribute can
// share one type.
Value list(std::vector<Element> elements) {
    ChatGPTAccessibilityList values;
    for (auto value : elements) values.push_back(Value{value});
    return Value{std::move(values)};
}

// The profile menu open and focused on one of its items, as the desktop
// application shows it: window > opener button (expanded) > menu > items.
struct MenuTree {
    // Parents are added before their children because AXParent needs an existing handle. The
    // menu's child list is set afterwards for the opposite reason.
    explicit MenuTree(platform::ManualClock& clock) : ax(clock) {
        window = ax.add({{"AXRole", text("AXWindow")}});
        opener = ax.add({{"AXRole", text("AXMenuButton")},
                         {"AXDescription", text("Open profile menu")},
                         {"AXExpanded", flag(true)},
                         {"AXParent", element(window)}});
        menu = ax.add({{"AXRole", text("AXMenu")}, {"AXParent", element(opener)}});
        settings = ax.add({{"AXRole", text("AXMenuItem")}, {"AXTitle", text("Settings")}, {"AXParent", element(menu)}});
        copyID = ax.add({{"AXRole", text("AXMenuItem")},
                         {"AXTitle", text("Copy user ID for ada@example.com")},
                         {"AXParent", element(menu)}});
        // Has a role and nothing else, so a copy of its title or parent answers
        // kAttributeUnsupported.
        separator = ax.add({{"AXRole", text("AXSeparator")}});
        ax.set(menu, "AXChildren", {{0, list({settings, separator, copyID})}});
        // Focus rests on Settings, not on the item with the e-mail, so the reader has to climb to
        // the menu and then search its children.
        ax.application = ax.add({{"AXRole", text("AXApplication")}, {"AXFocusedUIElement", element(settings)}});
    }
    // Changes only the downward list. Items left out keep their AXParent, so the walk up from the
    // focused item still reaches the menu.
    void setChildren(std::vector<Element> children) { ax.set(menu, "AXChildren", {{0, list(std::move(children))}}); }

    FixtureAccessibility ax;
    Element window, opener, menu, settings, copyID, separator;
};

const platform::Uuid kRevision = platform::Uuid::parse("11111111-2222-4333-8444-555555555555").value();
// Wall time is passed in separately from the manual clock, so the expected observation time stays
// the same however many copies are made.
const platform::WallTime kChatGPTAccountAXDisplayReaderNow{std::chrono::seconds(1'800'000'000)};
const ChatGPTDisplayInstance kInstance{kPid, platform::WallTime{std::chrono::seconds(1'799'000'000)}, "/opt/ChatGPT",
                                       "/opt/ChatGPT/chatgpt"};

TEST(ChatGPTAccountAXDisplayReaderTests, ReadsTheOpenProfileMenu) {
    platform::ManualClock clock;
    MenuTree tree(clock);
    const auto result = Reader::read(tree.ax, kInstance, kRevision, kChatGPTAccountAXDisplayReaderNow, clock);
    const auto* observation = std::get_if<ChatGPTDisplayObservation>(&result);
    // The message is evaluated only if the assertion fails, so std::get does not throw on a
    // successful read.
    ASSERT_TRUE(observation) << std::get<Reason>(result);
    // Compares the whole observation, so the instance, revision and time handed in must come back
    // unchanged along with the e-mail.
    EXPECT_EQ(*observation, (ChatGPTDisplayObservation{kInstance, kRevision, kChatGPTAccountAXDisplayReaderNow, ChatGPTDisplayObservation::Field::email,
                                                       "ada@example.com", std::nullopt,
                                                       ChatGPTDisplayObservation::Region::profileMenu}));
    // The separator is skipped after its role; nothing is pressed or written.
    for (const auto& [node, attribute] : tree.ax.log) EXPECT_EQ(attribute.rfind("AX", 0), 0u);
}

TEST(ChatGPTAccountAXDisplayReaderTests, MenuShapesTable) {
    struct Case {
        const char* name;
        // Runs on a complete valid tree just before the read, so a case states only its difference
        // from the good menu.
        std::function<void(MenuTree&)> change;
        std::optional<Reason> reason; // nothing: observed ada@example.com
    };
    const Case cases[] = {
        {"simplified chinese", [](MenuTree& t) { t.ax.set(t.copyID, "AXTitle", {{0, text("复制 ada@example.com 的用户 ID")}}); },
         std::nullopt},
        {"traditional chinese",
         [](MenuTree& t) { t.ax.set(t.copyID, "AXTitle", {{0, text("複製 ada@example.com 的使用者 ID")}}); }, std::nullopt},
        {"chinese opener label", [](MenuTree& t) { t.ax.set(t.opener, "AXDescription", {{0, text("打开个人资料菜单")}}); },
         std::nullopt},
        {"opener found as the menu's title element",
         [](MenuTree& t) {
             // Takes the opener off the parent chain: the menu now hangs directly from the window,
             // and only AXTitleUIElement still leads to the button.
             t.ax.set(t.menu, "AXParent", {{0, element(t.window)}});
             t.ax.set(t.menu, "AXTitleUIElement", {{0, element(t.opener)}});
         },
         std::nullopt},
        {"opener listed twice counts once",
         [](MenuTree& t) { t.ax.set(t.menu, "AXLinkedUIElements", {{0, list({t.opener})}}); }, std::nullopt},
        {"same e-mail in description and title",
         [](MenuTree& t) { t.ax.set(t.copyID, "AXDescription", {{0, text("Copy user ID for ada@example.com")}}); },
         std::nullopt},
        {"truncated e-mail",
         [](MenuTree& t) { t.ax.set(t.copyID, "AXTitle", {{0, text("Copy user ID for ada@exam\u2026")}}); },
         Reason::unsupportedAccountRegion},
        {"different e-mails in one item",
         [](MenuTree& t) { t.ax.set(t.copyID, "AXDescription", {{0, text("Copy user ID for bob@example.com")}}); },
         Reason::unsupportedAccountRegion},
        {"two items with the same e-mail",
         [](MenuTree& t) {
             // The twin is another node with the same address. Two matching items are refused even
             // though they agree, unlike one item that repeats its address in title and
             // description.
             const auto twin = t.ax.add({{"AXRole", text("AXMenuItem")}, {"AXTitle", text("Copy user ID for ada@example.com")}});
             t.setChildren({t.settings, t.copyID, twin});
         },
         Reason::unsupportedAccountRegion},
        {"no copy item", [](MenuTree& t) { t.setChildren({t.settings}); }, Reason::unsupportedAccountRegion},
        {"item text over 512 bytes",
         [](MenuTree& t) {
             // The prefix has 17 bytes, the letters 500 and the domain part 12, which makes 529
             // and so exceeds 512.
             t.ax.set(t.copyID, "AXTitle", {{0, text("Copy user ID for " + std::string(500, 'a') + "@example.com")}});
         },
         Reason::unsupportedAccountRegion},
        {"focus in the main window",
         [](MenuTree& t) { t.ax.set(t.ax.application, "AXFocusedUIElement", {{0, element(t.window)}}); },
         Reason::publicAccountNotVisible},
        {"nothing focused", [](MenuTree& t) { t.ax.set(t.ax.application, "AXFocusedUIElement", {{ChatGPTAccessibility::kNoValue, {}}}); },
         Reason::publicAccountNotVisible},
        {"focus is not an element", [](MenuTree& t) { t.ax.set(t.ax.application, "AXFocusedUIElement", {{0, text("x")}}); },
         Reason::publicAccountNotVisible},
        {"element is its own parent",
         [](MenuTree& t) {
             // As a group the element is no longer a menu item, and its parent link leads back to
             // itself. The walk must end with a reason instead of going round for ever.
             t.ax.set(t.settings, "AXRole", {{0, text("AXGroup")}});
             t.ax.set(t.settings, "AXParent", {{0, element(t.settings)}});
         },
         Reason::publicAccountNotVisible},
        {"another menu", [](MenuTree& t) { t.ax.set(t.opener, "AXDescription", {{0, text("Open sidebar menu")}}); },
         Reason::unsupportedAccountRegion},
        {"opener collapsed", [](MenuTree& t) { t.ax.set(t.opener, "AXExpanded", {{0, flag(false)}}); },
         Reason::unsupportedAccountRegion},
        {"opener of the wrong role", [](MenuTree& t) { t.ax.set(t.opener, "AXRole", {{0, text("AXStaticText")}}); },
         Reason::unsupportedAccountRegion},
        {"two expanded openers",
         [](MenuTree& t) {
             // A second node that is expanded and labelled like the opener makes the choice
             // ambiguous. Linking the same opener again, as in the earlier case, does not.
             const auto other = t.ax.add({{"AXRole", text("AXButton")},
                                          {"AXTitle", text("Open profile menu")},
                                          {"AXExpanded", flag(true)}});
             t.ax.set(t.menu, "AXLinkedUIElements", {{0, list({other})}});
         },
         Reason::unsupportedAccountRegion},
        {"five linked elements",
         [](MenuTree& t) {
             // The window is not an opener, so it adds no second candidate; the length of the list
             // is what makes this read fail.
             t.ax.set(t.menu, "AXLinkedUIElements", {{0, list({t.window, t.window, t.window, t.window, t.window})}});
         },
         Reason::readUnavailable},
        {"menu closed before the final test",
         [](MenuTree& t) { t.ax.set(t.opener, "AXExpanded", {{0, flag(true)}, {0, flag(false)}}); },
         Reason::unsupportedAccountRegion},
        {"focus moved before the final test",
         [](MenuTree& t) {
             // The first read of the focus gives Settings and later ones the copy item. Both
             // belong to the same menu, so even a move inside it voids the result.
             t.ax.set(t.ax.application, "AXFocusedUIElement", {{0, element(t.settings)}, {0, element(t.copyID)}});
         },
         Reason::unsupportedAccountRegion},
        {"menu without children", [](MenuTree& t) { t.setChildren({}); }, Reason::unsupportedAccountRegion},
        {"children not a list", [](MenuTree& t) { t.ax.set(t.menu, "AXChildren", {{0, text("x")}}); },
         Reason::unsupportedAccountRegion},
        {"item of another process", [](MenuTree& t) { t.ax.node(t.copyID).pid = 1; }, Reason::readUnavailable},
        {"ancestor of another process", [](MenuTree& t) { t.ax.node(t.menu).pid = 1; }, Reason::readUnavailable},
        {"a copy fails", [](MenuTree& t) { t.ax.set(t.copyID, "AXTitle", {{ChatGPTAccessibility::kCannotComplete, {}}}); },
         Reason::readUnavailable},
        {"not trusted", [](MenuTree& t) { t.ax.trusted = false; }, Reason::permissionRequired},
        {"application too slow", [](MenuTree& t) { t.ax.perCopy = 30ms; }, Reason::readUnavailable},
    };
    for (const auto& testCase : cases) {
        // A new clock and tree for each case, since used-up answers, log entries and elapsed time
        // would otherwise carry over.
        platform::ManualClock clock;
        MenuTree tree(clock);
        testCase.change(tree);
        const auto result = Reader::read(tree.ax, kInstance, kRevision, kChatGPTAccountAXDisplayReaderNow, clock);
        if (testCase.reason) {
            // Guards the std::get below, which would throw on the other alternative. A failure
            // here leaves the whole test, so later cases do not run.
            ASSERT_TRUE(std::holds_alternative<Reason>(result)) << testCase.name;
            EXPECT_EQ(std::get<Reason>(result), *testCase.reason) << testCase.name;
        } else {
            ASSERT_TRUE(std::holds_alternative<ChatGPTDisplayObservation>(result))
                << testCase.name << ": " << std::get<Reason>(result);
            EXPECT_EQ(std::get<ChatGPTDisplayObservation>(result).value, "ada@example.com") << testCase.name;
        }
    }
}

TEST(ChatGPTAccountAXDisplayReaderTests, TwentyFiveChildrenAreRefusedUnread) {
    platform::ManualClock clock;
    MenuTree tree(clock);
    const auto item = tree.ax.add({{"AXRole", text("AXMenuItem")}, {"AXTitle", text("Copy user ID for ada@example.com")}});
    // The same handle 25 times, one more than the list of 24 used further down.
    tree.setChildren(std::vector<Element>(25, item));
    EXPECT_EQ(std::get<Reason>(Reader::read(tree.ax, kInstance, kRevision, kChatGPTAccountAXDisplayReaderNow, clock)), Reason::unsupportedAccountRegion);
    // No copy may name the item, so the length of the list has to be judged before a child is
    // read. The reason alone would not show this, because repeated matches are refused with the
    // same one.
    for (const auto& [node, attribute] : tree.ax.log) EXPECT_NE(node, item.node) << attribute;
    // Now 24 entries name one element whose title is a valid label. The read is still refused, and
    // only the reason is checked here.
    tree.setChildren(std::vector<Element>(24, tree.settings));
    tree.ax.set(tree.settings, "AXTitle", {{0, text("Copy user ID for ada@example.com")}});
    EXPECT_EQ(std::get<Reason>(Reader::read(tree.ax, kInstance, kRevision, kChatGPTAccountAXDisplayReaderNow, clock)), Reason::unsupportedAccountRegion);
}

TEST(ChatGPTAccountAXDisplayReaderTests, WalkUpStopsAfterTwelveElements) {
    platform::ManualClock clock;
    MenuTree tree(clock);
    // A chain of 12 groups below the menu: the menu would be the 13th element.
    auto below = tree.menu;
    Element first{};
    // Each pass hangs a new group under the previous one, so first ends as the deepest. Walking up
    // from it uses all 12 steps on groups and never gets to the menu's role.
    for (int index = 0; index < 12; ++index) {
        first = tree.ax.add({{"AXRole", text("AXGroup")}, {"AXParent", element(below)}});
        below = first;
    }
    tree.ax.set(tree.ax.application, "AXFocusedUIElement", {{0, element(first)}});
    EXPECT_EQ(std::get<Reason>(Reader::read(tree.ax, kInstance, kRevision, kChatGPTAccountAXDisplayReaderNow, clock)), Reason::publicAccountNotVisible);
}

TEST(ChatGPTAccountAXDisplayReaderTests, BudgetAndCancellation) {
    platform::ManualClock clock;
    Reader::Budget budget(clock, {});
    // Exactly the maximum number of reads must pass. The clock stands still meanwhile, so the
    // throw on the next read comes from the count alone.
    for (int index = 0; index < Reader::kMaximumAttributeReads; ++index) budget.consumeAttributeRead();
    EXPECT_THROW(budget.consumeAttributeRead(), Reader::Failure);

    // Created before the clock moves and without a read charged to it, so its first read is
    // refused for elapsed time only. Exactly 180 ms is already too late.
    Reader::Budget late(clock, {});
    clock.advance(180ms);
    EXPECT_THROW(late.consumeAttributeRead(), Reader::Failure);

    std::stop_source stop;
    MenuTree tree(clock);
    // The stop is requested before the read begins. The tree itself is valid, so cancellation is
    // what makes the read fail, and the empty log shows that it is noticed before the first copy.
    stop.request_stop();
    EXPECT_EQ(std::get<Reason>(Reader::read(tree.ax, kInstance, kRevision, kChatGPTAccountAXDisplayReaderNow, clock, stop.get_token())),
              Reason::readUnavailable);
    EXPECT_TRUE(tree.ax.log.empty());

    // The application's own implementation has no tree to read.
    EXPECT_EQ(std::get<Reason>(Reader::read(*unavailableChatGPTAccessibility(), kInstance, kRevision, kChatGPTAccountAXDisplayReaderNow, clock)),
              Reason::readUnavailable);
}

TEST(ChatGPTAccountAXDisplayReaderTests, EmailOfLabelTable) {
    // Labels must match a pattern exactly. The refused ones have no address, a second space, a
    // lower-case first letter, a missing Chinese ending or a domain without a dot.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Copy user ID for ada@example.com", "ada@example.com"},
        {"复制 ada@example.com 的用户 ID", "ada@example.com"},
        {"複製 ada@example.com 的使用者 ID", "ada@example.com"},
        {"Copy user ID for ", std::nullopt},
        {"Copy user ID for  ada@example.com", std::nullopt},
        {"copy user ID for ada@example.com", std::nullopt},
        {"复制 ada@example.com", std::nullopt},
        {"复制 的用户 ID", std::nullopt},
        {"Copy user ID for ada@example", std::nullopt},
    };
    for (const auto& [label, expected] : cases) EXPECT_EQ(Reader::email(label), expected) << label;
}

} // namespace
} // namespace tessory::app
