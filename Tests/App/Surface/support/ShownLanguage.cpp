#include "App/Surface/support/ShownLanguage.hpp"

#include <QAccessible>
#include <QQuickItem>
#include <QRegularExpression>

#include <algorithm>

#include <vector>

namespace tessory::app::testing {

namespace {

// The texts English keeps in Chinese: the language button names its
// language in that language's own words, and the status item's label is the
// same fixed text in both languages.
const QStringList& chineseKeptInEnglish() {
    static const QStringList kept = {QStringLiteral("中文"), QStringLiteral("Tessory 菜单")};
    return kept;
}

// Chinese characters and the Chinese forms of punctuation: ideographs, the
// CJK symbols ("。", "、", "「"), the full-width forms ("，", "：", "（").
bool isChinese(char32_t scalar) {
    return (scalar >= 0x3400 && scalar <= 0x4DBF) || (scalar >= 0x4E00 && scalar <= 0x9FFF) ||
        (scalar >= 0xF900 && scalar <= 0xFAFF) || (scalar >= 0x3000 && scalar <= 0x303F) ||
        (scalar >= 0xFF00 && scalar <= 0xFFEF);
}

QString around(const QString& text, qsizetype at, qsizetype length) {
    const qsizetype from = std::max<qsizetype>(0, at - 12);
    return QStringLiteral("\"") + text.mid(at, length) + QStringLiteral("\" in \"…") +
        text.mid(from, at - from + length + 12) + QStringLiteral("…\"");
}

// The text with every stored text and kept text blanked out.
QString withoutKept(QString text, const QStringList& stored, const QStringList& kept) {
    for (const QStringList* list : {&stored, &kept}) {
        for (const QString& each : *list) {
            if (!each.isEmpty()) text.replace(each, QString(each.size(), QLatin1Char(' ')));
        }
    }
    return text;
}

} // namespace

const std::vector<KeptWord>& englishWordsKeptInChinese() {
    static const std::vector<KeptWord> words = {
        {"Tessory", "the product's own name"},
        {"Tessory Surface", "the panel's fixed accessible name, the same in every state and language"},
        {"ChatGPT", "the product whose accounts it keeps"},
        {"ChatGPT Plugin", "the plugins card's title, shown as stored in both languages"},
        {"Codex", "the product whose accounts it keeps"},
        {"OpenAI", "the company whose sign-in and services it names"},
        {"API", "OpenAI's service by its name in the Chinese texts (\"OpenAI API\", \"API 用量\")"},
        {"Dovrelle", "the plugin's name"},
        {"English", "the language's own name on the language guide, as \"中文\" is in English"},
        {"Open-Meteo", "the weather service, credited by its name"},
        {"ID", "the Chinese texts' own word (\"个人 ID\")"},
        {"Lv", "the activity level's label (\"Lv. 1\"), the same in both languages"},
        {"Free", "a plan's name as the service gives it"},
        {"Plus", "a plan's name as the service gives it"},
        {"Pro", "a plan's name as the service gives it"},
        {"Team", "a plan's name as the service gives it"},
        {"Business", "a plan's name as the service gives it"},
        {"Enterprise", "a plan's name as the service gives it"},
        {"Edu", "a plan's name as the service gives it"},
        {"App", "the Chinese texts' own word for an application (\"添加 App\")"},
        {"AI", "the Chinese texts' own word (\"进入 AI 页面\")"},
        {"CLI", "the command line's name in the Chinese texts (\"查看 CLI 版本与来源\")"},
        {"JSON", "the format's name in the Chinese texts (\"选择 JSON 或官方登录添加账号\")"},
        {"MPRIS",
         "the desktop's media player interface by its name, which a player must support (\"支持 MPRIS 的音乐播放器\")"},
        {"DEV", "the development build's target, so named in the Chinese texts (\"唯一 DEV 目标\")"},
    };
    return words;
}

const std::vector<KeptWord>& unitsKeptInChinese() {
    static const std::vector<KeptWord> units = {
        {"D", "the reset countdown's days (\"2D\"), drawn as the tiles draw it in both languages"},
        {"H", "the reset countdown's hours (\"3H\")"},
        {"M", "the reset countdown's minutes (\"5M\")"},
        {"KB", "the size unit of the Chinese texts (\"256 KB\")"},
        {"KiB", "the clipboard's storage used as its settings give it (\"已保存 12 KiB\")"},
        {"MB", "the size unit of the Chinese texts (\"1 MB\")"},
        {"pt", "the panel width's unit (\"1800 pt\")"},
    };
    return units;
}

QString foreignIn(const QString& shown, product::ProductLanguage language, const QStringList& stored) {
    if (language == product::ProductLanguage::english) {
        const QString text = withoutKept(shown, stored, chineseKeptInEnglish());
        const std::u32string scalars = text.toStdU32String();
        qsizetype at = 0;
        for (const char32_t scalar : scalars) {
            const qsizetype width = scalar > 0xFFFF ? 2 : 1;
            if (isChinese(scalar)) return around(shown, at, width);
            at += width;
        }
        return {};
    }
    // Addresses, links, paths (a long one elided at its start too: "…ged-x/a.txt"),
    // times, versions, long hexadecimal figures and codes of letters and digits
    // (a personal ID, eight capitals and figures, may draw no figure at all)
    // are data, not words.
    static const QRegularExpression data(QStringLiteral(
        R"([\w.+-]+@[\w-]+(\.[\w-]+)+|\w+://\S+|…[\w.@+-]*(/[\w.@+-]+)+|(?<![\w/])(~|\.{1,2})?(/[\w.@+-]+)+|\b\d{4}-\d{2}-\d{2}T[\d:.]+Z?|\b\d+(\.\d+)+([+-][\w.]+)?|\b[0-9a-fA-F]{7,}\b|\b(?=\w*\d)(?=\w*[A-Za-z])\w{6,}\b|\b[A-Z0-9]{8}\b)"));
    // The kept phrases, whole words only.
    static const QStringList keptPhrases = [] {
        QStringList phrases;
        for (const auto& each : englishWordsKeptInChinese()) phrases.append(QString::fromUtf8(each.word));
        // The longer first: "Tessory Surface" before "Tessory".
        std::stable_sort(phrases.begin(), phrases.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        return phrases;
    }();
    // Data first: a code such as "F9D2AK9B" holds a unit's letter after a figure ("9D"), and blanking
    // that unit first would leave the code's "F" standing as a word; a stored file name blanked first
    // would cut the path it ends ("…staged-iAHLvN/plan.txt") and leave its folder's name as words.
    QString text = shown;
    for (auto match = data.globalMatch(shown); match.hasNext();) {
        const auto found = match.next();
        text.replace(found.capturedStart(), found.capturedLength(), QString(found.capturedLength(), QLatin1Char(' ')));
    }
    text = withoutKept(text, stored, {});
    // A unit right after its figure.
    for (const auto& unit : unitsKeptInChinese()) {
        const QRegularExpression afterFigure(QStringLiteral("(?<=\\d|\\d )") + QString::fromUtf8(unit.word) +
                                             QStringLiteral("(?![A-Za-z])"));
        for (auto match = afterFigure.globalMatch(text); match.hasNext();) {
            const auto found = match.next();
            text.replace(found.capturedStart(), found.capturedLength(),
                         QString(found.capturedLength(), QLatin1Char(' ')));
        }
    }
    for (const QString& phrase : keptPhrases) {
        const QRegularExpression whole(QStringLiteral("(?<![A-Za-z])") + QRegularExpression::escape(phrase) +
                                       QStringLiteral("(?![A-Za-z])"));
        for (auto match = whole.globalMatch(text); match.hasNext();) {
            const auto found = match.next();
            text.replace(found.capturedStart(), found.capturedLength(),
                         QString(found.capturedLength(), QLatin1Char(' ')));
        }
    }
    static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
    for (auto match = word.globalMatch(text); match.hasNext();) {
        const auto found = match.next();
        return around(shown, found.capturedStart(), found.capturedLength());
    }
    return {};
}

namespace {

bool shownLanguageDrawn(QQuickItem* item) {
    for (auto* at = item; at; at = at->parentItem()) {
        if (!at->isVisible() || at->opacity() <= 0.01) return false;
    }
    return item->width() > 0 && item->height() > 0;
}

// The attached Accessible object of an item, when its view gave it one.
QObject* shownLanguageAttached(QQuickItem* item) {
    for (QObject* child : item->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0) return child;
    return nullptr;
}

QString shownLanguageWhere(QQuickItem* item) {
    QStringList path;
    for (auto* at = item; at && path.size() < 4; at = at->parentItem()) {
        const QString name = at->objectName();
        path.prepend(name.isEmpty() ? QString::fromLatin1(at->metaObject()->className()) : name);
        if (!name.isEmpty()) break;
    }
    return path.join(QStringLiteral(" > "));
}

bool shownLanguageTip(const QQuickItem* item) {
    return item->objectName() == QLatin1String("tessory.help") ||
        item->objectName() == QLatin1String("tessory.market.help");
}

// Without the invisible marks that keep Chinese words whole on their lines.
QString shownLanguageVisible(QString text) { return text.remove(QChar(0x2060)).remove(QChar(0x200B)); }

void shownLanguageWalk(QQuickItem* item, product::ProductLanguage language, const QStringList& stored,
                       std::vector<ShownLanguageFinding>& findings) {
    if (!item->isVisible() || item->opacity() <= 0.01) return;
    if (item->objectName().startsWith(QLatin1String("tessory.workspace.apps.pick."))) return;
    const auto check = [&](QQuickItem* where, const char* what, const QString& text) {
        if (text.trimmed().isEmpty()) return;
        const QString foreign = foreignIn(shownLanguageVisible(text), language, stored);
        if (foreign.isEmpty()) return;
        findings.push_back({shownLanguageWhere(where),
                            QStringLiteral("%1 holds %2 in %3")
                                .arg(QLatin1String(what), foreign,
                                     language == product::ProductLanguage::english ? QStringLiteral("English")
                                                                                   : QStringLiteral("Chinese"))});
    };
    if (shownLanguageDrawn(item)) {
        const bool field = item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
        const bool editable = field && !item->property("readOnly").toBool();
        // A text is read once, though its accessible name repeats it.
        QString text;
        if (item->inherits("QQuickText") || (field && !editable)) {
            text = item->property("text").toString();
            if (item->property("textFormat").toInt() != 0) text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
            check(item, "its text", text);
        }
        const auto spoken = [&](const char* what, const QString& said) {
            if (said != text) check(item, what, said);
        };
        if (editable) check(item, "its placeholder", item->property("placeholderText").toString());
        QObject* attached = shownLanguageAttached(item);
        if (!attached || !attached->property("ignored").toBool()) {
            // What a screen reader reads: the interface's texts, which a view's
            // own ones feed and an item without them derives (a text's name).
            if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item)) {
                spoken("its accessible name", face->text(QAccessible::Name));
                // A field's value is what was typed into it.
                const QString value = editable ? QString() : face->text(QAccessible::Value);
                // A value also leads its item's description (the desktop's bus carries no text
                // value): it is read once, as the value.
                QString description = face->text(QAccessible::Description);
                if (!value.isEmpty() && description.startsWith(value)) description = description.mid(value.size()).trimmed();
                spoken("its accessible description", description);
                if (!editable) spoken("its accessible value", value);
            } else if (attached) {
                spoken("its accessible name", attached->property("name").toString());
                spoken("its accessible description", attached->property("description").toString());
            }
        }
    }
    for (auto* child : item->childItems()) {
        if (shownLanguageTip(child)) {
            // Shown under the pointer once it rests on its control.
            auto* target = qobject_cast<QQuickItem*>(child->property("target").value<QObject*>());
            if (target && shownLanguageDrawn(target)) check(target, "its tip", child->property("text").toString());
            continue;
        }
        shownLanguageWalk(child, language, stored, findings);
    }
}

} // namespace

std::vector<ShownLanguageFinding> shownLanguageFindings(QQuickItem* root, product::ProductLanguage language,
                                                        const QStringList& stored) {
    std::vector<ShownLanguageFinding> findings;
    if (root) shownLanguageWalk(root, language, stored, findings);
    return findings;
}

} // namespace tessory::app::testing
