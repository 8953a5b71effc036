// Every page of the real shell, in both languages, read as an assistive
// technology reads it: every control that takes a click or a key has an
// accessible role and name, and answers its role's press or toggle; every
// text value a view gives reaches the item's accessible element; every
// identifier the views promise stands on its page; and a control with help
// shows that help under the resting pointer
// (moved there with xdotool on the private X server), with the same text as
// its accessible description; every symbol is the icon catalogue's
// picture, never a typed character standing in for one; and every text,
// tip, accessible name and description reads in the panel's language (no
// Chinese in English, no English word in Chinese but what each keeps), the
// import form's lines for a pasted batch that repeats a login included.
//
// On a 1280 by 800 and a 1920 by 1080 screen. With TESSORY_SHELL_SCREENSHOTS
// set, each tip shown is saved there as
// help-tip-PAGE-LANGUAGE-SIZE-CONTROL.png.

#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "App/PluginMarketplace/cli/CodexCLIPrefixFixtures.hpp"
#include "App/PluginMarketplace/cli/CodexCLIServiceFixture.hpp"
#include "App/Notes/support/ScriptedNotesProvider.hpp"
#include "App/Surface/support/FurnishedShell.hpp"
#include "App/Surface/support/LayoutAudit.hpp"
#include "App/Surface/support/PictureRules.hpp"
#include "App/Surface/support/ShownLanguage.hpp"
#include "App/Surface/support/SignedInOwnAccount.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "FileTray/reception/SurfaceFileReception.hpp"
#include "FileTray/tray/SurfaceFileTray.hpp"
#include "Notes/controller/WorkspaceNotesController.hpp"
#include "NativeModules/weather/WorkspaceOpenMeteoWeatherProvider.hpp"
#include "PluginMarketplace/cli/CodexCLIUpdateModel.hpp"
#include "Surface/files/FileImageProviders.hpp"
#include "Surface/files/FileTrayRuntime.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "NativeModules/weather/WorkspaceWeatherController.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TestSupport/TestHttpsServer.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"
#include "TessoryUserAccountStorage/scope/DevelopmentStorageScopes.hpp"
#include "TessoryUserAccountStorage/storage/ProtectedBlobStorage.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProfilePendingVault.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProtectedSessionVault.hpp"
#include "TestSupport/FakeAccountService.hpp"
#include "TestSupport/FakeAccountServiceClient.hpp"
#include "UserAccountViews/model/ControllerProfilePageSource.hpp"
#include "UserAccountViews/model/FriendsPageModel.hpp"
#include "UserAccountViews/model/HelpTipRules.hpp"
#include "UserAccountViews/model/UserProfilePageModel.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QPointer>
#include <QProcess>
#include <QPainter>
#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QQmlContext>
#include <QRegularExpression>
#include <QResource>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tessory::app::testing {
namespace accessibility_audit {

using boundary::SurfaceRequest;
using boundary::SurfaceStage;
using namespace std::chrono_literals;

// The attached Accessible object of an item, when its view gave it one.
QObject* accessibleOf(QQuickItem* item) {
    for (QObject* child : item->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) return child;
    return nullptr;
}

// The roles of something a person presses, types into or drags.
bool isControlRole(int role) {
    static const std::set<int> roles = {
        QAccessible::Button,      QAccessible::CheckBox,     QAccessible::RadioButton, QAccessible::ComboBox,
        QAccessible::Link,        QAccessible::PageTab,      QAccessible::MenuItem,    QAccessible::ListItem,
        QAccessible::Slider,      QAccessible::SpinBox,      QAccessible::EditableText, QAccessible::Grip,
        QAccessible::ButtonMenu,  QAccessible::ButtonDropDown, QAccessible::ScrollBar,  QAccessible::Dial,
        QAccessible::ToolTip,     QAccessible::Cell,         QAccessible::Row,         QAccessible::Indicator,
    };
    return roles.count(role) > 0;
}

bool drawn(QQuickItem* item) {
    for (auto* at = item; at; at = at->parentItem()) {
        if (!at->isVisible() || at->opacity() <= 0.01) return false;
    }
    return item->width() > 0 && item->height() > 0;
}

// Whether the item itself takes a click or a key.
bool takesInput(QQuickItem* item) {
    if (!item->isEnabled()) return false;
    // A mouse area's own "enabled" (which hides the item's) says whether it takes the press.
    if (item->inherits("QQuickMouseArea"))
        return item->property("enabled").toBool() && item->property("acceptedButtons").toInt() != 0;
    if (item->activeFocusOnTab()) return true;
    if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
        return !item->property("readOnly").toBool();
    for (QObject* child : item->children())
        if (child->inherits("QQuickTapHandler") && child->property("enabled").toBool()) return true;
    return false;
}

QString describe(QQuickItem* item) {
    QStringList path;
    for (auto* at = item; at && path.size() < 4; at = at->parentItem()) {
        const QString name = at->objectName();
        path.prepend(name.isEmpty() ? QString::fromLatin1(at->metaObject()->className()) : name);
        if (!name.isEmpty()) break;
    }
    return path.join(QStringLiteral(" > "));
}

struct Finding {
    QString item;
    QString problem;
    // The page's picture (page-language-size) the finding was made on.
    std::string picture;
};

// One line per finding, the page and the control first: a cut log still
// shows which failed where.
std::string findingLines(const std::vector<Finding>& findings) {
    std::string lines;
    for (const auto& finding : findings)
        lines += (finding.picture.empty() ? std::string() : finding.picture + ": ") + finding.item.toStdString() +
                 ": " + finding.problem.toStdString() + "\n";
    return lines;
}

// Said at once, on a line of its own, as well as in the test's report.
void announce(const std::string& what) {
    std::printf("accessibility check failed: %s\n", what.c_str());
    std::fflush(stdout);
}

// The control an input item belongs to: itself or one of its nearest
// ancestors with an accessible role of a control. Null when the nearest
// accessible ancestor is no control; `hidden` when one of them is ignored on
// purpose (a backdrop that closes a menu, a layer out of use).
QQuickItem* controlOf(QQuickItem* item, bool& hidden) {
    hidden = false;
    int steps = 0;
    for (auto* at = item; at && steps < 4; at = at->parentItem(), ++steps) {
        QObject* attached = accessibleOf(at);
        if (!attached) continue;
        if (attached->property("ignored").toBool()) {
            hidden = true;
            return nullptr;
        }
        // A role the view left unset is the item's own (a field's is editable text).
        int role = attached->property("role").toInt();
        if (role == QAccessible::NoRole)
            if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(at)) role = face->role();
        if (isControlRole(role)) return at;
    }
    // An ancestor further up may still hide the whole branch.
    for (auto* at = item; at; at = at->parentItem()) {
        if (QObject* attached = accessibleOf(at); attached && attached->property("ignored").toBool()) {
            hidden = true;
            return nullptr;
        }
    }
    return nullptr;
}

// Whether the view handles the attached Accessible's action signal (such as
// "pressAction()"): Qt Quick offers a button's press and a check box's
// toggle whether or not anything answers them.
bool handlesAction(QObject* attached, const char* signal) {
    struct Signals : QObject {
        using QObject::isSignalConnected;
    };
    const int index = attached->metaObject()->indexOfSignal(signal);
    return index >= 0 && (attached->*(&Signals::isSignalConnected))(attached->metaObject()->method(index));
}

// The action an assistive technology uses on a control of `role`: a check
// box or radio button is toggled, a button, link, tab, row, menu item or pop-up
// pressed; none for the rest (a slider's steps, a field's focus).
const char* actionSignalOf(int role) {
    switch (role) {
    case QAccessible::CheckBox:
    case QAccessible::RadioButton: return "toggleAction()";
    case QAccessible::Button:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::ListItem:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ComboBox:
    case QAccessible::Cell:
    case QAccessible::Row: return "pressAction()";
    default: return nullptr;
    }
}

// A control's action, as a screen reader takes it: its role's action must be
// answered by the view.
void auditAction(QQuickItem* control, QAccessibleInterface* face, std::vector<Finding>& findings) {
    QObject* attached = accessibleOf(control);
    if (!attached || !face) return;
    const char* signal = actionSignalOf(face->role());
    if (signal && !handlesAction(attached, signal))
        findings.push_back({describe(control), QStringLiteral("has the role of a control but answers no ") +
                                                   QString::fromLatin1(signal).chopped(2)});
}

// Every drawn item that gives a text value (its `accessibleValue`) gives it
// to the accessibility interface, where a screen reader reads it: as its
// value, and in its description, which the desktop's accessibility bus
// carries where it carries no text value.
void auditValues(QQuickItem* item, std::vector<Finding>& findings) {
    if (!item->isVisible()) return;
    const QString value = item->property("accessibleValue").toString();
    if (drawn(item) && !value.isEmpty()) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
        const QString read = face ? face->text(QAccessible::Value) : QString();
        if (read != value)
            findings.push_back({describe(item), QStringLiteral("gives the value \"") + value +
                                                    QStringLiteral("\" but its accessible element reads \"") + read +
                                                    QStringLiteral("\"")});
        const QString described = face ? face->text(QAccessible::Description) : QString();
        if (!described.contains(value))
            findings.push_back({describe(item), QStringLiteral("gives the value \"") + value +
                                                    QStringLiteral("\" but its accessible description is \"") +
                                                    described + QStringLiteral("\"")});
    }
    for (auto* child : item->childItems()) auditValues(child, findings);
}

void auditControls(QQuickItem* item, std::vector<Finding>& findings, std::set<QQuickItem*>& seen) {
    if (!item->isVisible()) return;
    if (drawn(item) && takesInput(item)) {
        bool hidden = false;
        QQuickItem* control = controlOf(item, hidden);
        if (!hidden) {
            if (!control) {
                findings.push_back({describe(item), QStringLiteral("takes input but has no control role")});
            } else if (seen.insert(control).second) {
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
                const QString name = face ? face->text(QAccessible::Name) : QString();
                if (name.trimmed().isEmpty())
                    findings.push_back({describe(control), QStringLiteral("has no accessible name")});
                auditAction(control, face, findings);
            }
        }
    }
    for (auto* child : item->childItems()) auditControls(child, findings, seen);
}

// A hover tip a view lays under one of its controls: hidden, it stays
// with the control it belongs to.
bool isHelpTip(const QQuickItem* item) {
    return item->objectName() == QLatin1String("tessory.help") ||
           item->objectName() == QLatin1String("tessory.market.help");
}

// Characters the views once typed in place of a symbol (a terminal's prompt,
// a note, a play triangle, a pencil, sparkles, the language's letters, the
// update's clock and circular arrow, an upgrade arrow, the weather's sun,
// clouds, rain, snow, fog and bolt, a gift, a calendar).
bool isTypedSymbol(const QString& text) {
    static const std::set<QString> stand_ins = {
        QStringLiteral("›_"), QStringLiteral("♪"), QStringLiteral("▶"), QStringLiteral("✎"), QStringLiteral("✦"),
        QStringLiteral("Aa"), QStringLiteral("◷"), QStringLiteral("↻"), QStringLiteral("↑"), QStringLiteral("‹"),
        QStringLiteral("›"),  QStringLiteral("⟳"), QStringLiteral("☀"), QStringLiteral("☁"), QStringLiteral("☂"),
        QStringLiteral("❄"),  QStringLiteral("≋"), QStringLiteral("⚡"), QStringLiteral("🎁"), QStringLiteral("📅"),
    };
    // A disclosure's triangle, a star or a box typed before a title.
    static const QString prefixes[] = {QStringLiteral("▸ "), QStringLiteral("▾ "), QStringLiteral("★ "),
                                       QStringLiteral("☆ "), QStringLiteral("☑ "), QStringLiteral("☐ "),
                                       QStringLiteral("‹ ")};
    for (const QString& prefix : prefixes)
        if (text.startsWith(prefix)) return true;
    // A step's arrow typed after its word.
    if (text.endsWith(QStringLiteral(" ›")) || text.endsWith(QStringLiteral(" ▸"))) return true;
    return stand_ins.count(text.trimmed()) > 0;
}

// Every drawn symbol is a catalogue picture: no text is a typed stand-in,
// and every icon button draws its catalogue icon.
void auditSymbols(QQuickItem* item, std::vector<Finding>& findings) {
    if (!item->isVisible()) return;
    if (drawn(item) && item->inherits("QQuickText") && isTypedSymbol(item->property("text").toString()))
        findings.push_back({describe(item), QStringLiteral("types \"") + item->property("text").toString() +
                                                QStringLiteral("\" in place of a symbol")});
    if (drawn(item)) {
        for (auto* child : item->childItems()) {
            if (child->objectName() != QLatin1String("iconButtonIcon")) continue;
            if (!child->isVisible() || child->property("role").toString().isEmpty())
                findings.push_back({describe(item), QStringLiteral("is an icon button without a catalogue icon")});
        }
    }
    for (auto* child : item->childItems()) auditSymbols(child, findings);
}

// The texts the pages show as the fixtures stored them, the same in both
// languages: the saved accounts' names, the clipboard's saved texts, the own
// account's people (and the initials their avatars draw), the chosen city,
// the staged files' names.
const QStringList& storedTexts() {
    static const QStringList stored = [] {
        QStringList texts = {QStringLiteral("周五下午三点在二号会议室评审天气卡片"),
                             QStringLiteral("git commit -m \"Keep the weather card's refresh in view\""),
                             QStringLiteral("Delivery to 12 Harbour Road, Flat 3"),
                             QStringLiteral("Ada Lovelace"),
                             QStringLiteral("Grace Hopper"),
                             QStringLiteral("Hedy Lamarr"),
                             QStringLiteral("AL"),
                             QStringLiteral("GH"),
                             QStringLiteral("HL"),
                             QStringLiteral("北京"),
                             QStringLiteral("notes.txt"),
                             QStringLiteral("plan.txt")};
        for (int number = 1; number <= 8; ++number) texts.append(QStringLiteral("Person %1").arg(number));
        return texts;
    }();
    return stored;
}

// Every text drawn, every tip held for the pointer and every accessible
// name, description and value of the page, in the language the panel shows
// (see ShownLanguage.hpp for what each language keeps of the other).
void auditLanguage(QQuickItem* item, product::ProductLanguage language, std::vector<Finding>& findings) {
    for (const auto& found : shownLanguageFindings(item, language, storedTexts()))
        findings.push_back({found.item, found.problem});
}

// The identifiers each page must show, from the views' own contracts: the
// surface everywhere, the settings console's keys and sections, the home's
// dock, clipboard tile, quick note and show-all buttons and its command-line
// row.
struct PageIdentifiers {
    const char* page;
    std::vector<const char*> identifiers;
};

const std::vector<PageIdentifiers>& identifierTable() {
    static const std::vector<PageIdentifiers> table = {
        {"home",
         {"tessory.workspace.apps.dock", "tessory.clipboard.home.preview", "tessory.workspace.notes.quick-input",
          "tessory.workspace.notes.quick-clear", "tessory.workspace.weather.show-all", "tessory.account.cli",
          "tessory.account.cli.source"}},
        {"settings",
         {"tessory.settings.console", "tessory.settings.sections", "tessory.settings.key.panel",
          "tessory.settings.key.appearance", "tessory.settings.key.modules", "tessory.settings.key.system",
          "tessory.settings.section.panel"}},
    };
    return table;
}

