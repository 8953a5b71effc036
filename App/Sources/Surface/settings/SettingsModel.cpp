/*
 * Gathers the product model, the preferences and the optional services into one QVariantMap that
 * the settings view reads, and carries the view's actions back to them. Change callbacks from the
 * model, the login item and the export flow lead to refresh, which rebuilds the map and emits
 * changed only when the map differs. Preference edits pass through commit, which applies a value,
 * saves it and puts the old one back when saving fails. Texts are translated while the map is
 * built, so a new language reaches the view by the same path. A service that was not supplied
 * leaves its entries at fixed values and its actions without effect.
 */
#include "Surface/settings/SettingsModel.hpp"

#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "Surface/base/DataFolderCondition.hpp"
#include "Surface/base/QtText.hpp"
#include "Surface/accounts/DevOAuthAccountCards.hpp"

#include "Surface/settings/QuitConfirmationCard.hpp"
#include "Surface/settings/SettingsChoices.hpp"
#include "Surface/settings/SettingsDiagnosticsSection.hpp"
#include "Surface/settings/SettingsLayout.hpp"
#include "TessoryAppBoundary/icons/TessoryIconCatalog.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <QVariant>


namespace tessory::app {

namespace {

using product::ProductStrings;

constexpr std::string_view kSaveFailed = ProductStrings::source("设置未能保存，已保留原设置。");
constexpr std::string_view kDamagedSettings =
    ProductStrings::source("设置文件已损坏，原文件另存为 %@；从中保留 %d 项设置，其余恢复默认。");


// Keeps the order of the choices, because the view answers with an index that the choose methods
// look up in the same span.
template <class Value>
QStringList titles(std::span<const SettingsChoice<Value>> choices, product::ProductLanguage language) {
    QStringList list;
    for (const auto& choice : choices) list << QString::fromStdString(SettingsChoices::title(choice, language));
    return list;
}

QString systemArrangementName(SettingsLayout::SystemArrangement arrangement) {
    switch (arrangement) {
    case SettingsLayout::SystemArrangement::wide: return QStringLiteral("wide");
    case SettingsLayout::SystemArrangement::medium: return QStringLiteral("medium");
    case SettingsLayout::SystemArrangement::narrow: return QStringLiteral("narrow");
    }
    return {};
}

// No item, and a value outside the enum, both give a null string, which stands for no attention in
// the map.
QString itemName(std::optional<SettingsSystemItem> item) {
    if (!item) return {};
    switch (*item) {
    case SettingsSystemItem::startup: return QStringLiteral("startup");
    case SettingsSystemItem::permissions: return QStringLiteral("permissions");
    case SettingsSystemItem::updates: return QStringLiteral("updates");
    case SettingsSystemItem::accountRecovery: return QStringLiteral("accountRecovery");
    }
    return {};
}

// The development cards as the view reads them: each button with the key
// that finds it again.
QVariantMap oauthButtonValue(const DevOAuthCardButton& button, const QString& key) {
    return {{QStringLiteral("title"), QString::fromStdString(button.title)}, {QStringLiteral("key"), key}};
}

// Gives each button the key that a press sends back: add, section.<index> or seat.<id>.<index>,
// with indexes from 0, so the second button of seat a is seat.a.1. pressOAuthCardButton builds the
// same strings to find the button again, so the formats have to change in both places together.
QVariantMap oauthCardsValue(const DevOAuthAccountCardsText& text) {
    QVariantList seats;
    for (const auto& row : text.seats) {
        QVariantList buttons;
        const auto id = QString::fromStdString(row.id);
        for (std::size_t i = 0; i < row.buttons.size(); ++i)
            buttons.push_back(oauthButtonValue(row.buttons[i], QStringLiteral("seat.%1.%2").arg(id).arg(i)));
        seats.push_back(QVariantMap{{QStringLiteral("id"), QString::fromStdString(row.id)},
                                    {QStringLiteral("line"), QString::fromStdString(row.line)},
                                    {QStringLiteral("buttons"), buttons}});
    }
    QVariantList section;
    for (std::size_t i = 0; i < text.section.size(); ++i)
        section.push_back(oauthButtonValue(text.section[i], QStringLiteral("section.%1").arg(i)));
    // The two optional texts become null strings rather than missing entries, so the map has the
    // same keys in each state of the cards.
    return {{QStringLiteral("title"), QString::fromStdString(text.title)},
            {QStringLiteral("explanation"), QString::fromStdString(text.explanation)},
            {QStringLiteral("gateLine"), QString::fromStdString(text.gateLine)},
            {QStringLiteral("planLine"), text.planLine ? QString::fromStdString(*text.planLine) : QString()},
            {QStringLiteral("seats"), seats},
            {QStringLiteral("add"), oauthButtonValue(text.add, QStringLiteral("add"))},
            {QStringLiteral("sectionText"), text.sectionText ? QString::fromStdString(*text.sectionText) : QString()},
            {QStringLiteral("section"), section},
            {QStringLiteral("accessibility"), QString::fromStdString(text.accessibilityLabel)}};
}

QStringList toList(const std::vector<std::string>& lines) {
    QStringList list;
    for (const auto& line : lines) list << QString::fromStdString(line);
    return list;
}

} // namespace

// Translates the template first and fills it afterwards, because the lookup goes by the source
// text with its placeholders in it. Each placeholder is searched for by itself, so a translation
// may put them in either order, and one that lacks a placeholder is shown without that value.
std::string damagedSettingsNotice(const platform::DamagedSettingsFile& recovery,
                                  product::ProductLanguage language) {
    auto text = ProductStrings::text(kDamagedSettings, language).str();
    if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, recovery.asideName);
    if (const auto at = text.find("%d"); at != std::string::npos) {
        text.replace(at, 2, std::to_string(recovery.keptValues));
    }
    return text;
}

std::string unreadableSettingsNotice(const platform::UnreadableSettingsFile& unreadable,
                                     product::ProductLanguage language) {
    using Reason = platform::UnreadableSettingsReason;
    // Chooses a source key, not yet translated. readError leaves the switch and shares the last
    // return with a value outside the enum, so there is a reason to print in each case.
    const auto reason = [&]() -> std::string_view {
        switch (unreadable.reason) {
        case Reason::permission: return "没有读取权限";
        case Reason::otherOwner: return "属于其他用户";
        case Reason::notAFile: return "不是普通文件";
        case Reason::tooLarge: return "文件过大";
        case Reason::readError: break;
        }
        return "读取出错";
    }();
    // The language is resolved here only to choose the punctuation: a half-width bracket with
    // spaces for English, full-width marks otherwise. The lookups below take the language as it
    // was passed.
    const bool english = product::resolvedForSystem(language) == product::ProductLanguage::english;
    const auto text = [&](std::string_view key) { return ProductStrings::text(key, language).str(); };
    // The path as it is, plain text, between the fixed texts.
    return text(unreadable.folder ? "设置文件夹无法打开：" : "设置文件无法读取：") + unreadable.path.string() +
        (english ? " (" : "（") + text(reason) + (english ? "). " : "）。") +
        text("本次使用默认设置，更改不会写入；修复后请重新打开 Tessory。");
}