// Controls whose help the views promise, by page ("*": every page that
// draws it), found by identifier.
struct HelpControl {
    const char* page;
    const char* identifier;
};

const std::vector<HelpControl>& helpTable() {
    static const std::vector<HelpControl> table = {
        {"*", "tessory.workspace.language-toggle"},
        {"*", "tessory.workspace.arrangement-toggle"},
        {"home", "tessory.account.cli.source"},
        {"home", "tessory.workspace.apps.dock-add"},
        {"aiWorkspace", "tessory.ai.back"},
        {"home", "tessory.account.header-logo"},
    };
    return table;
}

// The text of the hover tip shown in the window, or empty.
QString shownTip(QQuickItem* item) {
    if (!item) return {};
    const QString name = item->objectName();
    if ((name == QLatin1String("tessory.help") || name == QLatin1String("tessory.market.help")) && item->isVisible()) {
        for (auto* child : item->childItems())
            // Without the invisible marks that keep its Chinese words whole on its lines.
            if (child->objectName() == QLatin1String("tessory.help-tip"))
                return child->property("text").toString().remove(QChar(0x2060)).remove(QChar(0x200B));
    }
    for (auto* child : item->childItems())
        if (const QString text = shownTip(child); !text.isEmpty()) return text;
    return {};
}

// The panel's hover tip shown in the window, or null.
QQuickItem* shownTipItem(QQuickItem* item) {
    if (!item) return nullptr;
    if (item->objectName() == QLatin1String("tessory.help") && item->isVisible()) return item;
    for (auto* child : item->childItems())
        if (auto* found = shownTipItem(child)) return found;
    return nullptr;
}

QString tipBoxText(const QRectF& box) {
    return QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height());
}

// How far a tip's nearest edge lies from its control's (0 when they touch
// or overlap), and the most a tip lies from its own: the gap and a few
// points more.
double tipGap(const QRectF& tip, const QRectF& control) {
    const double dx = std::max({0.0, control.left() - tip.right(), tip.left() - control.right()});
    const double dy = std::max({0.0, control.top() - tip.bottom(), tip.top() - control.bottom()});
    return std::max(dx, dy);
}
constexpr double kTipNextTo = 16.5;

// Held weakly: resting on one control may make a view rebuild another.
struct DrawnHelp {
    QPointer<QQuickItem> tip;
    QPointer<QQuickItem> target;
    QString text;
};

// Every help a drawn control of the page carries.
void collectHelp(QQuickItem* item, std::vector<DrawnHelp>& helps) {
    if (!item->isVisible() || item->opacity() <= 0.01) return;
    for (auto* child : item->childItems()) {
        if (!isHelpTip(child)) {
            collectHelp(child, helps);
            continue;
        }
        auto* target = qobject_cast<QQuickItem*>(child->property("target").value<QObject*>());
        const QString text = child->property("text").toString();
        if (target && drawn(target) && !text.trimmed().isEmpty()) helps.push_back({child, target, text});
    }
}

// Whether the pointer can rest on the item's middle: inside the window and
// inside every ancestor that clips it (a list scrolled past it hides it).
bool pointerReaches(QQuickItem* item, const QQuickWindow& window) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    if (!QRectF(0, 0, window.width(), window.height()).contains(centre)) return false;
    for (auto* at = item->parentItem(); at; at = at->parentItem())
        if (at->clip() && !at->mapRectToScene(QRectF(0, 0, at->width(), at->height())).contains(centre)) return false;
    return true;
}

// The description an assistive technology reads for the control: its own,
// or, for a part of a control (a button's label), the control's.
QString descriptionOf(QQuickItem* item) {
    int steps = 0;
    for (auto* at = item; at && steps < 4; at = at->parentItem(), ++steps) {
        if (QObject* attached = accessibleOf(at)) {
            const QString description = attached->property("description").toString();
            if (!description.isEmpty()) return description;
        }
    }
    return {};
}

QString pictureName(const QString& text) {
    QString name;
    for (const QChar c : text) name += c.isLetterOrNumber() || c == u'.' || c == u'-' ? c : QChar(u'_');
    return name.left(80);
}

// Help texts the views' contracts give, in both languages: each shows under
// the pointer on a page of the check.
struct PromisedHelp {
    const char* chinese;
    const char* english;
};

const std::vector<PromisedHelp>& promisedHelpTable() {
    static const std::vector<PromisedHelp> table = {
        // The accounts header, its add and refresh buttons, the open-ChatGPT button.
        {"ChatGPT 账号", "ChatGPT accounts"},
        {"添加账号", "Add account"},
        {"更新状态", "Update status"},
        {"打开当前 ChatGPT，不切换账号。", "Open the current ChatGPT installation without switching accounts."},
        // An account card's expansion; the overview's add tile.
        {"展开账号详情与操作", "Expand account details and actions"},
        {"选择 JSON 或官方登录添加账号", "Add an account from JSON or by official sign-in"},
        // The dock's add, the notes' and the weather's show-all, the clipboard tile's copy.
        {"添加 App", "Add App"},
        {"打开备忘录", "Open Notes"},
        {"显示全部", "Show all"},
        {"复制完整原文", "Copy full original"},
        // The AI page's back, the command line's source, the launch at login switch.
        {"返回", "Back"},
        {"查看 CLI 版本与来源", "Show CLI versions and sources"},
        {"登录这台电脑后自动打开 Tessory。", "Automatically open Tessory after signing in to this computer."},
        // The rail's and the home's language, AI and arrangement buttons.
        {"切换到英文", "Switch to Simplified Chinese"},
        {"进入 AI 页面", "Show AI pages"},
        {"解锁后拖动整张卡片，资料卡保持固定。", "Unlock to drag whole cards. Your profile stays pinned."},
    };
    return table;
}

class AccessibilityAuditXvfbTests : public ::testing::TestWithParam<QSize> {
protected:
    // Every page with its content, as the layout check draws it: the account
    // cards, the AI pages' settings, the clipboard's texts, the strip's facts,
    // the market's plugin with its actions.
    FurnishedShell shell;
    ShellViewHarness* harness = nullptr;

    // How the shell is furnished: as the layout check's, unless a check of
    // other states furnishes it otherwise.
    virtual FurnishedShell::Options furnished() { return {}; }

    void SetUp() override {
        ASSERT_TRUE(tessory::testing::onPath("xdotool")) << "xdotool is part of the build's packages";
        const std::string failure = shell.start(
            GetParam(), QStringLiteral("a11y-music-%1x%2").arg(GetParam().width()).arg(GetParam().height()),
            furnished());
        ASSERT_TRUE(failure.empty()) << failure;
        harness = shell.harness.get();
    }

    void TearDown() override {
        shell.finish();
        harness = nullptr;
    }

    void settle() { shell.settle(); }

    // Settles until the panel holds its size over two settles in a row, and
    // what `busy` says is in flight has ended: a page whose content comes
    // from another thread (the friends list) grows after a plain settle,
    // and the panel then still moves towards its height.
    void settleSize(const std::function<bool()>& busy = {}) {
        const auto sizes = [this] {
            std::vector<double> held;
            for (const char* name : {"glass", "pageScroller", "tessory.workspace.global-actions.scroll"}) {
                QQuickItem* item = harness->item(name);
                held.push_back(item ? item->width() : -1);
                held.push_back(item ? item->height() : -1);
                held.push_back(item ? item->property("contentHeight").toDouble() : -1);
            }
            return held;
        };
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        auto last = sizes();
        for (int holding = 0; holding < 2 && std::chrono::steady_clock::now() < deadline;) {
            settle();
            const auto now = sizes();
            holding = now == last && !(busy && busy()) ? holding + 1 : 0;
            last = now;
        }
    }

    // What of the shown page and the rail the panel's foot cuts off with no
    // sign of more (empty: the page is drawn whole), with the boxes.
    std::string cutOfPage() {
        QQuickItem* glass = harness->item("glass");
        if (!glass) return "no panel";
        const auto boxOf = [](QQuickItem* item) {
            return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
        };
        PageAtPanelFoot drawn;
        drawn.body = panelContourOf(glass).body;
        if (QQuickItem* page = drawnItem("pageScroller")) {
            drawn.pageView = boxOf(page);
            drawn.pageOverflows = page->property("contentHeight").toDouble() > page->height() + 0.5;
            drawn.pageCue = drawnItem("pageScrollCue") != nullptr;
        }
        if (QQuickItem* rail = drawnItem("tessory.workspace.global-actions.scroll")) {
            drawn.rail = boxOf(rail);
            drawn.railScrolls = rail->property("natural").toDouble() > rail->height() + 0.5;
            drawn.railCue = drawnItem("tessory.workspace.global-actions.cue") != nullptr;
            drawn.railLast = boxOf(drawnItem("tessory.quit.request"));
        }
        std::string cut;
        for (const auto& each : cutAtPanelFoot(drawn)) cut += each + "; ";
        if (!cut.empty())
            cut += "the panel's body " + tipBoxText(drawn.body).toStdString() + ", the page's view " +
                tipBoxText(drawn.pageView).toStdString() + ", the rail " + tipBoxText(drawn.rail).toStdString();
        return cut;
    }

    QQuickItem* drawnItem(const char* name) {
        auto* found = tessory::testing::findItem(harness->view().rootObject(), QString::fromLatin1(name));
        return found && drawn(found) ? found : nullptr;
    }

    // Whether the pointer leaves for a corner after each rest; inside an
    // expanded account card it stays, as the card closes once it is left.
    bool leaveToCorner = true;

    // Rests the real pointer on the middle of `target` until `settled` holds,
    // and says whether it did. On a busy machine the pointer may reach the
    // place the control was measured at before the control has settled there
    // (a page still growing), so the control never feels it (`felt` stays
    // false): the pointer then rests again on the control where it is now, a
    // pixel further in, three rests at most. Once the control feels the
    // pointer, `settled` has 30 seconds (with `restAgainAfter`, that long
    // before the pointer leaves and rests again); `wasFelt` tells the two
    // failures apart (a missing tip, or a pointer the control never felt).
    bool restUntil(const QPointer<QQuickItem>& target, const std::function<bool()>& felt,
                   const std::function<bool()>& settled, const std::string& what, bool& wasFelt,
                   std::optional<QPointF> at = std::nullopt,
                   std::optional<std::chrono::seconds> restAgainAfter = std::nullopt) {
        using clock = std::chrono::steady_clock;
        const auto pump = [this] { shell.accounts.drain(); };
        wasFelt = false;
        for (int rest = 0; rest < 3 && target; ++rest) {
            // A rest made again after the control felt the pointer starts
            // from a corner, so the control feels it arrive anew.
            if (rest > 0 && wasFelt && leaveToCorner)
                tessory::testing::MouseDeliveries(harness->view())
                    .moveTo(harness->view().mapToGlobal(QPoint(1, 1)), "a corner", pump);
            const QPointF spot = at.value_or(QPointF(target->width() / 2, target->height() / 2));
            const QPointF centre = target->mapToScene(
                QPointF(std::min(spot.x() + rest, target->width() - 1), std::min(spot.y() + rest, target->height() - 1)));
            tessory::testing::MouseDeliveries(harness->view())
                .moveTo(harness->view().mapToGlobal(centre.toPoint()), what, pump);
            auto unfeltSince = clock::now();
            std::optional<clock::time_point> feltSince;
            while (target) {
                if (settled()) return true;
                const auto now = clock::now();
                if (felt()) {
                    wasFelt = true;
                    if (!feltSince) feltSince = now;
                    if (restAgainAfter && now - *feltSince > *restAgainAfter) break;
                    if (now - *feltSince > 30s) return false;
                } else {
                    if (feltSince) unfeltSince = now;
                    feltSince.reset();
                    if (now - unfeltSince > 5s) break;
                }
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                pump();
            }
        }
        return settled();
    }

    // Where the last tip restOn saw was drawn, and the contour then (scene
    // coordinates; empty when none showed).
    QRectF lastTipBox;
    tessory::app::testing::PanelContourBoxes lastTipContour;
    // The language guide's callout while it showed with that tip.
    QRectF lastGuideBox;

    // Rests the pointer on the help's control until its tip shows; the text
    // of the tip shown then (empty when none showed, another control's when
    // that one lies over it), the pointer left in a corner. `felt` says
    // whether the control felt the pointer.
    QString restOn(const DrawnHelp& help, const std::string& picture, bool& felt) {
        const auto pump = [this] { shell.accounts.drain(); };
        QString tip;
        restUntil(
            help.target, [&] { return help.tip && help.tip->property("shown").toBool(); },
            [&] {
                tip = shownTip(harness->view().contentItem());
                if (tip == help.text || !help.tip) return true;
                // Another control's tip over this one.
                return !tip.isEmpty() && !help.tip->property("shown").toBool();
            },
            picture, felt);
        lastTipBox = {};
        lastTipContour = {};
        lastGuideBox = {};
        if (QQuickItem* drawnTip = shownTipItem(harness->view().contentItem()); drawnTip && tip == help.text) {
            lastTipBox = drawnTip->mapRectToScene(QRectF(0, 0, drawnTip->width(), drawnTip->height()));
            lastTipContour = tessory::app::testing::panelContourOf(harness->item("glass"));
            if (auto* guide = tessory::testing::findItem(harness->view().rootObject(),
                                                         QStringLiteral("tessory.workspace.language-guide"));
                guide && guide->isVisible() && guide->opacity() > 0)
                lastGuideBox = guide->mapRectToScene(QRectF(0, 0, guide->width(), guide->height()));
        }
        if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder && tip == help.text)
            harness->view().grabWindow().save(QString::fromUtf8(folder) + "/help-tip-" +
                                              QString::fromStdString(picture) + ".png");
        if (leaveToCorner)
            tessory::testing::MouseDeliveries(harness->view())
                .moveTo(harness->view().mapToGlobal(QPoint(1, 1)), "a corner", pump);
        return tip;
    }

    // Rests the pointer on every control of the page that carries help and
    // has not shown it yet in this language. What each showed is written
    // down in `shown` (text → where); the helps not shown so far, with why,
    // in `notShown`; what went wrong in `findings`.
    void hoverEveryHelp(const std::string& picture, std::set<QString>& done, std::map<QString, std::string>& shown,
                        std::map<QString, std::string>& notShown, std::vector<Finding>& findings,
                        const QString& within = {}) {
        // The language guide is read alone: no other tip opens while it
        // shows. Dismissed first, as a user would, so every tip can open.
        if (harness->panelModel().guides()->languageGuideShown()) {
            harness->panelModel().guides()->acknowledgeLanguageGuide();
            settle();
        }
        // Collected again after each rest: a view may rebuild its items on
        // hover (an expanded account card does).
        std::set<QString> tried;
        for (int index = 0; index < 400; ++index) {
            std::vector<DrawnHelp> helps;
            QQuickItem* root = within.isEmpty() ? harness->view().rootObject() : drawnItem(within.toLatin1().constData());
            if (!root) break;
            collectHelp(root, helps);
            DrawnHelp help;
            QString where;
            QString key;
            for (const DrawnHelp& each : helps) {
                where = describe(each.target);
                key = where + QStringLiteral("|") + each.text;
                if (done.count(key) || tried.count(key)) continue;
                help = each;
                break;
            }
            if (!help.target) break;
            tried.insert(key);
            if (!pointerReaches(help.target, harness->view())) {
                notShown.insert_or_assign(key, picture + ": " + where.toStdString() + " \"" + help.text.toStdString() +
                                          "\" lies outside its scroll area");
                continue;
            }
            const QString name = help.target->objectName().isEmpty() ? QStringLiteral("help-%1").arg(index)
                                                                      : pictureName(help.target->objectName());
            bool felt = false;
            const QString tip = restOn(help, picture + "-" + name.toStdString(), felt);
            if (!help.tip || !help.target) continue;
            // Another control's tip over this one: the view gives this help
            // in another state (an account card's title once it is expanded).
            if (tip != help.text && !tip.isEmpty() && !help.tip->property("shown").toBool()) {
                notShown.insert_or_assign(key, picture + ": " + where.toStdString() + " \"" + help.text.toStdString() +
                                          "\" lies under \"" + tip.toStdString() + "\"");
                continue;
            }
            done.insert(key);
            notShown.erase(key);
            if (tip != help.text) {
                const QString problem =
                    tip.isEmpty() ? (felt ? QStringLiteral("shows no tip for 30 s on hover, not its help \"") + help.text +
                                                QStringLiteral("\"")
                                          : QStringLiteral("never felt the pointer in three rests (its help \"") +
                                                help.text + QStringLiteral("\")"))
                                  : QStringLiteral("shows \"") + tip + QStringLiteral("\" on hover, not its help \"") +
                                        help.text + QStringLiteral("\"");
                findings.push_back({where, problem, picture});
                announce(picture + ": " + where.toStdString() + ": " + problem.toStdString());
                continue;
            }
            shown.emplace(help.text, picture + " " + where.toStdString());
            // Drawn inside the contour's body: past its sides the window
            // shows nothing, so a tip there is cut.
            if (!lastTipContour.body.isEmpty() &&
                !tessory::app::testing::insidePanelContour(lastTipContour, lastTipBox, 1)) {
                findings.push_back({where,
                                    QStringLiteral("its tip %1 reaches past the contour's body %2 and its tab %3")
                                        .arg(tipBoxText(lastTipBox), tipBoxText(lastTipContour.body),
                                             tipBoxText(lastTipContour.tab)),
                                    picture});
                announce(picture + ": " + where.toStdString() + ": " + findings.back().problem.toStdString());
            }
            // The guide's callout is read whole: a tip over it hides its words
            // or its buttons.
            if (!lastGuideBox.isEmpty() && lastGuideBox.intersects(lastTipBox)) {
                findings.push_back({where,
                                    QStringLiteral("its tip %1 lies over the language guide %2")
                                        .arg(tipBoxText(lastTipBox), tipBoxText(lastGuideBox)),
                                    picture});
                announce(picture + ": " + where.toStdString() + ": " + findings.back().problem.toStdString());
            }
            // Next to its control: a tip a row away reads as the help of
            // whatever it stands beside (it steps farther only to keep off
            // the guide's callout). The control's own label beside it (a
            // switch's) is part of what it stands next to, and it lies over
            // none of it.
            const QRectF control = tessory::app::HelpTipRules::extentOf(harness->view().contentItem(), help.target);
            if (const QRectF over = lastTipBox.intersected(control); over.width() * over.height() > 1) {
                findings.push_back({where,
                                    QStringLiteral("its tip %1 lies over its control and its label %2")
                                        .arg(tipBoxText(lastTipBox), tipBoxText(control)),
                                    picture});
                announce(picture + ": " + where.toStdString() + ": " + findings.back().problem.toStdString());
            }
            if (lastGuideBox.isEmpty() && !lastTipBox.isEmpty() && tipGap(lastTipBox, control) > kTipNextTo) {
                findings.push_back({where,
                                    QStringLiteral("its tip %1 lies %2 from its control %3")
                                        .arg(tipBoxText(lastTipBox))
                                        .arg(tipGap(lastTipBox, control))
                                        .arg(tipBoxText(control)),
                                    picture});
                announce(picture + ": " + where.toStdString() + ": " + findings.back().problem.toStdString());
            }
            // A control says it to assistive technologies too; a text's tip
            // (a cut title shown whole) is read as the text itself.
            bool hidden = false;
            if (!controlOf(help.target, hidden) || hidden) continue;
            if (const QString description = descriptionOf(help.target); !description.contains(help.text)) {
                findings.push_back({where,
                                    QStringLiteral("describes itself as \"") + description +
                                        QStringLiteral("\", without its tip \"") + help.text + QStringLiteral("\""),
                                    picture});
                announce(picture + ": " + where.toStdString() + ": " + findings.back().problem.toStdString());
            }
        }
    }

    // What the page shows reads in the panel's language (auditLanguage);
    // `within`: only inside that item.
    void expectShownLanguage(const std::string& picture, const QString& within = {}) {
        QQuickItem* root = within.isEmpty() ? harness->view().rootObject() : drawnItem(within.toLatin1().constData());
        if (!root) return;
        std::vector<Finding> findings;
        auditLanguage(root, harness->model().productLanguage(), findings);
        for (auto& finding : findings) finding.picture = picture;
        if (!findings.empty()) announce(findingLines({findings.front()}));
        EXPECT_TRUE(findings.empty()) << findingLines(findings);
    }

    // Opens the overview's first collapsed account card with a real click;
    // its seat, or empty when the overview draws none.
    QString expandFirstOverviewCard(const std::string& picture) {
        std::function<QQuickItem*(QQuickItem*)> firstCollapsed = [&](QQuickItem* item) -> QQuickItem* {
            if (!item->isVisible()) return nullptr;
            if (item->objectName().startsWith(QLatin1String("tessory.account.expand.")) && drawn(item) &&
                pointerReaches(item, harness->view()))
                return item;
            for (auto* child : item->childItems())
                if (auto* found = firstCollapsed(child)) return found;
            return nullptr;
        };
        QQuickItem* expand = firstCollapsed(harness->view().rootObject());
        if (!expand) return {};
        const QString seat = expand->objectName().mid(int(qstrlen("tessory.account.expand.")));
        const QPointF centre = expand->mapToScene(QPointF(expand->width() / 2, expand->height() / 2));
        EXPECT_TRUE(tessory::testing::clickDelivered(harness->view(), harness->view().mapToGlobal(centre.toPoint()), 1,
                                                     "the collapsed account card", [this] { shell.accounts.drain(); }))
            << picture;
        settle();
        return seat;
    }

    // Rests the pointer on the control and waits for its tip; the tip's text
    // and the control's description must be the same, and not empty.
    void expectHelpOnHover(const std::string& picture, const char* identifier) {
        SCOPED_TRACE(picture + ": " + identifier);
        QQuickItem* control = drawnItem(identifier);
        ASSERT_TRUE(control) << picture << ": " << identifier << " is not drawn";
        QObject* attached = accessibleOf(control);
        const QString description = attached ? attached->property("description").toString() : QString();
        EXPECT_FALSE(description.isEmpty()) << picture << ": " << identifier << " has no accessible description";
        // The control's own tip, which follows its hover.
        std::vector<DrawnHelp> helps;
        collectHelp(harness->view().rootObject(), helps);
        QPointer<QQuickItem> tipOfControl;
        for (const DrawnHelp& each : helps)
            if (each.target == control) tipOfControl = each.tip;
        const auto pump = [this] { shell.accounts.drain(); };
        // The language guide's callout says what its button does: while it
        // stands there the button draws no tip of its own beside it.
        if (std::string_view(identifier) == "tessory.workspace.language-toggle" &&
            harness->panelModel().guides()->languageGuideShown()) {
            EXPECT_FALSE(tipOfControl) << picture << ": the language button offers a tip beside its guide";
            tessory::testing::MouseDeliveries(harness->view())
                .moveTo(harness->view().mapToGlobal(
                            control->mapToScene(QPointF(control->width() / 2, control->height() / 2)).toPoint()),
                        "the language button", pump);
            const auto until = std::chrono::steady_clock::now() + 1500ms;
            while (std::chrono::steady_clock::now() < until) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                pump();
            }
            EXPECT_EQ(shownTip(harness->view().contentItem()).toStdString(), "")
                << picture << ": a tip beside the language guide";
            EXPECT_TRUE(drawnItem("tessory.workspace.language-guide")) << picture << ": the guide went";
            if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder)
                harness->view().grabWindow().save(QString::fromUtf8(folder) + "/help-tip-" +
                                                  QString::fromStdString(picture) + "-beside-guide.png");
            tessory::testing::MouseDeliveries(harness->view())
                .moveTo(harness->view().mapToGlobal(QPoint(1, 1)), "a corner", pump);
            return;
        }
        // No other tip opens while the guide shows: dismissed first.
        if (harness->panelModel().guides()->languageGuideShown()) {
            harness->panelModel().guides()->acknowledgeLanguageGuide();
            settle();
        }
        bool felt = false;
        const bool shown = restUntil(
            control,
            [&] { return !tipOfControl || tipOfControl->property("shown").toBool(); },
            [&] { return !shownTip(harness->view().contentItem()).isEmpty(); }, identifier, felt);
        if (!shown)
            announce(picture + ": " + identifier +
                     (felt ? ": shows no help for 30 s on hover" : ": never felt the pointer in three rests"));
        EXPECT_TRUE(shown) << picture << ": " << identifier
                           << (felt ? " shows no help for 30 s on hover" : " never felt the pointer in three rests");
        const QString tip = shownTip(harness->view().contentItem());
        EXPECT_EQ(tip.toStdString(), description.toStdString()) << picture << ": " << identifier;
        if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder && shown)
            harness->view().grabWindow().save(QString::fromUtf8(folder) + "/help-tip-" +
                                              QString::fromStdString(picture) + ".png");
        // Away from every control, so the next page starts without a tip.
        tessory::testing::MouseDeliveries(harness->view()).moveTo(harness->view().mapToGlobal(QPoint(1, 1)), "a corner",
                                                                  pump);
    }
};