// Follows the form of unreadableSettingsNotice: fixed text, the path as it is, the reason in
// brackets, then what the user loses and can do. Both end without a line break, so computeValues
// can join them.
std::string unusableDataFolderNotice(const std::filesystem::path& folder, platform::FolderProblem problem,
                                     product::ProductLanguage language) {
    const auto reason = dataFolderProblemKey(problem);
    const bool english = product::resolvedForSystem(language) == product::ProductLanguage::english;
    const auto text = [&](std::string_view key) { return ProductStrings::text(key, language).str(); };
    return text("数据文件夹无法使用：") + folder.string() + (english ? " (" : "（") + text(reason) +
        (english ? "). " : "）。") + text("随手记、剪贴板历史和已保存的账号都无法读取或保存；修复后请重新打开 Tessory。");
}

namespace {

// The channel's data folder, where the notes, the clipboard history and the
// saved accounts are kept; none without a home folder.
std::optional<std::filesystem::path> channelDataFolder() {
    try {
        return platform::applicationSupportRoot(platform::UserFolderEnvironment::current()) /
            boundary::TessoryIdentityDescriptor::stable().bundleIdentifier;
    } catch (const platform::ApplicationSupportError&) {
        // Without a root there is no folder to examine, so computeValues says nothing about the
        // data folder.
        return std::nullopt;
    }
}

} // namespace

// Ties the model, the preferences and the services to this object through callbacks that capture
// it; the destructor takes back those it hands to objects that live on. model_ is a reference and
// has to outlive this object. devBaseline_ reads dependencies_, and members are initialised in the
// order of their declaration, so dependencies_ has to be declared before it.
SettingsModel::SettingsModel(PreviewSurfaceModel& model, Dependencies dependencies, QObject* parent)
    : QObject(parent), model_(model), dependencies_(std::move(dependencies)),
      iconColorEditor_(IconColorEditorSession::Host{
          .canEdit = [this] { return model_.canEditProductIconColor(); },
          .presentationChanged = [this](bool presented) { model_.setProductIconColorEditorPresented(presented); },
          .selection = [this] { return model_.productIconColor(); },
          .select = [this](const product::ProductIconSRGB& color) { writeIconColor(color); },
      }),
      devBaseline_(DevBaselineProjection::fromBundle(dependencies_.bundle)) {
    // A copy is kept because the pop-ups show it and setSymbolAppearance needs the old value to go
    // back to. Without preferences it stays at its default.
    if (dependencies_.preferences) symbolAppearance_ = dependencies_.preferences->symbolAppearance();
    if (dependencies_.launchAtLogin) dependencies_.launchAtLogin->onChange = [this] { refresh(); };
    if (dependencies_.diagnosticExport) dependencies_.diagnosticExport->onChange = [this] { refresh(); };
    // The returned handle is kept for the destructor, which needs it to remove this observer.
    observer_ = model_.addChangeObserver([this] { refresh(); });
    // Entering the settings reads the diagnostics log's status again, so the
    // counters are not those of start-up.
    model_.presentationHooks().refreshDiagnosticStatus = [this] {
        if (dependencies_.diagnosticExport) {
            dependencies_.diagnosticExport->refreshStatus(dependencies_.isolated, model_.updateInstallationLocked());
        }
    };
    // A review's outcome is shown with the log's status as the review ends;
    // the review may have written to the log, so its counters are read again.
    model_.onAccountRecoveryReviewed = [this] {
        if (dependencies_.diagnosticExport) {
            dependencies_.diagnosticExport->takeStatus();
            dependencies_.diagnosticExport->refreshStatus(dependencies_.isolated, model_.updateInstallationLocked());
        }
    };
    // The editor is brought up to date before the first map is built, since computeValues reads
    // its state. The map is assigned directly and changed is not emitted, as no view can be
    // connected during construction.
    followPanel();
    values_ = computeValues();
}

// The callbacks cleared here capture this object, while the model and the shared services can go
// on living after it. A callback left in place would run on a destroyed object at the next change.
SettingsModel::~SettingsModel() {
    model_.removeChangeObserver(observer_);
    model_.onAccountRecoveryReviewed = nullptr;
    model_.presentationHooks().refreshDiagnosticStatus = {};
    if (dependencies_.launchAtLogin) dependencies_.launchAtLogin->onChange = nullptr;
    if (dependencies_.diagnosticExport) dependencies_.diagnosticExport->onChange = nullptr;
}

// Hands the editor the model's cancellation count on each refresh, so the editor can notice when
// the count has moved on since the last time.
void SettingsModel::followPanel() {
    // The panel is always drawn dark.
    iconColorEditor_.update(model_.productIconColorEditorCancellationGeneration(), true);
}

// Copies two states that only this object can see, a running export and a pending first choice of
// the login item, into the model's workspace facts. A missing service counts as false.
void SettingsModel::publishHolds() {
    const bool exporting = dependencies_.diagnosticExport && dependencies_.diagnosticExport->inFlight();
    const bool firstChoice = dependencies_.launchAtLogin && dependencies_.launchAtLogin->shouldOfferFirstChoice();
    const auto facts = model_.workspaceFacts();
    // Nothing is written when both facts already agree. This also ends the recursion: if the
    // update makes the model report a change, the observer runs refresh again, which comes back
    // here, finds the facts equal and goes on.
    if (facts.diagnosticExportInFlight == exporting && facts.loginItemOffersFirstChoice == firstChoice) return;
    model_.updateWorkspaceFacts([&](WorkspaceNavigationFacts& change) {
        change.diagnosticExportInFlight = exporting;
        change.loginItemOffersFirstChoice = firstChoice;
    });
}

// The one place after construction where the map is replaced. Holds and editor come first because
// computeValues reads the model and the editor that they may change.
void SettingsModel::refresh() {
    publishHolds();
    followPanel();
    auto next = computeValues();
    // Many callers refresh without knowing whether anything changed, often several times for one
    // action. The comparison by value makes those repeats silent: the revision and the signal move
    // only with a real difference.
    if (next == values_) return;
    values_ = std::move(next);
    ++revision_;
    emit changed();
}