TEST_P(AccessibilityAuditXvfbTests, EveryPageNamesItsControlsAndShowsTheirHelp) {
    const char* const pages[] = {"home",     "aiWorkspace", "settings",   "files",       "myTessory",
                                 "friends",  "sharing",     "plugins",    "moduleSettings", "aiServices",
                                 "permissions", "accounts", "accountOverview", "accountQueue", "diagnostics",
                                 "clipboard", "compactFacts", "market",   "marketCalvessa"};
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    // Every module on, so the home draws every card.
    auto& dashboard = *harness->panelModel().dashboard();
    for (const QVariant& entry : dashboard.moduleSwitches()) {
        const auto module = entry.toMap();
        if (!module.value("on").toBool() && module.value("enabled").toBool())
            harness->panelModel().workspace()->setModuleEnabled(module.value("module").toString(), true);
    }
    // The dock's tab grows in with the modules.
    settle();
    std::set<std::string> hovered;
    // Every help drawn on the pages, rested on once per language: the text
    // shown → where; the controls with help the pointer cannot reach.
    std::map<product::ProductLanguage, std::map<QString, std::string>> shownHelp;
    std::map<product::ProductLanguage, std::map<QString, std::string>> notShownHelp;
    std::vector<Finding> helpFindings;
    for (const auto& [language, code] : {std::pair{product::ProductLanguage::simplifiedChinese, "zh"},
                                         std::pair{product::ProductLanguage::english, "en"}}) {
        harness->model().setProductLanguage(language);
        std::set<QString> restedOn;
        for (const char* page : pages) {
            const std::string picture = std::string(page) + "-" + code + "-" + std::to_string(GetParam().width()) +
                                        "x" + std::to_string(GetParam().height());
            SCOPED_TRACE(picture);
            harness->coordinator->openProductPage(page);
            settle();
            // The home's clipboard tile lists the saved texts, with their copy
            // buttons and help: on a busy machine the history may be hidden a
            // while (a reading of the pasteboard that missed its deadline
            // hides it until the next one). Bounded: twenty seconds; the
            // promised copy help below fails if it never comes back.
            if (std::string_view(page) == "home") {
                auto* clipboard = harness->panelModel().clipboard();
                const auto deadline = std::chrono::steady_clock::now() + 20s;
                while (clipboard->home().value("rows").toList().isEmpty() && std::chrono::steady_clock::now() < deadline)
                    settle();
                if (clipboard->home().value("rows").toList().isEmpty())
                    announce(picture + ": the home's clipboard tile lists no saved text (\"" +
                             clipboard->home().value("emptyStateText").toString().toStdString() + "\", limitation \"" +
                             clipboard->property("captureLimitation").toString().toStdString() + "\", status \"" +
                             clipboard->property("status").toString().toStdString() + "\")");
            }
            harness->render();

            // The surface's own identifier, on every page.
            EXPECT_TRUE(harness->item("tessory.surface.preview")) << picture << ": the surface's identifier";

            std::vector<Finding> findings;
            std::set<QQuickItem*> seen;
            auditControls(harness->view().rootObject(), findings, seen);
            auditSymbols(harness->view().rootObject(), findings);
            auditValues(harness->view().rootObject(), findings);
            for (auto& finding : findings) finding.picture = picture;
            if (!findings.empty()) announce(findingLines({findings.front()}));
            EXPECT_TRUE(findings.empty()) << findingLines(findings);
            expectShownLanguage(picture);

            for (const auto& entry : identifierTable()) {
                if (std::string_view(entry.page) != page) continue;
                for (const char* identifier : entry.identifiers)
                    EXPECT_TRUE(drawnItem(identifier)) << picture << ": " << identifier << " is not drawn";
            }
            for (const auto& entry : helpTable()) {
                const bool everywhere = std::string_view(entry.page) == "*";
                if (!everywhere && std::string_view(entry.page) != page) continue;
                if (everywhere && !drawnItem(entry.identifier)) continue;
                expectHelpOnHover(picture + "-" + entry.identifier, entry.identifier);
                hovered.insert(entry.identifier);
            }
            hoverEveryHelp(picture, restedOn, shownHelp[language], notShownHelp[language], helpFindings);
            // An account card's title, plan and quota carry their help once
            // it is expanded: a click on the collapsed card opens it.
            if (std::string_view(page) == "accountOverview") {
                const QString seat = expandFirstOverviewCard(picture);
                ASSERT_FALSE(seat.isEmpty()) << picture << ": the overview draws no collapsed account card";
                leaveToCorner = false;
                expectShownLanguage(picture + "-expanded");
                // Only the expanded card's: resting elsewhere would close it.
                hoverEveryHelp(picture + "-expanded", restedOn, shownHelp[language], notShownHelp[language], helpFindings,
                               QStringLiteral("tessory.account.card.") + seat);
                leaveToCorner = true;
                harness->panelModel().accounts()->collapseOverviewCard(seat);
                settle();
                tessory::testing::MouseDeliveries(harness->view())
                    .moveTo(harness->view().mapToGlobal(QPoint(1, 1)), "a corner", [this] { shell.accounts.drain(); });
            }
            // The import form with a pasted batch that repeats a login: each
            // item's line says what became of it (the repeat merged into the
            // first), in the panel's language.
            if (std::string_view(page) == "accountOverview") {
                const std::string form = picture + "-import-repeated";
                SCOPED_TRACE(form);
                auto& accounts = *harness->panelModel().accounts();
                accounts.openOverviewAdd();
                accounts.openImport();
                settle();
                QQuickItem* input = drawnItem("tessory.account.json-input");
                ASSERT_TRUE(input) << form << ": the import form's editor is not drawn";
                const auto login = tessory::testing::savedLogin(9).authFile();
                input->setProperty("text", QString::fromStdString(nlohmann::json::array({login, login}).dump(2)));
                settle();
                QQuickItem* submit = drawnItem("tessory.account.json-submit");
                ASSERT_TRUE(submit && submit->isEnabled()) << form << ": the batch may be submitted";
                EXPECT_TRUE(tessory::testing::clickDelivered(
                    harness->view(),
                    harness->view().mapToGlobal(submit->mapToScene(QPointF(submit->width() / 2, submit->height() / 2)).toPoint()),
                    1, "the import's submit", [this] { shell.accounts.drain(); }))
                    << form;
                const auto until = std::chrono::steady_clock::now() + 30s;
                while (!drawnItem("tessory.account.json-row-2") && std::chrono::steady_clock::now() < until) settle();
                ASSERT_TRUE(drawnItem("tessory.account.json-row-2")) << form << ": the repeated item has its line";
                // The lines make the form taller: the panel takes the form's
                // new height, and the last line and the buttons stand whole
                // inside its contour, as the picture shows them.
                settle();
                harness->render();
                if (QQuickItem* glass = harness->item("glass")) {
                    const QRectF contour = tessory::app::testing::panelContourOf(glass).body;
                    for (const char* part : {"tessory.account.json-row-2", "tessory.account.json-submit",
                                             "tessory.account.json-cancel"}) {
                        QQuickItem* shown = drawnItem(part);
                        ASSERT_TRUE(shown) << form << ": " << part << " is not drawn";
                        const QRectF box = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
                        EXPECT_LE(box.bottom(), contour.bottom() + 0.5)
                            << form << ": " << part << " ends at " << box.bottom() << ", below the panel's contour at "
                            << contour.bottom();
                    }
                } else {
                    ADD_FAILURE() << form << ": the panel's contour is not drawn";
                }
                if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder)
                    harness->render().save(QString::fromUtf8(folder) + "/page-" + QString::fromStdString(form) + ".png");
                expectShownLanguage(form);
                accounts.closeImport();
                settle();
            }
            // The settings console shows one section at a time: each is read
            // as the page is, its controls, symbols and values included.
            if (std::string_view(page) == "settings") {
                for (const char* section : {"appearance", "modules", "system", "panel"}) {
                    harness->panelModel().settings()->selectSection(QString::fromLatin1(section));
                    settle();
                    harness->render();
                    const std::string shown = picture + "-" + section;
                    std::vector<Finding> sectionFindings;
                    std::set<QQuickItem*> sectionSeen;
                    auditControls(harness->view().rootObject(), sectionFindings, sectionSeen);
                    auditSymbols(harness->view().rootObject(), sectionFindings);
                    auditValues(harness->view().rootObject(), sectionFindings);
                    for (auto& finding : sectionFindings) finding.picture = shown;
                    if (!sectionFindings.empty()) announce(findingLines({sectionFindings.front()}));
                    EXPECT_TRUE(sectionFindings.empty()) << findingLines(sectionFindings);
                    for (const auto* identifier : {"tessory.settings.console", "tessory.settings.sections"})
                        EXPECT_TRUE(drawnItem(identifier)) << shown << ": " << identifier << " is not drawn";
                    const std::string scroll = std::string("tessory.settings.section.") + section;
                    EXPECT_TRUE(drawnItem(scroll.c_str())) << shown << ": " << scroll << " is not drawn";
                    expectShownLanguage(shown);
                    hoverEveryHelp(picture + "-" + section, restedOn, shownHelp[language], notShownHelp[language], helpFindings);
                }
            }
        }
    }
    EXPECT_TRUE(helpFindings.empty()) << findingLines(helpFindings);
    const std::string size = std::to_string(GetParam().width()) + "x" + std::to_string(GetParam().height());
    for (const auto& help : promisedHelpTable()) {
        for (const auto& [language, text, code] :
             {std::tuple{product::ProductLanguage::simplifiedChinese, help.chinese, "zh"},
              std::tuple{product::ProductLanguage::english, help.english, "en"}}) {
            const bool shown = shownHelp[language].count(QString::fromUtf8(text)) > 0;
            if (!shown) announce(std::string("every page-") + code + "-" + size + ": no control shows \"" + text + "\"");
            EXPECT_TRUE(shown) << "every page-" << code << "-" << size << ": no control shows the help \"" << text
                               << "\" on hover";
        }
    }
    // What was shown where, for the people looking at the pictures.
    if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder) {
        QFile list(QString::fromUtf8(folder) + "/help-shown-" + QString::number(GetParam().width()) + "x" +
                   QString::number(GetParam().height()) + ".txt");
        if (list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            for (const auto& [language, shown] : shownHelp)
                for (const auto& [text, where] : shown)
                    list.write((QString::fromStdString(where) + "\t" + text + "\n").toUtf8());
            for (const auto& [language, notShown] : notShownHelp)
                for (const auto& [key, why] : notShown) list.write(("not shown\t" + why + "\n").c_str());
        }
    }
    for (const auto& entry : helpTable()) EXPECT_TRUE(hovered.count(entry.identifier)) << entry.identifier << " is never drawn";

    // Unlocked, the arrangement lays a drag surface over each card, whose
    // label is its help.
    harness->coordinator->openProductPage("home");
    settle();
    harness->panelModel().workspace()->toggleArrangement();
    settle();
    expectHelpOnHover("home-en-" + std::to_string(GetParam().width()) + "x" + std::to_string(GetParam().height()) +
                          "-tessory.workspace.reorder.weather",
                      "tessory.workspace.reorder.weather");
    harness->panelModel().workspace()->toggleArrangement();
    settle();
}

// While the desktop application runs, the strip's account fact leads with the
// ChatGPT mark, 14 by 14 and white, hidden from assistive technologies (the
// fact itself is read by its label); resting on the mark shows how the login
// was observed, and on the rest of the fact its label.
TEST_P(AccessibilityAuditXvfbTests, TheStripsAccountFactLeadsWithTheChatGPTMarkAndItsHelp) {
    const std::string size = std::to_string(GetParam().width()) + "x" + std::to_string(GetParam().height());
    auto* facts = harness->panelModel().property("facts").value<QObject*>();
    ASSERT_TRUE(facts);
    for (const auto& [language, code] : {std::pair{product::ProductLanguage::simplifiedChinese, "zh"},
                                         std::pair{product::ProductLanguage::english, "en"}}) {
        SCOPED_TRACE(code);
        harness->model().setProductLanguage(language);
        harness->request(SurfaceRequest::request(SurfaceStage::presence), 2s);
        settle();
        QQuickItem* fact = drawnItem("tessory.surface.compact-fact.account");
        ASSERT_TRUE(fact) << "the strip shows the account fact";
        QQuickItem* logo = tessory::testing::findItem(fact, QStringLiteral("compactAccountLogo"));
        ASSERT_TRUE(logo && drawn(logo)) << "the account fact draws the ChatGPT mark";
        EXPECT_EQ(logo->property("role").toString().toStdString(), "chatgpt");
        EXPECT_EQ(logo->width(), 14);
        EXPECT_EQ(logo->height(), 14);
        EXPECT_EQ(logo->property("color").value<QColor>(), QColor(Qt::white));
        QObject* logoAccessible = accessibleOf(logo);
        EXPECT_TRUE(logoAccessible && logoAccessible->property("ignored").toBool()) << "the mark is not read";
        QObject* factAccessible = accessibleOf(fact);
        ASSERT_TRUE(factAccessible);
        EXPECT_FALSE(factAccessible->property("name").toString().isEmpty()) << "the fact is read by its label";
        // Framed to the width the budget measured for it, its mark and value centred in it.
        const auto shownFacts = harness->model().visibleCompactFacts();
        const auto account = std::find_if(shownFacts.begin(), shownFacts.end(),
                                          [](const auto& candidate) { return candidate.id == "account"; });
        ASSERT_NE(account, shownFacts.end());
        EXPECT_DOUBLE_EQ(fact->width(), harness->model().compactFactMeasuredWidth(*account));
        EXPECT_GT(fact->width(), 18 + 4) << "the value has its measured room";
        {
            // The strip's row is one element holding its children, known by
            // its identifier, never read out as its name.
            QQuickItem* row = drawnItem("tessory.surface.compact-facts");
            ASSERT_TRUE(row);
            auto* element = QAccessible::queryAccessibleInterface(row);
            ASSERT_TRUE(element);
            EXPECT_EQ(element->role(), QAccessible::Grouping);
            EXPECT_GE(element->childCount(), 2);
            for (auto* item : {row, harness->item("compactLayer")}) {
                auto* read = QAccessible::queryAccessibleInterface(item);
                if (read) EXPECT_NE(read->text(QAccessible::Name), QStringLiteral("tessory.surface.compact-facts"));
            }
        }
        const QString hint = facts->property("loginObservationHint").toString();
        EXPECT_FALSE(hint.isEmpty());

        auto* strip = harness->item("compactLayer");
        ASSERT_TRUE(strip);
        // The delay is the rules' constant (their own test holds it): the
        // strip's timer follows the animation clock, which in a test program
        // that made shells before this one stands still at rest, so it is
        // none here. On a busy machine even that timer may not come round for
        // half a minute: a rest whose tip has not shown in ten seconds is made
        // again from a corner (three rests at most).
        strip->setProperty("helpDelay", 0);
        const std::string picture = std::string("presence-") + code + "-" + size;
        const auto restOn = [&](QQuickItem* item, QPointF at, const char* what) {
            bool felt = false;
            const bool shown = restUntil(
                item, [&] { return strip->property("helpAnchor").value<QObject*>() == item; },
                [&] { return strip->property("helpTipShown").toBool(); }, what, felt, at, 10s);
            if (!shown)
                announce(picture + ": " + what +
                         (felt ? ": the strip shows no tip for 30 s on hover" : ": never felt the pointer in three rests") +
                         ", help \"" + strip->property("helpText").toString().toStdString() + "\"");
            return shown;
        };
        EXPECT_TRUE(restOn(logo, QPointF(7, 7), "the ChatGPT mark (compactAccountLogo)"))
            << picture << ": the ChatGPT mark (compactAccountLogo) shows no help; stage "
            << harness->model().state().stage << ", help \"" << strip->property("helpText").toString().toStdString()
            << "\", elapsed " << strip->property("helpDelayElapsed").toBool();
        EXPECT_EQ(strip->property("helpText").toString().toStdString(), hint.toStdString()) << picture;
        if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder) {
            // The strip's tip is a small window of its own: drawn where it
            // stands over the strip's window, the picture shows both.
            QImage picture = harness->view().grabWindow();
            auto* tip = harness->item("compactHelpTip");
            auto* window = tip ? qobject_cast<QQuickWindow*>(tip->property("item").value<QObject*>()) : nullptr;
            if (window && window->isVisible()) {
                const QImage tipPicture = window->grabWindow();
                QPainter painter(&picture);
                painter.drawImage(QPointF(window->position() - harness->view().position()), tipPicture);
            }
            picture.save(QString::fromUtf8(folder) + "/help-tip-presence-" + code + "-" + QString::fromStdString(size) +
                         "-compactAccountLogo.png");
        }
        EXPECT_TRUE(restOn(fact, QPointF(fact->width() - 3, fact->height() / 2),
                           "the account fact (tessory.surface.compact-fact.account)"))
            << picture << ": the account fact (tessory.surface.compact-fact.account) shows no help; stage "
            << harness->model().state().stage << ", help \"" << strip->property("helpText").toString().toStdString()
            << "\", fact drawn " << drawn(fact) << ", strip visible " << strip->isVisible() << " enabled "
            << strip->isEnabled() << " elapsed " << strip->property("helpDelayElapsed").toBool() << " anchor "
            << (strip->property("helpAnchor").value<QObject*>() != nullptr);
        EXPECT_EQ(strip->property("helpText").toString().toStdString(),
                  factAccessible->property("name").toString().toStdString())
            << picture;
        tessory::testing::MouseDeliveries(harness->view())
            .moveTo(harness->view().mapToGlobal(QPoint(1, 1)), "a corner", [this] { shell.accounts.drain(); });
    }
}

// A forecast as the weather service answers it, its first hour at `now`
// (seconds since the epoch).
std::string auditForecast(long long now) {
    std::string hours, hourly, codes, days, daily, highs, lows;
    for (int index = 0; index < 10; ++index) {
        const char* separator = index == 0 ? "" : ",";
        hours += separator + std::to_string(now + 3600 * index);
        hourly += separator + std::to_string(4 + index);
        codes += separator + std::to_string(index % 2 == 0 ? 1 : 3);
    }
    for (int index = 0; index < 7; ++index) {
        const char* separator = index == 0 ? "" : ",";
        days += separator + std::to_string(now + 86400 * index);
        daily += separator + std::string("2");
        highs += separator + std::to_string(8 + index);
        lows += separator + std::to_string(index - 2);
    }
    const std::string time = std::to_string(now);
    return R"({"latitude":39.9,"longitude":116.4,"timezone":"GMT",)"
           R"("current_units":{"time":"unixtime","interval":"seconds","temperature_2m":"°C"},)"
           R"("current":{"time":)" + time + R"(,"interval":900,"temperature_2m":4.5,"weather_code":2},)"
           R"("hourly_units":{"temperature_2m":"°C"},)"
           R"("hourly":{"time":[)" + hours + "],\"temperature_2m\":[" + hourly + "],\"weather_code\":[" + codes + "]}," +
           R"("daily_units":{"temperature_2m_max":"°C","temperature_2m_min":"°C"},)"
           R"("daily":{"time":[)" + days + "],\"weather_code\":[" + daily + "],\"temperature_2m_max\":[" + highs +
           "],\"temperature_2m_min\":[" + lows + "]}}";
}

// The states the layout check's shell never shows, each reached as the
// application reaches it: more saved accounts than a page (the pager), the
// desktop application not running (a card's switch launches it), the
// application's own account signed in over the account service (the home's
// business card, the account summary, the friends page and the full
// profile, which the page frame holds in the friends and sharing pages'
// place), a city's weather (its credit), the pinned applications' picker
// opened with a click, and an update installing (the update's lease held:
// the switch and the plugin's switch say why they are off); the Codex
// command line found with a newer version it can install itself (its
// upgrade button), files staged in the tray (their tiles, rows and a tile's
// menu), and the ChatGPT card in the narrow form that shows its plugins
// toggle.
class AccessibilityAuditStatesXvfbTests : public AccessibilityAuditXvfbTests {
protected:
    tessory::testing::FakeAccountService accountService;
    std::shared_ptr<useraccounts::UserAccountController> summaryAccount;
    std::shared_ptr<useraccounts::UserAccountController> profileAccount;
    tessory::testing::TestHttpsServer weatherService;
    struct OwnPages {
        const QString file = QStringLiteral(TESSORY_OWN_ACCOUNT_PAGES_RESOURCE);
        bool registered = QResource::registerResource(file);
        ~OwnPages() {
            if (registered) QResource::unregisterResource(file);
        }
    };
    std::optional<OwnPages> ownPages;

    // The command line on the machine: one npm installation at 1.2.3, with
    // 1.3.0 published (the registry's stand-in answers) and installable.
    tessory::testing::TemporaryDirectory commandLineFolder{"tessory-a11y-cli"};
    tessory::testing::CodexCLIServiceFixture commandLineService;
    // Where a Homebrew installation stands in the npm one's place, when the
    // application finds a newer version it cannot install itself.
    std::filesystem::path npmPrefix() const { return commandLineFolder.path() / "npm"; }
    std::filesystem::path brewPrefix() const { return commandLineFolder.path() / "brew"; }
    // The file tray as the application runs it: its reception on a worker
    // of its own, its facts read from the panel; and the files dropped on it.
    struct StagedTray {
        std::unique_ptr<platform::ThreadWorkerPool> workers = std::make_unique<platform::ThreadWorkerPool>(1);
        std::unique_ptr<filetray::SurfaceFileReception> reception;
        std::unique_ptr<filetray::SurfaceFileTray> tray;
        StagedTray(platform::MainExecutor& main, filetray::SurfaceFileTray::Hooks hooks)
            : reception(std::make_unique<filetray::SurfaceFileReception>(main, *workers)),
              tray(std::make_unique<filetray::SurfaceFileTray>(*reception, std::move(hooks))) {}
        // As the application ends it: the reception stopped, the worker
        // joined before the reception goes.
        ~StagedTray() {
            reception->stop();
            tray.reset();
            workers.reset();
            reception.reset();
        }
    };
    std::optional<StagedTray> stagedTray;
    tessory::testing::TemporaryDirectory stagedFolder{"tessory-a11y-staged"};
    // The notes as a folder of no notes answers them, so a new note may be
    // begun on the home.
    std::shared_ptr<notes::testing::ScriptedNotesProvider> notesProvider =
        std::make_shared<notes::testing::ScriptedNotesProvider>();
    tessory::testing::TemporaryDirectory notesFolder{"tessory-a11y-notes", tessory::testing::Backing::privateChain};

#if defined(__SANITIZE_ADDRESS__)
    // This shell's views leave seven allocations of Qt's own (a texture made
    // from an image, with its pixmap and colour space) unfreed when the test
    // process ends; the leak check ignores what this suite's thread allocates
    // until their owner is found, and holds for every other suite.
    void SetUp() override {
        __lsan_disable();
        AccessibilityAuditXvfbTests::SetUp();
    }
    void TearDown() override {
        AccessibilityAuditXvfbTests::TearDown();
        __lsan_enable();
    }
#endif

    FurnishedShell::Options furnished() override {
        ownPages.emplace();
        accountService.createAccount("ada@example.com", "Ada Lovelace");
        accountService.createAccount("grace@example.com", "Grace Hopper");
        accountService.befriend("ada@example.com", "grace@example.com");
        accountService.addFriendRequest("ada@example.com",
                                        tessory::testing::FakeAccountService::makePeer("Hedy Lamarr"), "incoming",
                                        "pending");
        summaryAccount = tessory::testing::signedInOwnAccount(accountService, "ada@example.com", false);
        profileAccount = tessory::testing::signedInOwnAccount(accountService, "grace@example.com", true);
        FurnishedShell::Options options;
        options.savedAccounts = 8;
        options.desktopRunning = false;
        options.furnish = [this](PanelModel::Actions& actions) {
            // As the application signs in: with a profile editor.
            actions.userAccounts = profileAccount;
            // The weather of a city from the weather service's local stand-in,
            // read by the application's own provider and client.
            auto& runtime = shell.accounts.runtime;
            const auto now = [&runtime] { return runtime.clock.wallNow(); };
            weatherService.setRequestHandler([now](const tessory::testing::TestHttpRecordedRequest& request)
                                                 -> std::optional<tessory::testing::TestHttpReply> {
                if (request.target.rfind("/v1/forecast", 0) != 0) return std::nullopt;
                const auto seconds =
                    std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
                return tessory::testing::TestHttpReply::text(200, auditForecast(seconds));
            });
            platform::HttpCurlClientOptions trust;
            trust.caBundlePath = weatherService.caCertificatePath();
            actions.nativeModules.weather = WorkspaceWeatherController::create(
                std::make_shared<WorkspaceOpenMeteoWeatherProvider>(
                    std::make_shared<platform::HttpCurlClient>(std::move(trust)), now,
                    WorkspaceOpenMeteoWeatherProvider::Options{.baseURL = weatherService.url("")}),
                nullptr, now, runtime.runtime);
            actions.nativeModules.run = [&runtime](platform::Task<> task) {
                (void)platform::spawnDetached(runtime.runtime, std::move(task));
            };
            actions.plugins.makeCommandLine = [this, &runtime] {
                const auto npm = tessory::testing::FakeNpmPrefix::make(npmPrefix(), "1.2.3");
                commandLineService.http->answer = publishedAnswer();
                return CodexCLIUpdateModel::create(
                    runtime.runtime, runtime.clock,
                    commandLineService.service(commandLineFolder.path() / "home", {npm.bin(), brewPrefix() / "bin"}),
                    {});
            };
            stagedTray.emplace(
                runtime.executor,
                filetray::SurfaceFileTray::Hooks{
                    .facts =
                        [this] {
                            return shell.harness ? FileTrayRuntime::facts(shell.harness->model())
                                                 : filetray::SurfaceFileTrayFacts{};
                        },
                    .changed =
                        [this] {
                            if (shell.harness) shell.harness->panelModel().files()->trayChanged();
                        }});
            actions.files = {.tray = stagedTray->tray.get()};
            actions.notes.makeController = [this, &runtime] {
                return notes::WorkspaceNotesController::create(
                    {runtime.runtime, notesProvider, storage::QuickNoteStore(notesFolder.path()), true});
            };
        };
        return options;
    }

    // The registries' stand-in: 1.3.0 published on npm and as the Homebrew cask.
    static std::function<platform::HttpResponse(const platform::HttpRequest&)> publishedAnswer() {
        return [](const platform::HttpRequest& request) {
            if (request.url.find("@openai%2fcodex") != std::string::npos)
                return tessory::testing::jsonReply(request, R"({"name":"@openai/codex","version":"1.3.0"})");
            return tessory::testing::jsonReply(
                request, R"({"token":"codex","tap":"homebrew/cask","version":"1.3.0","disabled":false})");
        };
    }

    // What the command line's row shows at its end: the phase as the view has it.
    std::string cliControl() { return harness->panelModel().plugins()->cliControl().toStdString(); }

    // The command line's row checked again and its check run to its end.
    void checkCommandLineAgain() {
        harness->panelModel().plugins()->checkCommandLine();
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        do settle();
        while (cliControl() == "progress" && std::chrono::steady_clock::now() < deadline);
    }

    // The row's busy indicator, drawn and named by the status it stands
    // for; `withText`: the status also written beside it.
    void expectProgressNamed(const std::string& picture, const QString& status, bool withText) {
        QQuickItem* progress = drawnItem("tessory.account.cli.progress");
        ASSERT_TRUE(progress) << picture << ": the busy indicator is not drawn";
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(progress);
        EXPECT_EQ(face ? face->text(QAccessible::Name).toStdString() : std::string(), status.toStdString()) << picture;
        bool written = false;
        for (QQuickItem* child : progress->childItems())
            if (drawn(child) && child->property("text").toString().remove(QChar(0x2060)) == status) written = true;
        EXPECT_EQ(written, withText) << picture << ": \"" << status.toStdString() << "\" beside the indicator";
    }

    // Rests on every help drawn (inside `within` when given) not yet shown
    // in this language.
    struct Sweep {
        std::set<QString> restedOn;
        std::map<QString, std::string> shown;
        std::map<QString, std::string> notShown;
        std::vector<Finding> findings;
    };

    // Clicks the drawn control with the real pointer and lets the panel
    // answer; false when it is not drawn.
    bool clickOn(const char* identifier, const std::string& picture) {
        QQuickItem* control = drawnItem(identifier);
        EXPECT_TRUE(control) << picture << ": " << identifier << " is not drawn";
        if (!control) return false;
        const QPointF centre = control->mapToScene(QPointF(control->width() / 2, control->height() / 2));
        EXPECT_TRUE(tessory::testing::clickDelivered(harness->view(), harness->view().mapToGlobal(centre.toPoint()), 1,
                                                     identifier, [this] { shell.accounts.drain(); }))
            << picture;
        settle();
        return true;
    }

    // Waits, bounded, until the item is drawn.
    bool waitDrawn(const char* identifier) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!drawnItem(identifier) && std::chrono::steady_clock::now() < deadline) settle();
        if (drawnItem(identifier)) return true;
        if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder)
            harness->render().save(QString::fromUtf8(folder) + "/undrawn-" + QString::fromLatin1(identifier) + ".png");
        return false;
    }

    void sweep(Sweep& into, const std::string& picture, const QString& within = {}) {
        std::vector<Finding> findings;
        std::set<QQuickItem*> seen;
        auditControls(harness->view().rootObject(), findings, seen);
        auditSymbols(harness->view().rootObject(), findings);
        auditValues(harness->view().rootObject(), findings);
        for (auto& finding : findings) finding.picture = picture;
        if (!findings.empty()) announce(findingLines({findings.front()}));
        EXPECT_TRUE(findings.empty()) << findingLines(findings);
        expectShownLanguage(picture, within);
        hoverEveryHelp(picture, into.restedOn, into.shown, into.notShown, into.findings, within);
    }
};