QString SettingsModel::text(const QString& key) const {
    return qtText(ProductStrings::text(key.toStdString(), model_.resolvedLanguage()).view());
}

// Asks the dependency anew on each call, which happens twice in one computeValues: for the
// attention mark and for the update rows. Without the dependency an unconfigured snapshot stands
// in, so callers need no check.
ProductUpdateSnapshot SettingsModel::updateSnapshot() const {
    return dependencies_.updateSnapshot ? dependencies_.updateSnapshot() : unconfiguredUpdateSnapshot();
}

// Collects what settingsSystemAttention weighs to choose the one item to mark. Missing services
// leave their facts at the defaults of the struct.
SettingsAttentionFacts SettingsModel::attentionFacts() const {
    SettingsAttentionFacts facts;
    facts.isolated = dependencies_.isolated;
    facts.desktopRecoveryAvailable = model_.zudoRerazState().desktopRecoveryAvailable;
    // An update seen waiting for an account operation marks the recovery
    // too, after the update itself has moved on.
    facts.updateAccountRecoveryWaitingObserved = model_.updateAccountRecoveryWaitingObserved();
    facts.update = updateSnapshot();
    if (dependencies_.launchAtLogin) {
        facts.launchAtLoginStatus = dependencies_.launchAtLogin->status();
        facts.launchAtLoginNotice = dependencies_.launchAtLogin->notice();
    }
    if (dependencies_.permissions) facts.permissions = dependencies_.permissions();
    return facts;
}

// Measures once per language and keeps only the latest, since the natural width follows the
// translated texts. Switching from Chinese to English and back therefore measures three times,
// while repeated calls in one language measure once.
double SettingsModel::controlWidth() const {
    const auto language = model_.resolvedLanguage();
    if (!controlWidth_ || controlWidth_->first != language) {
        controlWidth_.emplace(language, model_.settingsControlNaturalWidth());
    }
    return controlWidth_->second;
}