TEST_P(AccessibilityAuditStatesXvfbTests, TheHelpOfEveryOtherStateShowsUnderThePointer) {
    const std::string size = std::to_string(GetParam().width()) + "x" + std::to_string(GetParam().height());
    ASSERT_EQ(summaryAccount->state().phase, useraccounts::AccountPhase::signedIn);
    ASSERT_EQ(profileAccount->state().phase, useraccounts::AccountPhase::signedIn);
    ASSERT_TRUE(ownPages && ownPages->registered) << ownPages->file.toStdString();
    auto friends = DevelopmentFriendsPage::make(summaryAccount, platform::SystemClock::shared());
    ASSERT_TRUE(friends.has_value());
    // The full profile made anew for each language, as a page shown again
    // is: a copy's check mark stays until then.
    std::unique_ptr<UserProfilePageModel> fullProfile;
    harness->view().rootContext()->setContextProperty("ownFriendsPage", friends->friends.get());

    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    auto& dashboard = *harness->panelModel().dashboard();
    for (const QVariant& entry : dashboard.moduleSwitches()) {
        const auto module = entry.toMap();
        if (!module.value("on").toBool() && module.value("enabled").toBool())
            harness->panelModel().workspace()->setModuleEnabled(module.value("module").toString(), true);
    }
    // A city chosen: its weather is read from the service.
    harness->panelModel().nativeModules()->selectCity(QStringLiteral("北京"), 39.9042, 116.4074);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (harness->panelModel().nativeModules()->property("weather").toMap().value("sourceName").toString().isEmpty() &&
           std::chrono::steady_clock::now() < deadline)
        settle();
    ASSERT_FALSE(weatherService.requests().empty()) << "the city's weather is read";

    // The files' icons and thumbnails, as the application serves them.
    FileImageProviders::install(*harness->view().engine());
    // Three files dropped on the files page, two of one name from two
    // folders: their tiles and the home's rows show each file's path.
    const std::filesystem::path staged[] = {stagedFolder.path() / "drafts" / "notes.txt",
                                            stagedFolder.path() / "final" / "notes.txt",
                                            stagedFolder.path() / "plan.txt"};
    for (const auto& file : staged) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "staged\n";
    }
    harness->coordinator->openProductPage("files");
    settle();
    ASSERT_TRUE(stagedTray->tray->receiveTrayDrop({std::begin(staged), std::end(staged)})) << "the tray takes the drop";
    {
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (harness->panelModel().files()->count() < 3 && std::chrono::steady_clock::now() < until) settle();
    }
    ASSERT_EQ(harness->panelModel().files()->count(), 3) << "the three files are staged";

    std::map<product::ProductLanguage, Sweep> sweeps;
    for (const auto& [language, code] : {std::pair{product::ProductLanguage::simplifiedChinese, "zh"},
                                         std::pair{product::ProductLanguage::english, "en"}}) {
        harness->model().setProductLanguage(language);
        friends->friends->setEnglish(language == product::ProductLanguage::english);
        {
            // The views let go of the one before only once they hold this one.
            auto fresh = std::make_unique<UserProfilePageModel>(
                std::make_shared<profileviews::ControllerProfilePageSource>(profileAccount, true));
            fresh->setShowsSocialNavigation(true);
            fresh->setEnglish(language == product::ProductLanguage::english);
            harness->view().rootContext()->setContextProperty("ownProfilePage", fresh.get());
            settle();
            fullProfile = std::move(fresh);
        }
        Sweep& into = sweeps[language];
        // Named apart from the first shell's pictures of the same pages.
        const auto pictureOf = [&, code = code](const char* page) {
            return std::string("states-") + page + "-" + code + "-" + size;
        };

        // The home: the accounts' pager, the cards that launch the desktop
        // application, the own account's business card, the weather's credit.
        harness->coordinator->openProductPage("home");
        settle();
        harness->render();
        {
            SCOPED_TRACE(pictureOf("home"));
            EXPECT_TRUE(drawnItem("tessory.account.page.next")) << pictureOf("home") << ": the pager is drawn";
            // The pager is a group of its own: its arrows stand 2 from its
            // page number, closer than the header's items stand apart.
            auto* previous = drawnItem("tessory.account.page.previous");
            auto* indicator = drawnItem("tessory.account.page.indicator");
            auto* next = drawnItem("tessory.account.page.next");
            if (previous && indicator && next) {
                const auto leftOf = [&](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).x(); };
                EXPECT_NEAR(leftOf(indicator) - (leftOf(previous) + previous->width()), 2, 0.5)
                    << "the previous arrow stands 2 from the page number";
                EXPECT_NEAR(leftOf(next) - (leftOf(indicator) + indicator->width()), 2, 0.5)
                    << "the page number stands 2 from the next arrow";
                // Its digits are all one width, so "1/2" and "2/2" take the same room.
                const QFontMetricsF digits(indicator->property("font").value<QFont>());
                for (const QChar digit : QStringLiteral("1234567890"))
                    EXPECT_DOUBLE_EQ(digits.horizontalAdvance(digit), digits.horizontalAdvance(QLatin1Char('0')))
                        << "the page number's digit " << digit.toLatin1() << " is as wide as 0";
            }
            // A card that launches the desktop application says so to
            // assistive technologies (its tip is the quota's freshness).
            const QString launch =
                QString::fromStdString(product::ProductStrings::text("以此账号启动 ChatGPT", language).str());
            std::function<QQuickItem*(QQuickItem*)> firstCard = [&](QQuickItem* item) -> QQuickItem* {
                if (item->objectName().startsWith(QLatin1String("tessory.account.card.")) && drawn(item) &&
                    accessibleOf(item))
                    return item;
                for (auto* child : item->childItems())
                    if (auto* found = firstCard(child)) return found;
                return nullptr;
            };
            QQuickItem* card = firstCard(harness->view().rootObject());
            ASSERT_TRUE(card) << pictureOf("home") << ": the home draws no account card";
            // The whole card holds its button, named by the switch to its
            // account; the card tells its light, the button what it does.
            const QString seat = card->objectName().mid(int(std::strlen("tessory.account.card.")));
            QQuickItem* button = tessory::testing::findItem(card, QStringLiteral("tessory.account.switch.") + seat);
            ASSERT_TRUE(button && drawn(button)) << pictureOf("home") << ": the card of " << seat.toStdString()
                                                 << " draws no button tessory.account.switch." << seat.toStdString();
            QAccessibleInterface* whole = QAccessible::queryAccessibleInterface(card);
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
            ASSERT_TRUE(whole && face) << pictureOf("home");
            EXPECT_EQ(whole->role(), QAccessible::Grouping) << pictureOf("home");
            EXPECT_FALSE(whole->text(QAccessible::Value).isEmpty()) << pictureOf("home") << ": the card tells its light";
            EXPECT_EQ(face->role(), QAccessible::Button) << pictureOf("home");
            EXPECT_EQ(face->text(QAccessible::Name), whole->text(QAccessible::Name)) << pictureOf("home");
            EXPECT_TRUE(face->actionInterface() &&
                        face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
                << pictureOf("home") << ": the card's button is pressed by assistive technologies";
            EXPECT_TRUE(descriptionOf(button).contains(launch))
                << pictureOf("home") << ": " << describe(button).toStdString() << " describes itself as \""
                << descriptionOf(button).toStdString() << "\"";
            // The cards stand in the grid's one element, which holds them as
            // its children and is known by its identifier alone.
            QQuickItem* grid = drawnItem("tessory.account.home-grid");
            QAccessibleInterface* gridElement = grid ? QAccessible::queryAccessibleInterface(grid) : nullptr;
            ASSERT_TRUE(gridElement) << pictureOf("home") << ": the account grid is no accessible element";
            EXPECT_EQ(gridElement->role(), QAccessible::Grouping) << pictureOf("home");
            EXPECT_EQ(whole->parent() ? whole->parent()->object() : nullptr, grid)
                << pictureOf("home") << ": the card is not a child of the account grid";
            EXPECT_GE(gridElement->childCount(), 2) << pictureOf("home");
            EXPECT_NE(gridElement->text(QAccessible::Name), QStringLiteral("tessory.account.home-grid"));
            sweep(into, pictureOf("home"));
            // The files card's small tray holds the staged files whole: no
            // name, path or button cut or drawn over another.
            {
                const QImage drawnHome = harness->render();
                if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder)
                    drawnHome.save(QString::fromUtf8(folder) + "/page-" + QString::fromStdString(pictureOf("home")) +
                                   ".png");
                QQuickItem* tray = drawnItem("tessory.workspace.files.tray");
                ASSERT_TRUE(tray) << pictureOf("home") << ": the files card's tray is not drawn";
                // With the section's scroll around it: a line its foot cuts is found.
                QQuickItem* section = drawnItem("tessory.workspace.files");
                ASSERT_TRUE(section) << pictureOf("home") << ": the files card's section is not drawn";
                LayoutAuditOptions options;
                options.picture = drawnHome;
                const auto findings = auditLayout(section, options);
                EXPECT_TRUE(findings.empty())
                    << formatFindings(pictureOf("home") + " (the files card's tray)", findings);
                // The rows, their header and the status lines under them fit
                // the card: the status line stands whole inside the section's
                // view, the section does not scroll, and the rows' cue shows
                // only where rows are left below.
                QQuickItem* view = drawnItem("tessory.workspace.files.scroll");
                QQuickItem* rows = drawnItem("tessory.workspace.files.tray.rows");
                ASSERT_TRUE(view && rows) << pictureOf("home");
                const QRectF room = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
                for (const char* line : {"tessory.workspace.files.tray.title", "tessory.workspace.files.tray.detail"}) {
                    QQuickItem* text = drawnItem(line);
                    ASSERT_TRUE(text) << pictureOf("home") << ": " << line << " is not drawn";
                    const QRectF box = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
                    EXPECT_TRUE(box.top() >= room.top() - 0.5 && box.bottom() <= room.bottom() + 0.5)
                        << pictureOf("home") << ": " << line << " \"" << text->property("text").toString().toStdString()
                        << "\" at " << box.top() << " to " << box.bottom() << " in the card's view of " << room.top()
                        << " to " << room.bottom();
                }
                EXPECT_FALSE(drawnItem("tessory.workspace.files.scroll-cue"))
                    << pictureOf("home") << ": the files card scrolls its status lines";
                const bool rowsHidden = rows->property("contentHeight").toReal() > rows->height() + 0.5;
                EXPECT_EQ(drawnItem("tessory.workspace.files.tray.rows.scroll-cue") != nullptr, rowsHidden)
                    << pictureOf("home") << ": the rows' cue against the rows left below";
                QList<QQuickItem*> shownRows;
                for (auto* column : rows->property("contentItem").value<QQuickItem*>()->childItems())
                    shownRows.append(column->childItems());
                EXPECT_FALSE(shownRows.isEmpty()) << pictureOf("home") << ": the files card lists no row";
                for (auto* row : shownRows) {
                    if (!row->isVisible() || row->objectName() != QStringLiteral("tessory.workspace.files.row")) continue;
                    if (row->height() <= 0) continue;
                    const QRectF box = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
                    const QRectF list = rows->mapRectToScene(QRectF(0, 0, rows->width(), rows->height()));
                    EXPECT_TRUE(box.bottom() <= list.bottom() + 0.5 || box.top() >= list.bottom() - 0.5)
                        << pictureOf("home") << ": a row cut across at the list's foot (" << box.top() << " to "
                        << box.bottom() << " in " << list.top() << " to " << list.bottom() << ")";
                }
            }
            // A staged file's row in the files card tells its path.
            expectHelpOnHover(pictureOf("home") + "-tessory.workspace.files.row.name", "tessory.workspace.files.row.name");
        }

        // The own account's business card, the home's user card once signed
        // in: its copy (whose help then says it copied) and its account
        // settings (opening the profile over the home on the profile pages in
        // the card's form, their account tab with the sign-out).
        {
            const std::string picture = pictureOf("home-profile");
            SCOPED_TRACE(picture);
            const QString card = QStringLiteral("tessory.user.workspace-card");
            ASSERT_TRUE(waitDrawn("tessory.user.account-settings")) << picture << ": the home's card is the business card";
            EXPECT_FALSE(drawnItem("tessory.user.top-open")) << picture << ": the plain summary stands beside it";
            sweep(into, picture, card);
            // The personal ID's row shows in the card's taller form only.
            if (drawnItem("tessory.user.copy-friend-code")) {
                clickOn("tessory.user.copy-friend-code", picture);
                sweep(into, picture + "-copied", card);
            }
            clickOn("tessory.user.account-settings", picture);
            EXPECT_TRUE(harness->model().workspaceUserProfilePresented()) << picture << ": the profile opens over the home";
            EXPECT_TRUE(waitDrawn("tessory.user.account-page")) << picture << ": the account settings open";
            sweep(into, picture + "-settings", card);
            clickOn("tessory.user.account-page", picture);
            EXPECT_TRUE(waitDrawn("tessory.user.logout")) << picture << ": the account tab shows the sign-out";
            sweep(into, picture + "-account", card);
            // The profile page has no back to a card of its own: the card's back closes it.
            EXPECT_FALSE(drawnItem("tessory.user.card-back")) << picture << ": a back to a second business card";
            clickOn("tessory.user.profile-back", picture);
            EXPECT_FALSE(harness->model().workspaceUserProfilePresented()) << picture << ": the profile closes";
        }

        // The pinned applications' picker, opened with a click on the dock's add.
        {
            SCOPED_TRACE(pictureOf("home-picker"));
            QQuickItem* add = drawnItem("tessory.workspace.apps.dock-add");
            ASSERT_TRUE(add) << pictureOf("home") << ": the dock's add is drawn";
            const QPointF centre = add->mapToScene(QPointF(add->width() / 2, add->height() / 2));
            EXPECT_TRUE(tessory::testing::clickDelivered(harness->view(), harness->view().mapToGlobal(centre.toPoint()),
                                                         1, "the dock's add", [this] { shell.accounts.drain(); }));
            settle();
            EXPECT_TRUE(drawnItem("tessory.workspace.apps.dock-picker")) << pictureOf("home") << ": the picker opens";
            sweep(into, pictureOf("home-picker"), QStringLiteral("tessory.workspace.apps.dock-picker"));
            harness->panelModel().dashboard()->setDockPickerPresented(false);
            settle();
        }

        // The weather's detail, with its credit.
        {
            SCOPED_TRACE(pictureOf("home-weather"));
            EXPECT_TRUE(harness->panelModel().dashboard()->requestExpansion(QStringLiteral("weather")));
            settle();
            sweep(into, pictureOf("home-weather"));
            harness->panelModel().dashboard()->requestExpansion(QString());
            settle();
        }

        // The Codex command line with a newer version it can install: the
        // upgrade button names the version under the pointer.
        {
            const std::string picture = pictureOf("home-cli-update");
            SCOPED_TRACE(picture);
            harness->coordinator->openProductPage("home");
            settle();
            ASSERT_TRUE(waitDrawn("tessory.account.cli.upgrade")) << picture << ": the upgrade is offered";
            if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder)
                harness->render().save(QString::fromUtf8(folder) + "/page-" + QString::fromStdString(picture) + ".png");
            sweep(into, picture);
            expectHelpOnHover(picture + "-tessory.account.cli.upgrade", "tessory.account.cli.upgrade");
        }

        // The command line's other phases as the row shows them: a check and
        // an upgrade in flight name their status (the upgrade's written
        // beside its indicator); a failed check, a newer version only the
        // official guide installs, and an upgrade done each show their status
        // under the pointer.
        {
            const std::string picture = pictureOf("home-cli");
            SCOPED_TRACE(picture);
            auto& plugins = *harness->panelModel().plugins();
            const bool english = language == product::ProductLanguage::english;
            const auto say = [english](const char* chinese, const char* inEnglish) {
                return QString::fromUtf8(english ? inEnglish : chinese);
            };
            const QString within = QStringLiteral("tessory.account.cli");

            plugins.checkCommandLine();
            ASSERT_EQ(cliControl(), "progress");
            const auto keep = [&](const std::string& name) {
                if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder)
                    harness->render().save(QString::fromUtf8(folder) + "/page-" + QString::fromStdString(name) +
                                           ".png");
            };
            keep(picture + "-checking");
            expectProgressNamed(picture + "-checking", say("正在检查", "Checking"), false);
            settle();

            commandLineService.http->answer = [](const platform::HttpRequest& request) {
                return tessory::testing::jsonReply(request, "{}", 503);
            };
            checkCommandLineAgain();
            EXPECT_EQ(cliControl(), "failure") << picture;
            EXPECT_TRUE(waitDrawn("tessory.account.cli.phase")) << picture << ": the failure's mark";
            sweep(into, picture + "-failed", within);
            commandLineService.http->answer = publishedAnswer();

            // A Homebrew installation in the npm one's place, whose cask the
            // application may not upgrade.
            std::filesystem::rename(npmPrefix(), npmPrefix().string() + "-aside");
            tessory::testing::FakeHomebrewPrefix::make(brewPrefix(), "1.2.3");
            checkCommandLineAgain();
            EXPECT_EQ(cliControl(), "guide") << picture;
            EXPECT_TRUE(waitDrawn("tessory.account.cli.phase")) << picture << ": the guide's mark";
            sweep(into, picture + "-guide", within);
            std::filesystem::remove_all(brewPrefix());
            std::filesystem::rename(npmPrefix().string() + "-aside", npmPrefix());
            checkCommandLineAgain();
            ASSERT_EQ(cliControl(), "upgrade") << picture;

            plugins.upgradeCommandLine();
            ASSERT_EQ(cliControl(), "progressWithText");
            keep(picture + "-upgrading");
            expectProgressNamed(picture + "-upgrading", say("正在升级", "Updating"), true);
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            do settle();
            while (cliControl() == "progressWithText" && std::chrono::steady_clock::now() < deadline);
            EXPECT_EQ(cliControl(), "updated") << picture;
            EXPECT_TRUE(waitDrawn("tessory.account.cli.phase")) << picture << ": the upgrade's check mark";
            keep(picture + "-updated");
            sweep(into, picture + "-updated", within);

            // The next language finds 1.2.3 again, with its upgrade.
            std::filesystem::remove_all(npmPrefix());
            tessory::testing::FakeNpmPrefix::make(npmPrefix(), "1.2.3");
            checkCommandLineAgain();
            EXPECT_EQ(cliControl(), "upgrade") << picture;
        }

        // The staged files: each tile's path under the pointer; a tile's
        // menu opened with the right button names its entries, and its
        // share closes it.
        {
            const std::string picture = pictureOf("files-staged");
            SCOPED_TRACE(picture);
            harness->coordinator->openProductPage("files");
            settle();
            sweep(into, picture);
            QQuickItem* tile = drawnItem("tessory.workspace.files.tile");
            ASSERT_TRUE(tile) << picture << ": a staged file's tile is drawn";
            // Every tile's name and folder line stand inside its ground, above
            // its padding of 8: two files share a name here, so tiles carry
            // the folder's line under the name.
            {
                int withLocation = 0;
                const std::function<void(QQuickItem*)> eachTile = [&](QQuickItem* item) {
                    if (item->objectName() == QStringLiteral("tessory.workspace.files.tile") && item->isVisible()) {
                        if (!item->property("accessibleValue").toString().isEmpty()) ++withLocation;
                        const std::function<void(QQuickItem*)> texts = [&](QQuickItem* child) {
                            if (!child->isVisible()) return;
                            if (child->inherits("QQuickText")) {
                                const QRectF at =
                                    child->mapRectToItem(item, QRectF(0, 0, child->width(), child->height()));
                                EXPECT_LE(at.bottom(), item->height() - 8 + 0.5)
                                    << picture << ": \"" << child->property("text").toString().toStdString()
                                    << "\" ends at " << at.bottom() << " in a tile " << item->height() << " high";
                            }
                            for (QQuickItem* grandchild : child->childItems()) texts(grandchild);
                        };
                        for (QQuickItem* child : item->childItems()) texts(child);
                    }
                    for (QQuickItem* child : item->childItems()) eachTile(child);
                };
                eachTile(harness->view().contentItem());
                EXPECT_GT(withLocation, 0) << picture << ": no tile shows its folder";
            }
            const QPointF centre = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2));
            EXPECT_TRUE(tessory::testing::clickDelivered(harness->view(), harness->view().mapToGlobal(centre.toPoint()),
                                                         3, "a staged file's tile", [this] { shell.accounts.drain(); }));
            settle();
            EXPECT_TRUE(waitDrawn("tessory.workspace.files.tile.menu")) << picture << ": the tile's menu opens";
            if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder)
                harness->render().save(QString::fromUtf8(folder) + "/page-" + QString::fromStdString(picture) +
                                       "-menu.png");
            // Each entry is a menu item of its own, named by its label.
            const QVariantMap labels = harness->panelModel().files()->labels();
            for (const auto& [key, label] : {std::pair{"quickLook", "quickLook"}, std::pair{"remove", "removeFromStaging"},
                                             std::pair{"share", "share"}}) {
                const std::string identifier = std::string("tessory.workspace.files.tile.menu.") + key;
                QQuickItem* entry = drawnItem(identifier.c_str());
                EXPECT_TRUE(entry) << picture << ": " << identifier << " is not drawn";
                QAccessibleInterface* face = entry ? QAccessible::queryAccessibleInterface(entry) : nullptr;
                EXPECT_TRUE(face && face->role() == QAccessible::MenuItem) << picture << ": " << identifier << " is a menu item";
                EXPECT_EQ(face ? face->text(QAccessible::Name).toStdString() : std::string(),
                          labels.value(QString::fromLatin1(label)).toString().toStdString())
                    << picture << ": " << identifier;
            }
            sweep(into, picture + "-menu", QStringLiteral("tessory.workspace.files.tile.menu"));
            clickOn("tessory.workspace.files.tile.menu.share", picture);
            EXPECT_FALSE(drawnItem("tessory.workspace.files.tile.menu")) << picture << ": the share closes the menu";
            // A click on a tile opens its quick look over the page: its
            // close and steps are named controls that draw their symbols.
            clickOn("tessory.workspace.files.tile", picture);
            ASSERT_TRUE(waitDrawn("tessory.workspace.files.quick-look")) << picture << ": the quick look opens";
            EXPECT_TRUE(drawnItem("tessory.workspace.files.quick-look.next")) << picture << ": the quick look's next";
            if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder)
                harness->render().save(QString::fromUtf8(folder) + "/page-" + QString::fromStdString(picture) +
                                       "-quick-look.png");
            sweep(into, picture + "-quick-look", QStringLiteral("tessory.workspace.files.quick-look"));
            clickOn("tessory.workspace.files.quick-look.close", picture);
            EXPECT_FALSE(drawnItem("tessory.workspace.files.quick-look")) << picture << ": the close ends the quick look";
        }

        // The clipboard's management mode: the favourites box is toggled by
        // assistive technologies and each kind button tells whether it is
        // the chosen one, as its value.
        {
            const std::string picture = pictureOf("clipboard-manage");
            SCOPED_TRACE(picture);
            harness->coordinator->openProductPage("clipboard");
            settle();
            auto* clipboard = harness->panelModel().clipboard();
            {
                const auto until = std::chrono::steady_clock::now() + 30s;
                while (!clipboard->initialized() && std::chrono::steady_clock::now() < until) settle();
            }
            ASSERT_TRUE(clipboard->initialized()) << picture << ": the history is prepared";
            ASSERT_TRUE(clickOn("tessory.clipboard.manage", picture));
            ASSERT_TRUE(waitDrawn("tessory.clipboard.favorites-only")) << picture << ": the management mode's filters";
            if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder)
                harness->render().save(QString::fromUtf8(folder) + "/page-" + QString::fromStdString(picture) + ".png");
            sweep(into, picture);
            const auto said = [&](const char* chinese) {
                return product::ProductStrings::text(chinese, language).str();
            };
            for (const auto& [identifier, value] : {std::pair{"tessory.clipboard.kind.all", "已选"},
                                                    std::pair{"tessory.clipboard.kind.text", "未选"},
                                                    std::pair{"tessory.clipboard.kind.link", "未选"}}) {
                QQuickItem* kind = drawnItem(identifier);
                QAccessibleInterface* face = kind ? QAccessible::queryAccessibleInterface(kind) : nullptr;
                EXPECT_EQ(face ? face->text(QAccessible::Value).toStdString() : std::string(), said(value))
                    << picture << ": " << identifier;
            }
            if (QQuickItem* box = drawnItem("tessory.clipboard.favorites-only")) {
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
                ASSERT_TRUE(face && face->actionInterface()) << picture << ": the favourites box has no actions";
                EXPECT_EQ(face->role(), QAccessible::CheckBox) << picture;
                face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
                const auto until = std::chrono::steady_clock::now() + 30s;
                while (!clipboard->favoritesOnly() && std::chrono::steady_clock::now() < until) settle();
                EXPECT_TRUE(clipboard->favoritesOnly()) << picture << ": the accessible toggle ticks the box";
                EXPECT_TRUE(face->state().checked) << picture << ": the ticked box says so";
            }
            clickOn("tessory.clipboard.back", picture);
            EXPECT_EQ(clipboard->page().toStdString(), "list") << picture << ": the list is back";
        }

        // The narrowest panel: the ChatGPT card shows its accounts alone,
        // with the toggle to its plugins.
        {
            const std::string picture = pictureOf("home-narrow");
            SCOPED_TRACE(picture);
            const double preferred = harness->model().workspacePreferredWidth();
            harness->model().setWorkspacePreferredWidth(600);
            harness->coordinator->openProductPage("home");
            settle();
            EXPECT_TRUE(waitDrawn("tessory.workspace.chatgpt.plugins")) << picture << ": the plugins toggle is drawn";
            if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder)
                harness->render().save(QString::fromUtf8(folder) + "/page-" + QString::fromStdString(picture) + ".png");
            sweep(into, picture);
            // A note being written keeps the home from letting a card go
            // (the quick note's text does not), so the narrow card's toggle
            // (which leaves the accounts for the plugins) is off: it still
            // shows its help under the pointer and says it. The notes open
            // from their tile and a new note is begun with real clicks.
            ASSERT_TRUE(clickOn("tessory.workspace.card.notes", picture));
            ASSERT_TRUE(waitDrawn("tessory.notes.create")) << picture << ": the notes open with their create button";
            // A note is written only after the notes folder was read.
            if (drawnItem("tessory.notes.reload") && !drawnItem("tessory.notes.create")->isEnabled())
                clickOn("tessory.notes.reload", picture);
            {
                const auto until = std::chrono::steady_clock::now() + 30s;
                while (drawnItem("tessory.notes.create") && !drawnItem("tessory.notes.create")->isEnabled() &&
                       std::chrono::steady_clock::now() < until)
                    settle();
            }
            EXPECT_TRUE(drawnItem("tessory.notes.create") && drawnItem("tessory.notes.create")->isEnabled())
                << picture << ": a new note may be begun";
            ASSERT_TRUE(clickOn("tessory.notes.create", picture));
            {
                const auto until = std::chrono::steady_clock::now() + 30s;
                while (!harness->model().workspaceDepartureBlocked() && std::chrono::steady_clock::now() < until)
                    settle();
            }
            EXPECT_TRUE(harness->model().workspaceDepartureBlocked()) << picture << ": the note being written holds the home";
            harness->model().setWorkspacePreferredWidth(600);
            settle();
            const auto toggleOn = [&] {
                QQuickItem* toggle = drawnItem("tessory.workspace.chatgpt.plugins");
                return toggle && toggle->property("available").toBool();
            };
            EXPECT_TRUE(waitDrawn("tessory.workspace.chatgpt.plugins")) << picture << ": the toggle stays drawn";
            EXPECT_FALSE(toggleOn()) << picture << ": the toggle is off while the draft holds the home";
            if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder)
                harness->render().save(QString::fromUtf8(folder) + "/page-" + QString::fromStdString(picture) +
                                       "-draft.png");
            if (QQuickItem* toggle = drawnItem("tessory.workspace.chatgpt.plugins")) {
                QObject* attached = accessibleOf(toggle);
                EXPECT_EQ(attached ? attached->property("description").toString().toStdString() : std::string(),
                          product::ProductStrings::text("ChatGPT 插件", language).str())
                    << picture << ": the off toggle says what it is";
            }
            expectHelpOnHover(picture + "-draft-tessory.workspace.chatgpt.plugins", "tessory.workspace.chatgpt.plugins");
            // A card lower than the detail scrolled the new note's editor and
            // buttons into its sight, and none scrolls further than the
            // detail reaches (no empty room under the buttons).
            {
                // The body's column lies in the card's scroll view.
                QQuickItem* body = tessory::testing::findItem(harness->view().rootObject(),
                                                              QStringLiteral("tessory.workspace.card-body.notes"));
                QQuickItem* scroll = body && body->parentItem() && body->parentItem()->parentItem()
                                         ? body->parentItem()->parentItem()->parentItem()
                                         : nullptr;
                QQuickItem* cancel = drawnItem("tessory.notes.cancel-edit");
                ASSERT_TRUE(scroll && scroll->inherits("QQuickFlickable") && cancel) << picture;
                const QRectF sight = scroll->mapRectToScene(QRectF(0, 0, scroll->width(), scroll->height()));
                const QRectF button = cancel->mapRectToScene(QRectF(0, 0, cancel->width(), cancel->height()));
                EXPECT_TRUE(sight.adjusted(-0.5, -0.5, 0.5, 0.5).contains(button))
                    << picture << ": the editor's buttons " << tipBoxText(button).toStdString() << " in the card's sight "
                    << tipBoxText(sight).toStdString();
                EXPECT_LE(scroll->property("contentHeight").toDouble(), body->y() + body->height() + 0.5)
                    << picture << ": the card scrolls only through the detail";
                // The card's scroll bar stands beside the editor and its
                // buttons, not over them.
                QQuickItem* cue = tessory::testing::findItem(harness->view().rootObject(),
                                                             QStringLiteral("tessory.workspace.card-cue.notes"));
                QQuickItem* bar = cue ? tessory::testing::findItem(cue, QStringLiteral("scrollCueBar")) : nullptr;
                ASSERT_TRUE(bar && bar->isVisible()) << picture << ": the card shows where it is scrolled";
                const QRectF barBox = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
                // The fade over the body's top stands for what lies above it:
                // the toolbar (Reload, New) scrolled out of sight.
                if (QQuickItem* above = tessory::testing::findItem(cue, QStringLiteral("scrollCueAbove"));
                    above && above->isVisible() && above->height() > 0) {
                    QQuickItem* toolbar = tessory::testing::findItem(body, QStringLiteral("tessory.notes.toolbar"));
                    ASSERT_TRUE(toolbar) << picture;
                    EXPECT_LT(toolbar->mapRectToScene(QRectF(0, 0, toolbar->width(), toolbar->height())).bottom(),
                              sight.top() + above->height())
                        << picture << ": the upper fade lies over the body's edge with the toolbar scrolled past it";
                }
                // Inside the body it scrolls, not in the card's padding beside it.
                EXPECT_TRUE(sight.adjusted(-0.5, -0.5, 0.5, 0.5).contains(barBox))
                    << picture << ": the scroll bar " << tipBoxText(barBox).toStdString() << " inside the body "
                    << tipBoxText(sight).toStdString();
                // The layout check sees the card's cue as drawn: nothing of it
                // past the body it scrolls, its bar across no field or button.
                {
                    LayoutAuditOptions options;
                    auto findings = auditLayout(scroll->parentItem(), options);
                    std::erase_if(findings, [](const LayoutFinding& finding) {
                        return finding.kind != LayoutFinding::Kind::barOverControl &&
                            finding.kind != LayoutFinding::Kind::cueOutsideView;
                    });
                    EXPECT_TRUE(findings.empty())
                        << formatFindings(picture + " (the notes card's scroll cue)", findings);
                }
                for (const char* name : {"tessory.notes.editor-frame", "tessory.notes.save", "tessory.notes.cancel-edit"}) {
                    QQuickItem* item = drawnItem(name);
                    if (!item) continue;
                    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                    EXPECT_FALSE(barBox.intersects(box)) << picture << ": the scroll bar " << tipBoxText(barBox).toStdString()
                                                         << " over " << name << " " << tipBoxText(box).toStdString();
                }
                // Scrolled to the new note, the card shows its field and its
                // buttons alone: the field fills what the buttons leave (not
                // a sliver under the list's foot and the divider), it is
                // ringed so an empty field shows where to type, and no fade
                // lies over its first line.
                QQuickItem* frame = drawnItem("tessory.notes.editor-frame");
                QQuickItem* divider = tessory::testing::findItem(body, QStringLiteral("tessory.notes.divider"));
                ASSERT_TRUE(frame && divider) << picture;
                const QRectF field = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
                EXPECT_GE(field.height(), sight.height() - button.height() - 10 - 1.5)
                    << picture << ": the field " << tipBoxText(field).toStdString() << " fills the card's sight "
                    << tipBoxText(sight).toStdString() << " over its buttons";
                EXPECT_GE(field.top(), sight.top() - 0.5) << picture << ": the field's top in sight";
                EXPECT_LE(divider->mapRectToScene(QRectF(0, 0, divider->width(), divider->height())).bottom(),
                          sight.top() + 0.5)
                    << picture << ": the divider scrolled out above the field";
                const QObject* ring = frame->property("border").value<QObject*>();
                EXPECT_TRUE(ring && ring->property("width").toDouble() > 0)
                    << picture << ": the field is ringed without the keyboard";
                for (const char* fade : {"scrollCueAbove", "scrollCueBelow"}) {
                    QQuickItem* band = tessory::testing::findItem(cue, QString::fromLatin1(fade));
                    EXPECT_FALSE(band && band->isVisible() && band->height() > 0)
                        << picture << ": the card's " << fade << " is drawn over the notes' own scroll views";
                }
            }
            ASSERT_TRUE(clickOn("tessory.notes.cancel-edit", picture));
            {
                const auto until = std::chrono::steady_clock::now() + 30s;
                while (harness->model().workspaceDepartureBlocked() && std::chrono::steady_clock::now() < until)
                    settle();
            }
            EXPECT_FALSE(harness->model().workspaceDepartureBlocked()) << picture << ": the note given up lets go";
            EXPECT_TRUE(toggleOn()) << picture << ": the toggle is on again";
            harness->panelModel().dashboard()->requestExpansion("");
            harness->model().setWorkspacePreferredWidth(preferred);
            settle();
        }

        // No room: the weather opened with a click, then the display's work
        // area shrinks to 160 (a bottom panel of the desktop; no dock hangs
        // there, and the cards' canvas of 125 is lower than any open card
        // needs): the panel and
        // the dashboard find no room for the expanded card and the home says
        // so over the cards, in the user's language, whole and readable; the
        // room back, it goes.
        {
            const std::string picture = pictureOf("home-no-room");
            SCOPED_TRACE(picture);
            const QString noRoom = QString::fromStdString(
                product::ProductStrings::text("当前可用空间不足，请扩大面板后重试。", language).str());
            harness->coordinator->openProductPage("home");
            settle();
            ASSERT_TRUE(clickOn("tessory.workspace.weather.show-all", picture));
            ASSERT_TRUE(harness->model().workspaceExpandedModule() == WorkspaceModule::weather)
                << picture << ": the weather opens on the full screen";
            EXPECT_FALSE(drawnItem("tessory.workspace.insufficient-space")) << picture << ": the full screen has room";
            const auto setRoom = [&](double height) {
                // The displays' frames count from the screen's foot: a work
                // area lower by a panel at the foot starts higher.
                auto& visible = harness->displays.records.front().visibleFrame;
                visible.y = harness->displays.records.front().frame.height - height;
                visible.height = height;
                harness->coordinator->reconcileDisplayPlacement();
                settle();
            };
            setRoom(160);
            EXPECT_TRUE(harness->model().workspaceViewportInsufficient()) << picture << ": the panel finds no room";
            ASSERT_TRUE(waitDrawn("tessory.workspace.insufficient-space")) << picture << ": the notice is drawn";
            const QImage drawnHome = harness->render();
            if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder)
                drawnHome.save(QString::fromUtf8(folder) + "/page-" + QString::fromStdString(picture) + ".png");
            QQuickItem* notice = drawnItem("tessory.workspace.insufficient-space");
            ASSERT_TRUE(notice);
            EXPECT_EQ(notice->property("text").toString().remove(QChar(0x2060)).toStdString(), noRoom.toStdString()) << picture;
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(notice);
            EXPECT_EQ(face ? face->text(QAccessible::Name).toStdString() : std::string(), noRoom.toStdString())
                << picture << ": read as the notice it is";
            // Readable: its text at 9 points or more, not cut, drawn inside
            // the contour's body and over the cards.
            for (QQuickItem* child : notice->childItems()) {
                if (!child->inherits("QQuickText")) continue;
                EXPECT_GE(child->property("font").value<QFont>().pixelSize(), 9) << picture;
                EXPECT_LE(child->property("contentWidth").toDouble(), child->width() + 0.5) << picture << ": not cut";
                EXPECT_LE(child->property("contentHeight").toDouble(), notice->height()) << picture << ": not cut";
            }
            const QRectF box = notice->mapRectToScene(QRectF(0, 0, notice->width(), notice->height()));
            const auto contour = tessory::app::testing::panelContourOf(harness->item("glass"));
            EXPECT_TRUE(tessory::app::testing::insidePanelContour(contour, box, 1))
                << picture << ": the notice " << tipBoxText(box).toStdString() << " lies inside the contour's body "
                << tipBoxText(contour.body).toStdString();
            EXPECT_GE(notice->z(), 20) << picture << ": over the cards";
            // A rail lower than its buttons shows that it scrolls, and its
            // last button, quit, comes whole into its sight.
            QQuickItem* railScroll = drawnItem("tessory.workspace.global-actions.scroll");
            ASSERT_TRUE(railScroll) << picture;
            if (railScroll->property("natural").toDouble() > railScroll->height() + 0.5) {
                EXPECT_TRUE(drawnItem("tessory.workspace.global-actions.cue"))
                    << picture << ": the rail lower than its buttons shows its cue";
                railScroll->setProperty("contentY",
                                        railScroll->property("contentHeight").toDouble() - railScroll->height());
                settle();
                QQuickItem* quit = drawnItem("tessory.quit.request");
                ASSERT_TRUE(quit) << picture;
                const QRectF sight = railScroll->mapRectToScene(QRectF(0, 0, railScroll->width(), railScroll->height()));
                const QRectF button = quit->mapRectToScene(QRectF(0, 0, quit->width(), quit->height()));
                EXPECT_TRUE(sight.adjusted(-0.5, -0.5, 0.5, 0.5).contains(button))
                    << picture << ": quit " << tipBoxText(button).toStdString() << " in the rail's sight "
                    << tipBoxText(sight).toStdString();
                railScroll->setProperty("contentY", 0);
                settle();
            }
            setRoom(GetParam().height());
            EXPECT_FALSE(harness->model().workspaceViewportInsufficient()) << picture << ": the room is back";
            harness->coordinator->openProductPage("home");
            settle();
            EXPECT_FALSE(drawnItem("tessory.workspace.insufficient-space")) << picture << ": the notice goes";
            if (harness->model().workspaceExpandedModule()) harness->panelModel().dashboard()->requestExpansion("");
            settle();
        }

        // The own account's pages; on the full profile its copy (which says
        // it copied).
        for (const char* page : {"myTessory", "friends", "sharing"}) {
            SCOPED_TRACE(pictureOf(page));
            harness->coordinator->openProductPage(page);
            // The friends list is read again as its page comes on screen.
            settleSize([&] { return friends->friends->working(); });
            EXPECT_EQ(cutOfPage(), "") << pictureOf(page) << ": drawn whole";
            if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder)
                harness->render().save(QString::fromUtf8(folder) + "/page-" + QString::fromStdString(pictureOf(page)) +
                                       ".png");
            sweep(into, pictureOf(page));
        }
        {
            const std::string picture = pictureOf("sharing");
            if (clickOn("tessory.user.copy-id", picture)) sweep(into, picture + "-copied");
        }

        // An account card opened on the overview: its switch launches the
        // desktop application; then, with an update installing, says why it
        // is off, as the plugin's switch does.
        harness->coordinator->openProductPage("accountOverview");
        settle();
        const QString seat = expandFirstOverviewCard(pictureOf("accountOverview"));
        ASSERT_FALSE(seat.isEmpty()) << pictureOf("accountOverview") << ": the overview draws no collapsed account card";
        leaveToCorner = false;
        sweep(into, pictureOf("accountOverview-expanded"), QStringLiteral("tessory.account.card.") + seat);
        leaveToCorner = true;
        tessory::testing::MouseDeliveries(harness->view())
            .moveTo(harness->view().mapToGlobal(QPoint(1, 1)), "a corner", [this] { shell.accounts.drain(); });
        // An update installing takes the panel as it stands: the open card
        // closes (its switch's "Installing update…" is never on screen), and
        // the plugin's switch says why it is off.
        ASSERT_TRUE(harness->model().acquireUpdateInstallationLease()) << "the update's lease";
        settle();
        EXPECT_FALSE(drawnItem(("tessory.account.switch." + seat).toLatin1().constData()))
            << pictureOf("accountOverview") << ": the open card closes while an update installs";
        sweep(into, pictureOf("accountOverview-installing"));
        harness->coordinator->openProductPage("plugins");
        settle();
        sweep(into, pictureOf("plugins-installing"));
        harness->coordinator->openProductPage("home");
        settle();
        sweep(into, pictureOf("home-installing"));
        harness->model().releaseUpdateInstallationLease();
        settle();
    }

    // The help texts of these states, each shown in its language.
    static const std::vector<PromisedHelp> promised = {
        // The accounts' pager.
        {"上一页", "Previous page"},
        {"下一页", "Next page"},
        // An opened card's switch with the desktop application not running;
        // the plugin's switch while an update installs.
        {"以此账号启动 ChatGPT", "Launch ChatGPT with this account"},
        {"忙碌或恢复期间暂不可更改插件状态。", "Plugin changes are unavailable while busy or awaiting recovery."},
        // The weather's credit; the picker's close.
        {"数据来源", "Data source"},
        {"关闭常用 App", "Close pinned apps"},
        // The own account: the business card's avatar and edit, the profile
        // pages' sign-out; the friends' refresh; the full profile's copy,
        // and once copied.
        {"选择头像", "Choose avatar"},
        {"编辑资料", "Edit profile"},
        {"已复制", "Copied"},
        {"刷新", "Refresh"},
        {"复制", "Copy"},
        {"退出当前设备", "Sign out of this device"},
        // The command line's upgrade, its failed check, a version only the
        // official guide installs, its upgrade done; the ChatGPT card's
        // plugins toggle.
        {"升级到 1.3.0", "Update to 1.3.0"},
        {"暂时无法检查更新。", "Update check unavailable."},
        {"新版 1.3.0 可用，请查看官方说明。", "1.3.0 is available. See the official update guide."},
        {"已升级并核对版本", "Updated and verified"},
        {"ChatGPT 插件", "ChatGPT plugin"},
    };
    for (auto& [language, into] : sweeps) {
        EXPECT_TRUE(into.findings.empty()) << findingLines(into.findings);
        const char* code = language == product::ProductLanguage::english ? "en" : "zh";
        for (const auto& help : promised) {
            const char* text = language == product::ProductLanguage::english ? help.english : help.chinese;
            const bool shown = into.shown.count(QString::fromUtf8(text)) > 0;
            if (!shown) announce(std::string("every state-") + code + "-" + size + ": no control shows \"" + text + "\"");
            EXPECT_TRUE(shown) << "every state-" << code << "-" << size << ": no control shows the help \"" << text
                               << "\" on hover";
        }
        // Each staged file's path, the same in both languages.
        for (const auto& file : staged) {
            const std::string path = std::filesystem::canonical(file).string();
            const bool shown = into.shown.count(QString::fromStdString(path)) > 0;
            if (!shown) announce(std::string("every state-") + code + "-" + size + ": no file shows " + path);
            EXPECT_TRUE(shown) << "every state-" << code << "-" << size << ": no staged file shows its path " << path
                               << " on hover";
        }
    }
    if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder) {
        QFile list(QString::fromUtf8(folder) + "/help-shown-states-" + QString::fromStdString(size) + ".txt");
        if (list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            for (const auto& [language, into] : sweeps) {
                for (const auto& [text, where] : into.shown)
                    list.write((QString::fromStdString(where) + "\t" + text + "\n").toUtf8());
                for (const auto& [key, why] : into.notShown) list.write(("not shown\t" + why + "\n").c_str());
            }
        }
    }
    harness->view().rootContext()->setContextProperty("ownFriendsPage", nullptr);
    harness->view().rootContext()->setContextProperty("ownProfilePage", nullptr);
}