// Builds the whole map from scratch, in the resolved language, without changing the model. refresh
// compares the result with the last one, so a value that differs on each call, such as a time
// stamp, would make each refresh emit changed. The keys are the names the view reads, and some
// actions read them back as well: repairEnabled and accountReviewEnabled decide whether a review
// may start.
QVariantMap SettingsModel::computeValues() const {
    const auto language = model_.resolvedLanguage();
    const auto tr = [language](std::string_view key) { return qtText(ProductStrings::text(key, language).view()); };
    QVariantMap v;
    v["language"] = qtText(platform::toRaw(language));

    // Layout.
    const double width = SettingsLayout::contentWidth(model_.productExpandedSurfaceWidth(), model_.workspaceNavigationGap());
    // The raw width goes out beside the framed one because it may be negative on a narrow surface;
    // the arrangements below are chosen from the raw value.
    v["contentWidth"] = width;
    v["framedWidth"] = SettingsLayout::framedWidth(width);
    v["twoColumns"] = SettingsLayout::columns(width) == SettingsLayout::Columns::sideBySide;
    v["systemArrangement"] = systemArrangementName(SettingsLayout::systemArrangement(width));
    {
        const auto grid = SettingsLayout::systemGrid(SettingsLayout::systemArrangement(width));
        v["systemColumns"] = grid.columns;
        v["systemColumnSpacing"] = grid.columnSpacing;
        v["systemRowSpacing"] = grid.rowSpacing;
    }

    // Section keys and attention.
    const auto attention = settingsSystemAttention(attentionFacts());
    v["systemAttention"] = itemName(attention);
    v["systemAttentionView"] = attention ? qtText(settingsSystemItemViewName(*attention)) : QString();
    v["systemSelection"] = model_.settingsSystemSelection();
    const auto selected = model_.settingsSection();
    v["section"] = qtText(platform::toRaw(selected));
    QVariantList keys;
    for (const auto& key : kSettingsSectionKeys) {
        QVariantMap entry;
        entry["section"] = qtText(platform::toRaw(key.section));
        entry["glyph"] = qtText(key.glyph);
        // The catalogue's picture of the glyph (a filled symbol by its
        // outline's name), as the key draws it.
        const std::string_view glyph = key.glyph;
        auto role = boundary::legacySymbol(glyph);
        // The full name is tried first, then the name without its last five characters:
        // gearshape.fill becomes gearshape. circle.lefthalf.filled does not end in .fill and is
        // left whole. Without a match the role is an empty string.
        if (!role && glyph.ends_with(".fill")) role = boundary::legacySymbol(glyph.substr(0, glyph.size() - 5));
        entry["glyphRole"] = role ? qtText(platform::toRaw(*role)) : QString();
        entry["title"] = tr(key.titleKey);
        entry["selected"] = key.section == selected;
        // Only the system key can carry the badge, and the badge takes the place of the selection
        // dot. With system selected and an item waiting, attention is true and selectedDot false,
        // while selected stays true.
        const bool badge = key.section == ProductSettingsSection::system && attention.has_value();
        entry["attention"] = badge;
        entry["selectedDot"] = !badge && key.section == selected;
        entry["accessibilityValue"] = badge ? tr("需要处理") : QString();
        keys << entry;
    }
    v["sectionKeys"] = keys;

    // Panel section.
    v["panelWidth"] = model_.workspacePreferredWidth();
    // The fader and its reading use the preferred width; the detail text further down uses the
    // panel's width on the current screen, which is a separate value of the model.
    v["panelWidthReading"] = QString::fromStdString(SettingsReadings::panelWidth(model_.workspacePreferredWidth()));
    v["hoverExitDelay"] = model_.productHoverExitDelay();
    v["hoverExitDelayReading"] =
        QString::fromStdString(SettingsReadings::seconds(model_.productHoverExitDelay(), language));
    v["motionDuration"] = model_.productMotionDuration();
    v["motionDurationReading"] =
        QString::fromStdString(SettingsReadings::seconds(model_.productMotionDuration(), language));
    v["panelWidthDetail"] =
        QString::fromStdString(SettingsReadings::panelWidthDetail(model_.workspacePanelWidth(), language));
    v["panelDetailsExpanded"] = model_.settingsPanelDetailsExpanded();

    // Pop-ups.
    v["languageChoices"] = titles(SettingsChoices::language(), language);
    // The index comes from the stored choice, not from the resolved language used for the titles.
    // A value that matches no choice gives -1, no selection.
    v["languageIndex"] = SettingsChoices::selectedIndex(SettingsChoices::language(), model_.productLanguage());
    v["animationChoices"] = titles(SettingsChoices::animation(), language);
    v["animationIndex"] = SettingsChoices::selectedIndex(SettingsChoices::animation(), model_.productAnimation());
    v["symbolFillChoices"] = titles(SettingsChoices::symbolFill(), language);
    // The four symbol pop-ups read the local copy, so they follow setSymbolAppearance at once,
    // including when it goes back after a failed save.
    v["symbolFillIndex"] = SettingsChoices::selectedIndex(SettingsChoices::symbolFill(), symbolAppearance_.fill);
    v["symbolRenderingChoices"] = titles(SettingsChoices::symbolRendering(), language);
    v["symbolRenderingIndex"] =
        SettingsChoices::selectedIndex(SettingsChoices::symbolRendering(), symbolAppearance_.rendering);
    v["symbolWeightChoices"] = titles(SettingsChoices::symbolWeight(), language);
    v["symbolWeightIndex"] = SettingsChoices::selectedIndex(SettingsChoices::symbolWeight(), symbolAppearance_.weight);
    v["symbolAnimationChoices"] = titles(SettingsChoices::symbolAnimation(), language);
    v["symbolAnimationIndex"] =
        SettingsChoices::selectedIndex(SettingsChoices::symbolAnimation(), symbolAppearance_.animation);
    // No colour means automatic, which is a state of its own: iconColorSet tells it apart from a
    // chosen colour, as the reading is a translated word in one case and a hex text in the other.
    if (const auto& color = model_.productIconColor()) {
        v["iconColorReading"] = QString::fromStdString(color->hexText());
        v["iconColorSet"] = true;
    } else {
        v["iconColorReading"] = tr("自动");
        v["iconColorSet"] = false;
    }
    {
        using Field = IconColorEditorSession::Field;
        const auto& editor = iconColorEditor_;
        v["iconColorWell"] = QString::fromStdString(editor.wellColor().hexText());
        v["iconColorWellLabel"] = tr("图标颜色");
        v["iconColorEditable"] = editor.editable();
        v["iconColorEditorOpen"] = editor.isOpen();
        v["iconColorHex"] = QString::fromStdString(editor.text(Field::hex));
        v["iconColorRed"] = QString::fromStdString(editor.text(Field::red));
        v["iconColorGreen"] = QString::fromStdString(editor.text(Field::green));
        v["iconColorBlue"] = QString::fromStdString(editor.text(Field::blue));
        // Indexed by the numeric value of the field, so the names have to stand in the order of
        // the enum. They are also the names iconColorField turns back into fields.
        static constexpr const char* kFieldNames[] = {"hex", "red", "green", "blue"};
        v["iconColorEditing"] =
            editor.editing() ? QString::fromLatin1(kFieldNames[static_cast<int>(*editor.editing())]) : QString();
        // The session keeps a key instead of a finished text, so its status changes language with
        // the rest of the map.
        v["iconColorStatus"] = editor.statusKey().empty() ? QString() : tr(editor.statusKey());
        // Built on the first call and kept for the life of the process, since the hex texts do not
        // depend on language or state.
        static const QStringList swatches = [] {
            QStringList list;
            for (const auto& color : IconColorEditorSession::pickerSwatches())
                list << QString::fromStdString(color.hexText());
            return list;
        }();
        v["iconColorSwatches"] = swatches;
    }

    // Start at login.
    if (const auto& login = dependencies_.launchAtLogin) {
        v["launchAtLoginOn"] = login->status() == boundary::LaunchAtLoginStatus::enabled;
        // While the system waits for the user's approval the switch is locked, even where the
        // service could otherwise change the setting.
        v["launchAtLoginEnabled"] =
            login->canChangeSetting() && login->status() != boundary::LaunchAtLoginStatus::requiresApproval;
        v["launchAtLoginBusy"] = login->busy();
        v["launchAtLoginNotice"] =
            login->notice() ? QString::fromStdString(launchAtLoginNoticeText(*login->notice(), language)) : QString();
        // Offered whenever there is something to look at again: a notice, or a status that says
        // the item was not found or is unknown.
        v["launchAtLoginRefresh"] = login->notice().has_value() ||
                                    login->status() == boundary::LaunchAtLoginStatus::notFound ||
                                    login->status() == boundary::LaunchAtLoginStatus::unknown;
        v["launchAtLoginStatus"] = qtText(platform::toRaw(login->status()));
        v["launchAtLoginOffersFirstChoice"] = login->shouldOfferFirstChoice();
    } else {
        // Without the service the row stays visible but locked, with the not-supported notice as
        // its explanation. The same keys are filled as in the branch above, so the view needs no
        // case of its own.
        v["launchAtLoginOffersFirstChoice"] = false;
        v["launchAtLoginOn"] = false;
        v["launchAtLoginEnabled"] = false;
        v["launchAtLoginBusy"] = false;
        v["launchAtLoginNotice"] =
            QString::fromStdString(launchAtLoginNoticeText(boundary::LaunchAtLoginNotice::notSupported, language));
        v["launchAtLoginRefresh"] = false;
        v["launchAtLoginStatus"] = QStringLiteral("unknown");
    }
    const auto loginRow = launchAtLoginRowTexts(language);
    v["launchAtLoginHelp"] = QString::fromStdString(loginRow.help);
    v["launchAtLoginBusyLabel"] = QString::fromStdString(loginRow.busy);
    const auto choice = launchAtLoginChoiceTexts(language);
    v["firstChoiceTitle"] = QString::fromStdString(choice.title);
    v["firstChoiceExplanation"] = QString::fromStdString(choice.explanation);
    v["firstChoiceNotNow"] = QString::fromStdString(choice.notNow);
    v["firstChoiceAllow"] = QString::fromStdString(choice.allow);
    // Empty facts stand in for a missing source, and the hint is then whatever
    // settingsPermissionNeedsAttention makes of the defaults.
    const auto permissions = dependencies_.permissions ? dependencies_.permissions() : SettingsPermissionFacts{};
    v["permissionsHint"] = settingsPermissionNeedsAttention(permissions);

    // The modules entry and the pages the settings open.
    {
        const auto format = ProductStrings::text("已启用 %d 个模块", language).str();
        const auto enabled = std::to_string(model_.workspaceFacts().enabledModules.size());
        auto summary = format;
        // Filled after the translation, as the number is not part of the key. With three enabled
        // modules the placeholder becomes 3; a translation without one is shown as it is.
        if (const auto at = summary.find("%d"); at != std::string::npos) summary.replace(at, 2, enabled);
        v["modulesEnabledSummary"] = qtText(summary);
    }
    v["diagnosticsIntro"] = tr("以下为独立离线诊断，不代表已保存的真实账号。");
    // An empty text means that the name fits; otherwise the sentence itself tells the view to show
    // the line.
    v["compactNameOverflow"] =
        model_.compactBudget().nameFits ? QString() : tr("名称本身超出可用宽度；本场景未满足完整显示。");
    {
        QVariantList facts;
        for (const auto& fact : model_.compactFacts()) {
            facts.push_back(QVariantMap{{QStringLiteral("id"), qtText(fact.id)},
                                        {QStringLiteral("title"), qtText(fact.title)},
                                        {QStringLiteral("detail"), qtText(fact.detail)}});
        }
        v["compactFacts"] = facts;
    }

    // About and updates.
    const product::ProductBuildInfo build(dependencies_.bundle);
    // Version 2.1 with build 340 reads 2.1 (340) · followed by the channel's label; only the label
    // is translated.
    v["versionLine"] = QString::fromStdString(build.version + " (" + build.build + ") · ") +
                       tr(build.channelLabel);
    const auto update = updateSnapshot();
    const auto rows = productUpdateStatusRows(update, static_cast<bool>(dependencies_.updateSnapshot), language);
    v["updateOfferedVersion"] = rows.offeredVersion ? QString::fromStdString(*rows.offeredVersion) : QString();
    v["updateInstall"] = rows.installButton;
    v["updateStatusLine"] = rows.statusLine ? QString::fromStdString(*rows.statusLine) : QString();
    // An invalid QVariant means no download is running, which a number could not say: 0 is a real
    // value at the start of a download.
    v["updateProgress"] = rows.downloadProgress ? QVariant(*rows.downloadProgress) : QVariant();
    v["updateProgressLabel"] = tr("正在下载更新");
    v["updateProgressValue"] = QString::fromStdString(rows.downloadShare);
    v["updateRetry"] = rows.retryButton;
    v["updateCancel"] = rows.cancelButton;
    v["updateAutomaticChecksShown"] = rows.automaticChecksSwitch;
    v["updateAutomaticChecks"] = update.automaticChecks;
    v["updateAutomaticChecksEnabled"] = rows.automaticChecksEnabled;
    v["updateCheckShown"] = rows.checkButton;
    v["updateCheckEnabled"] = rows.checkEnabled;

    // Diagnostics.
    const auto& flow = dependencies_.diagnosticExport;
    // A missing flow is passed on as idle and isolated. Idle gives the button its normal title,
    // and isolated keeps it disabled, as there is nothing that could run the export.
    const auto phase = flow ? flow->phase() : ProductDiagnosticExportPhase::idle;
    const auto exportControls =
        settingsExportControls(phase, !flow || dependencies_.isolated, model_.updateInstallationLocked(), language);
    v["exportTitle"] = QString::fromStdString(exportControls.title);
    v["exportEnabled"] = exportControls.enabled;
    v["exportCancel"] = exportControls.cancelButton;
    v["exportShowSaveWindow"] = exportControls.showSaveWindowButton;
    // Sent as the enum's number in text form, 0 for idle up to 4 for recovering, so changing the
    // order of the phases changes what the view receives.
    v["exportPhase"] = QString::number(static_cast<int>(phase));
    // The flow keeps the key of its message; translating it here lets a message already on show
    // follow a language change.
    v["exportMessage"] = flow && flow->message() ? tr(*flow->message()) : QString();
    v["diagnosticsGaps"] = flow && flow->status().hasGaps();
    v["diagnosticCoverage"] =
        flow && flow->coverage() ? QString::fromStdString(flow->coverage()->summary(language)) : QString();
    v["diagnosticDetailsExpanded"] = diagnosticDetailsExpanded_;
    SettingsRepairFacts repair;
    repair.isolated = dependencies_.isolated;
    const auto& accounts = model_.zudoRerazState();
    // In isolation neither way to the review is open: this flag and the next but one are both
    // false, and settingsRepairControls then disables the button whatever the other facts say.
    repair.showsUpdateAccountRecoveryReview = !dependencies_.isolated && model_.showsUpdateAccountRecoveryReview();
    repair.updateAccountRecoveryWaitingObserved = model_.updateAccountRecoveryWaitingObserved();
    // The diagnostics way to the review also needs the callback, no locked update installation, no
    // open configuration picker and no quit confirmation holding the surface.
    repair.canReviewAccountDiagnostics = !dependencies_.isolated && static_cast<bool>(dependencies_.reviewAccountRecovery) &&
                                         !model_.updateInstallationLocked() &&
                                         !model_.externalConfigurationPickerInFlight() &&
                                         !model_.userQuitConfirmation().holdsSurface();
    repair.controllerIdle = accounts.phase == ZudoRerazSurfaceState::Phase::idle;
    repair.appLaunchInProgress = accounts.appLaunchInProgress;
    repair.reviewingAccountRecovery = accounts.reviewingAccountRecovery;
    repair.updateInstallationLocked = model_.updateInstallationLocked();
    repair.desktopRecoveryAvailable = accounts.desktopRecoveryAvailable;
    repair.updateWaitsForAccountRecovery = update.waitsForAccountRecovery;
    repair.review = model_.updateAccountRecoveryReview();
    // Without a flow the defaults remain: diagnostics enabled and without gaps.
    if (flow) {
        repair.diagnosticsEnabled = flow->status().enabled;
        repair.diagnosticsHaveGaps = flow->status().hasGaps();
    }
    const auto repairControls = settingsRepairControls(repair, language);
    // The callback is checked again because showsUpdateAccountRecoveryReview can enable the button
    // by itself, without canReviewAccountDiagnostics. reviewAccountRecovery reads this value
    // before it acts.
    v["repairEnabled"] = repairControls.enabled && static_cast<bool>(dependencies_.reviewAccountRecovery);
    v["repairStatus"] = toList(repairControls.status);
    v["repairStatusIsResult"] = repairControls.statusIsResult;
    // The same review as the accounts card offers it, in place of its grid.
    const auto accountReview = updateAccountRecoveryReviewControls(
        {.showsUpdateAccountRecoveryReview = repair.showsUpdateAccountRecoveryReview,
         .updateInstallationLocked = repair.updateInstallationLocked,
         .controllerBusy = !repair.controllerIdle || repair.appLaunchInProgress || repair.reviewingAccountRecovery,
         .review = repair.review,
         .diagnosticsEnabled = repair.diagnosticsEnabled,
         .diagnosticsHaveGaps = repair.diagnosticsHaveGaps},
        language);
    // Both flags also need the callback, so the accounts card never shows a review that no one
    // could run. The facts are those gathered for the repair button, which keeps the two places in
    // agreement within one map.
    v["accountReviewShown"] = accountReview.reviewShown && static_cast<bool>(dependencies_.reviewAccountRecovery);
    v["accountReviewEnabled"] = accountReview.reviewEnabled && static_cast<bool>(dependencies_.reviewAccountRecovery);
    v["accountReviewResult"] = toList(accountReview.result);
    v["accountReviewDiagnostics"] = QString::fromStdString(accountReview.diagnostics.value_or(""));

    // Build baseline.
    const auto baseline = devBaselineSummary(devBaseline_, language);
    v["baselineLines"] = toList(baseline.lines);
    QVariantList baselinePixels;
    // Copied one by one because the view takes a QVariantList; the sizes stay in the order of the
    // lines above.
    for (const double pixels : baseline.linePixels) baselinePixels.push_back(pixels);
    v["baselineLinePixels"] = baselinePixels;
    v["baselineRollbackPixels"] = baseline.rollbackButtonPixels;
    v["baselineAccessibility"] = QString::fromStdString(baseline.accessibilityLabel);
    v["baselineRollbackLabel"] = QString::fromStdString(baseline.rollbackButtonLabel);
    v["baselineRollbackTitle"] = QString::fromStdString(baseline.rollbackButtonTitle);
    v["baselineRollbackEnabled"] = baseline.rollbackButtonEnabled;
    v["oauthCards"] = oauthCardsValue(devOAuthAccountCards(model_.codexOAuthShell(), language));

    // Quit card.
    const bool notesUnconfirmed = dependencies_.notesNeedReconciliation && dependencies_.notesNeedReconciliation();
    const auto card = quitConfirmationCard(model_.userQuitConfirmation(), notesUnconfirmed, language);
    v["quitVisible"] = card.visible;
    v["quitQuestion"] = QString::fromStdString(card.question);
    v["quitNotesWarning"] = card.notesWarning ? QString::fromStdString(*card.notesWarning) : QString();
    v["quitButtonsEnabled"] = card.buttonsEnabled;
    v["quitHeadlinePixelSize"] = card.headlinePixelSize;

    // One notice slot serves several conditions, in order of urgency. A failed save hides the
    // others until a later commit succeeds; a damaged file set aside comes next; only without both
    // are the standing conditions below examined. These can hold together and are then joined, one
    // to a line.
    if (preferenceNotice_) {
        v["preferenceNotice"] = tr(*preferenceNotice_);
    } else if (dependencies_.damagedSettings) {
        v["preferenceNotice"] = QString::fromStdString(damagedSettingsNotice(*dependencies_.damagedSettings, language));
    } else {
        // Files that cannot be read at all are said for as long as they stay so.
        std::string said;
        // Asked again on each rebuild, so the notice goes away with the condition and needs no
        // flag to be cleared.
        if (const auto unreadable =
                dependencies_.preferences ? dependencies_.preferences->unreadableFile() : std::nullopt) {
            said = unreadableSettingsNotice(*unreadable, language);
        }
        // In isolation the channel's data folder is not even looked at, so its state cannot appear
        // in the notice.
        const auto data = dependencies_.isolated ? std::nullopt : channelDataFolder();
        if (const auto problem = data ? platform::unusableFolder(*data) : std::nullopt) {
            // The line break is added only when something stands before it, so a single notice has
            // no empty first line.
            said += (said.empty() ? "" : "\n") + unusableDataFolderNotice(*data, *problem, language);
        }
        // A language stored as something else (a number) is not taken silently.
        if (dependencies_.preferences && dependencies_.preferences->languageUnrecognised()) {
            said += (said.empty() ? "" : "\n") +
                ProductStrings::text("保存的界面语言无法识别，已改用系统语言。", language).str();
        }
        v["preferenceNotice"] = QString::fromStdString(said);
    }
    return v;
}