// The rail's language button switches the language while a page stays
// open: every text the page shows follows at once, with no page opened
// again (a binding that reads nothing that changes with the language keeps
// the old one). Each page, and the home's weather and music details, is
// opened in one language and switched with the button's own call.
class LiveLanguageSwitchXvfbTests : public AccessibilityAuditStatesXvfbTests {};

// The own account's friends and sharing pages are drawn from page models
// that carry their own language, and are left out.
TEST_P(LiveLanguageSwitchXvfbTests, EveryShownTextFollowsTheRailsLanguageButton) {
    const char* const pages[] = {"home",     "aiWorkspace", "settings",   "files",       "myTessory",
                                 "plugins",    "moduleSettings", "aiServices",
                                 "permissions", "accounts", "accountOverview", "accountQueue", "diagnostics",
                                 "clipboard", "compactFacts", "market",   "marketCalvessa"};
    harness->request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    auto& dashboard = *harness->panelModel().dashboard();
    const auto everyModuleOn = [&] {
        for (const QVariant& entry : dashboard.moduleSwitches()) {
            const auto module = entry.toMap();
            if (!module.value("on").toBool() && module.value("enabled").toBool())
                harness->panelModel().workspace()->setModuleEnabled(module.value("module").toString(), true);
        }
        settle();
    };
    everyModuleOn();
    harness->panelModel().nativeModules()->selectCity(QStringLiteral("北京"), 39.9042, 116.4074);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (harness->panelModel().nativeModules()->property("weather").toMap().value("sourceName").toString().isEmpty() &&
           std::chrono::steady_clock::now() < deadline)
        settle();
    ASSERT_FALSE(weatherService.requests().empty()) << "the city's weather is read";
    settle();
    const std::string size = std::to_string(GetParam().width()) + "x" + std::to_string(GetParam().height());
    // Switched as the rail's button switches it.
    const auto pressLanguageButton = [this] {
        harness->panelModel().rail()->activate(QStringLiteral("tessory.workspace.language-toggle"));
        settle();
        harness->render();
    };
    const auto saved = [this](const std::string& picture) {
        if (const char* folder = std::getenv("TESSORY_SHELL_SCREENSHOTS"); folder && *folder)
            harness->render().save(QString::fromUtf8(folder) + "/live-language-" + QString::fromStdString(picture) +
                                   ".png");
    };
    for (const auto& [from, code] : {std::pair{product::ProductLanguage::simplifiedChinese, "zh-en"},
                                     std::pair{product::ProductLanguage::english, "en-zh"}}) {
        for (const char* page : pages) {
            const std::string picture = std::string(page) + "-" + code + "-" + size;
            SCOPED_TRACE(picture);
            harness->model().setProductLanguage(from);
            harness->coordinator->openProductPage(page);
            settle();
            harness->render();
            pressLanguageButton();
            ASSERT_NE(harness->model().productLanguage(), from) << picture << ": the button switched the language";
            saved(picture);
            expectShownLanguage(picture);
            if (std::string_view(page) == "settings") {
                for (const char* section : {"appearance", "modules", "system", "panel"}) {
                    harness->model().setProductLanguage(from);
                    harness->panelModel().settings()->selectSection(QString::fromLatin1(section));
                    settle();
                    harness->render();
                    pressLanguageButton();
                    saved(picture + "-" + section);
                    expectShownLanguage(picture + "-" + section);
                }
            }
        }
        // The home's expanded details.
        for (const char* module : {"weather", "music"}) {
            const std::string picture = std::string("home-") + module + "-" + code + "-" + size;
            SCOPED_TRACE(picture);
            harness->model().setProductLanguage(from);
            harness->coordinator->openProductPage("home");
            settle();
            EXPECT_TRUE(harness->panelModel().dashboard()->requestExpansion(QString::fromLatin1(module))) << picture;
            settle();
            harness->render();
            pressLanguageButton();
            saved(picture);
            expectShownLanguage(picture);
            harness->panelModel().dashboard()->requestExpansion(QString());
            settle();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, LiveLanguageSwitchXvfbTests, ::testing::Values(QSize(1280, 800)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return "At" + std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

INSTANTIATE_TEST_SUITE_P(Screens, AccessibilityAuditStatesXvfbTests,
                         ::testing::Values(QSize(1280, 800), QSize(1920, 1080)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return "At" + std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

INSTANTIATE_TEST_SUITE_P(Screens, AccessibilityAuditXvfbTests, ::testing::Values(QSize(1280, 800), QSize(1920, 1080)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return "At" + std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

} // namespace accessibility_audit
} // namespace tessory::app::testing