// The common path of the preference edits. The callers read the old value before calling, since
// apply overwrites it, and their lambdas may capture locals by reference because both run before
// this returns. A width of 900 changed to 950 whose save fails is set to 950, then back to 900,
// and the map carries the notice.
void SettingsModel::commit(const std::function<void()>& apply, const std::function<void()>& revert) {
    apply();
    // Without preferences there is nothing that can fail, so the change stands and an earlier
    // notice is cleared.
    if (dependencies_.preferences && !dependencies_.preferences->synchronize()) {
        revert();
        // The source key is stored, not its translation; computeValues translates it, so the
        // notice follows the language, even when the failed change was the language itself.
        preferenceNotice_ = std::string(kSaveFailed);
    } else {
        preferenceNotice_.reset();
    }
    // Needed even when the value has gone back, because the notice itself is part of the map.
    refresh();
}

// Takes the raw name the map gave the view for each section; a name that is not a section changes
// nothing.
void SettingsModel::selectSection(const QString& section) {
    const auto value = platform::fromRaw<ProductSettingsSection>(section.toStdString());
    if (!value) return;
    // Worked out before the switch, because afterwards the model would already report the system
    // section. Choosing system while it is open does not read the login item again.
    const bool startupRowAppears =
        *value == ProductSettingsSection::system && model_.settingsSection() != ProductSettingsSection::system;
    model_.selectSettingsSection(*value);
    // The start-at-login row comes into view with its section, and the login
    // item may have changed outside meanwhile: read it here, with the switch,
    // rather than after the section's view is made, which a busy machine can
    // put off.
    if (startupRowAppears && dependencies_.launchAtLogin) dependencies_.launchAtLogin->refresh();
    refresh();
}

// Choosing the item already selected returns before commit, so it neither saves again nor clears
// an earlier notice. An index of -1 gives no value and ends the same way.
void SettingsModel::chooseLanguage(int index) {
    const auto value = SettingsChoices::chosen(SettingsChoices::language(), index, true);
    // Compared with the stored choice, so naming a language outright is still a change when the
    // system choice already resolves to it.
    if (!value || *value == model_.productLanguage()) return;
    const auto old = model_.productLanguage();
    commit([&] { model_.setProductLanguage(*value); }, [&] { model_.setProductLanguage(old); });
}

void SettingsModel::chooseAnimation(int index) {
    const auto value = SettingsChoices::chosen(SettingsChoices::animation(), index, true);
    if (!value || *value == model_.productAnimation()) return;
    const auto old = model_.productAnimation();
    commit([&] { model_.setProductAnimation(*value); }, [&] { model_.setProductAnimation(old); });
}

// The four symbol pop-ups meet here: each copies the current appearance, changes one field and
// passes the whole, so the other three fields are kept and one comparison covers them.
void SettingsModel::setSymbolAppearance(const product::ProductSymbolAppearance& appearance) {
    if (appearance == symbolAppearance_) return;
    const auto old = symbolAppearance_;
    // Used for both applying and going back, so the copy, the preferences and the model stay in
    // step. The model is told last: if its observers refresh, they find the new copy already in
    // place.
    const auto write = [this](const product::ProductSymbolAppearance& value) {
        symbolAppearance_ = value;
        if (dependencies_.preferences) dependencies_.preferences->setSymbolAppearance(value);
        model_.productSymbolAppearanceChanged();
    };
    commit([&] { write(appearance); }, [&] { write(old); });
}

// An index outside the choices gives no value and leaves the appearance alone; this holds for the
// three methods after it too.
void SettingsModel::chooseSymbolFill(int index) {
    if (const auto value = SettingsChoices::chosen(SettingsChoices::symbolFill(), index, true)) {
        auto next = symbolAppearance_;
        next.fill = *value;
        setSymbolAppearance(next);
    }
}

void SettingsModel::chooseSymbolRendering(int index) {
    if (const auto value = SettingsChoices::chosen(SettingsChoices::symbolRendering(), index, true)) {
        auto next = symbolAppearance_;
        next.rendering = *value;
        setSymbolAppearance(next);
    }
}

void SettingsModel::chooseSymbolWeight(int index) {
    if (const auto value = SettingsChoices::chosen(SettingsChoices::symbolWeight(), index, true)) {
        auto next = symbolAppearance_;
        next.weight = *value;
        setSymbolAppearance(next);
    }
}

void SettingsModel::chooseSymbolAnimation(int index) {
    if (const auto value = SettingsChoices::chosen(SettingsChoices::symbolAnimation(), index, true)) {
        auto next = symbolAppearance_;
        next.animation = *value;
        setSymbolAppearance(next);
    }
}

// Unlike the pop-ups, the faders commit without comparing, so setting the same value saves again.
// The width is handed to the model as it comes; the bounds for the arrow keys are applied in
// stepFader.
void SettingsModel::setPanelWidth(double width) {
    const double old = model_.workspacePreferredWidth();
    commit([&] { model_.setWorkspacePreferredWidth(width); }, [&] { model_.setWorkspacePreferredWidth(old); });
}

void SettingsModel::setHoverExitDelay(double seconds) {
    const double old = model_.productHoverExitDelay();
    commit([&] { model_.setProductHoverExitDelay(seconds); }, [&] { model_.setProductHoverExitDelay(old); });
}

void SettingsModel::setMotionDuration(double seconds) {
    const double old = model_.productMotionDuration();
    commit([&] { model_.setProductMotionDuration(seconds); }, [&] { model_.setProductMotionDuration(old); });
}

// Starts from the value the model holds, not from the one on show, so repeated keys add up. A name
// that is none of the three does nothing.
void SettingsModel::stepFader(const QString& fader, bool increase) {
    if (fader == QLatin1String("width")) {
        // In points, 50 a step between 600 and 2000: from 1980 a step up gives 2030, held at 2000.
        // A step from a value outside the bounds lands on the nearer bound if it is still outside.
        setPanelWidth(SettingsChoices::faderStep(model_.workspacePreferredWidth(), 50, 600, 2000, increase));
    } else if (fader == QLatin1String("delay")) {
        // In seconds, from 0 to 1 by 0.05; from 0.03 a step down gives -0.02, held at 0.
        setHoverExitDelay(SettingsChoices::faderStep(model_.productHoverExitDelay(), 0.05, 0, 1, increase));
    } else if (fader == QLatin1String("motion")) {
        setMotionDuration(SettingsChoices::faderStep(model_.productMotionDuration(), 0.05, 0.2, 1.5, increase));
    }
}

// Serves both the editor, through the host's select callback, and the reset. An empty colour means
// automatic. Equal values return early, so an editor that reports the same colour again causes no
// save.
void SettingsModel::writeIconColor(const std::optional<product::ProductIconSRGB>& color) {
    const auto old = model_.productIconColor();
    if (color == old) return;
    commit([&] { model_.setProductIconColor(color); }, [&] { model_.setProductIconColor(old); });
}

void SettingsModel::resetIconColor() { writeIconColor(std::nullopt); }

namespace {

// The way back from the names in kFieldNames; an unknown name gives no field, and the callers then
// leave the editor alone.
std::optional<IconColorEditorSession::Field> iconColorField(const QString& name) {
    using Field = IconColorEditorSession::Field;
    if (name == QLatin1String("hex")) return Field::hex;
    if (name == QLatin1String("red")) return Field::red;
    if (name == QLatin1String("green")) return Field::green;
    if (name == QLatin1String("blue")) return Field::blue;
    return std::nullopt;
}

} // namespace

// The editor has no change callback to this object for its own text and state, so the methods that
// drive it call refresh themselves. A colour it selects also goes through commit, and the second
// refresh is then silent unless something else has changed.
void SettingsModel::openIconColorEditor() {
    iconColorEditor_.open();
    refresh();
}

void SettingsModel::closeIconColorEditor() {
    iconColorEditor_.cancel();
    refresh();
}

// Text that is not a colour is ignored, so the selected colour stays as it was.
void SettingsModel::pickIconColor(const QString& hex) {
    if (const auto color = product::ProductIconSRGB::fromHex(hex.toStdString())) iconColorEditor_.pick(*color);
    refresh();
}

void SettingsModel::beginIconColorField(const QString& field) {
    if (const auto value = iconColorField(field)) iconColorEditor_.beginEditing(*value);
    refresh();
}

// The typed text goes to the session unchecked, and the refresh sends back the session's own view
// of the field and its status, which need not be what was typed.
void SettingsModel::typeIconColorField(const QString& field, const QString& text) {
    if (const auto value = iconColorField(field)) iconColorEditor_.type(*value, text.toStdString());
    refresh();
}

void SettingsModel::endIconColorField(const QString& field) {
    if (const auto value = iconColorField(field)) iconColorEditor_.endEditing(*value);
    refresh();
}

// The switch shows the status the service reports after the attempt, not the requested value, so a
// refused change falls back on the refresh.
void SettingsModel::setLaunchAtLogin(bool enabled) {
    if (dependencies_.launchAtLogin) dependencies_.launchAtLogin->setEnabled(enabled);
    refresh();
}

void SettingsModel::refreshLaunchAtLogin() {
    if (dependencies_.launchAtLogin) dependencies_.launchAtLogin->refresh();
    refresh();
}

// Answers the first offer to start at login. The refresh also publishes the new state of the offer
// to the workspace facts through publishHolds, so the hold ends as soon as the service stops
// offering.
void SettingsModel::chooseFirstLaunch(bool allow) {
    const auto& login = dependencies_.launchAtLogin;
    if (!login) return;
    login->chooseFirstLaunch(allow);
    refresh();
    // Entering the settings from the home starts at their first section, so
    // the system section is chosen once the settings are the page, and not
    // at all when the page change was refused.
    if (allow && login->notice()) {
        openPage(QStringLiteral("settings"));
        // Read back from the model because openPage reports no result: without a page callback, or
        // when the change is refused, the page is still another one and the section is left alone.
        if (model_.productPage() == "settings") selectSection(QStringLiteral("system"));
    }
}

// The flow is given the isolation and the installation lock as they are now, rather than the
// enabling last sent to the view, which may be out of date by the time of the press.
void SettingsModel::exportDiagnostics() {
    if (dependencies_.diagnosticExport) {
        dependencies_.diagnosticExport->start(dependencies_.isolated, model_.updateInstallationLocked());
    }
    refresh();
}

void SettingsModel::cancelDiagnosticExport() {
    if (dependencies_.diagnosticExport) dependencies_.diagnosticExport->cancel();
    refresh();
}

void SettingsModel::showDiagnosticSaveWindow() {
    // No refresh here; if the flow changes state, its onChange callback brings one.
    if (dependencies_.diagnosticExport) dependencies_.diagnosticExport->showSaveWindow();
}

// This and the next four methods pass the press on and change nothing here. An action that was not
// supplied is skipped, since calling an empty std::function would throw.
void SettingsModel::checkForUpdates() {
    if (dependencies_.updateActions.check) dependencies_.updateActions.check();
}

void SettingsModel::installUpdate() {
    if (dependencies_.updateActions.install) dependencies_.updateActions.install();
}

void SettingsModel::cancelUpdate() {
    if (dependencies_.updateActions.cancel) dependencies_.updateActions.cancel();
}

void SettingsModel::retryUpdateRelaunch() {
    if (dependencies_.updateActions.retryRelaunch) dependencies_.updateActions.retryRelaunch();
}

void SettingsModel::setAutomaticUpdateChecks(bool enabled) {
    if (dependencies_.updateActions.setAutomaticChecks) dependencies_.updateActions.setAutomaticChecks(enabled);
}

// Starts the review from the diagnostics group. The enabling is taken from the last map, so a
// press counts only while the view was shown an enabled button.
void SettingsModel::reviewAccountRecovery() {
    if (!values_.value("repairEnabled").toBool() || !dependencies_.reviewAccountRecovery) return;
    const auto& accounts = model_.zudoRerazState();
    // Just the three facts that decide fromDiagnostics are filled in, from the current state. The
    // other fields stay at their defaults and affect only the enabling and the status lines, which
    // are not used here.
    SettingsRepairFacts facts;
    facts.isolated = dependencies_.isolated;
    facts.desktopRecoveryAvailable = accounts.desktopRecoveryAvailable;
    facts.updateAccountRecoveryWaitingObserved = model_.updateAccountRecoveryWaitingObserved();
    dependencies_.reviewAccountRecovery(settingsRepairControls(facts, model_.resolvedLanguage()).fromDiagnostics);
}

// From the accounts card the review runs with false in each case, since it is not started from the
// diagnostics; the check uses this button's own entry in the map.
void SettingsModel::reviewAccountRecoveryFromAccounts() {
    if (!values_.value("accountReviewEnabled").toBool() || !dependencies_.reviewAccountRecovery) return;
    dependencies_.reviewAccountRecovery(false);
}

void SettingsModel::setPanelDetailsExpanded(bool expanded) {
    model_.setSettingsPanelDetailsExpanded(expanded);
    refresh();
}

// Kept in this object, unlike the panel's details, whose state lives in the model; it therefore
// starts anew with each SettingsModel.
void SettingsModel::setDiagnosticDetailsExpanded(bool expanded) {
    diagnosticDetailsExpanded_ = expanded;
    refresh();
}

void SettingsModel::prepareDevBaselineRollback() {
    // The projection gives back a new value instead of changing in place, so the result has to be
    // assigned for the map to show it.
    devBaseline_ = devBaseline_.preparingRollback();
    refresh();
}

// Finds the button by its key among cards built anew from the current state, not among those last
// drawn. A seat removed since then no longer matches, and the press is dropped. An index in the
// key refers to the current order of buttons, so the action taken is that of the button now in
// that place.
void SettingsModel::pressOAuthCardButton(const QString& key) {
    const auto cards = devOAuthAccountCards(model_.codexOAuthShell(), model_.resolvedLanguage());
    std::optional<DevOAuthCardButton> found;
    if (key == QStringLiteral("add")) found = cards.add;
    // The same strings as in oauthCardsValue, compared whole, so an id that contains dots needs no
    // parsing.
    for (std::size_t i = 0; i < cards.section.size(); ++i)
        if (key == QStringLiteral("section.%1").arg(i)) found = cards.section[i];
    for (const auto& row : cards.seats)
        for (std::size_t i = 0; i < row.buttons.size(); ++i)
            if (key == QStringLiteral("seat.%1.%2").arg(QString::fromStdString(row.id)).arg(i)) found = row.buttons[i];
    if (!found) return;
    using Action = DevOAuthCardButton::Action;
    // Adding an account goes in steps, prepare and then confirm, and prepare is always given the
    // test endpoint mode here. The seat actions take the seat from the button itself, not from the
    // key.
    switch (found->action) {
    case Action::prepare: model_.prepareCodexOAuthAddAccount(CodexOAuthEndpointMode::test); break;
    case Action::confirm: model_.confirmCodexOAuthAddAccount(); break;
    case Action::simulateAddAccount: model_.simulateCodexOAuthAddAccount(*found->addAccountOutcome); break;
    case Action::simulateSeat: model_.simulateCodexOAuth(*found->seatOutcome, found->seatID); break;
    case Action::retry: model_.retryCodexOAuthAddAccount(); break;
    case Action::removeSeat: model_.removeCodexOAuthSeat(found->seatID); break;
    }
}

// Leaves the page change to the owner of the pages and reports nothing back; a caller that depends
// on it reads productPage afterwards, as chooseFirstLaunch does.
void SettingsModel::openPage(const QString& page) {
    if (dependencies_.openPage) dependencies_.openPage(page.toStdString());
}

} // namespace tessory::app
