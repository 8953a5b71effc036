#pragma once
// What the settings console, its sections and the quit card read, as one
// sub-model of the panel model (`panelModel.settings`). Every value is worked
// out from the panel model, the preference store, the login item, the
// diagnostics export and the update snapshot by the decisions beside it; the
// views bind to the results and call the operations below, and keep nothing.
//
// A change the user makes is written through the panel model's setters (or
// the preference store for the symbol appearance and icon colour) and then
// flushed. When the flush fails, the old value is put back and the notice
// "设置未能保存，已保留原设置。" is shown until the next write succeeds, so the
// console never shows a value that would not survive a restart.
//
// `changed` is emitted only when a value the views read changed.
// GUI thread only; the panel model and the dependencies must outlive it.

#include "Surface/model/PreviewSurfaceModel.hpp"
#include "Surface/settings/DevBaseline.hpp"
#include "Surface/settings/DiagnosticExportFlow.hpp"
#include "Surface/settings/IconColorEditorSession.hpp"
#include "Surface/settings/LaunchAtLoginController.hpp"
#include "Surface/decisions/ProductUpdateStatus.hpp"
#include "Surface/settings/SettingsSystemAttention.hpp"
#include "TessoryPlatform/defaults/DamagedSettingsFile.hpp"
#include "TessoryPlatform/defaults/UnreadableSettingsFile.hpp"
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tessory::app {

// The notice for a settings file found damaged at start: what happened to
// it and how many settings it still gave.
std::string damagedSettingsNotice(const platform::DamagedSettingsFile& recovery,
                                  product::ProductLanguage language);

// The notice for a settings file (or its folder) that cannot be read at
// all: which, why, and that nothing is written over it.
std::string unreadableSettingsNotice(const platform::UnreadableSettingsFile& unreadable,
                                     product::ProductLanguage language);

// The notice for the channel's data folder when it cannot be used: which,
// why, and what cannot be kept meanwhile.
std::string unusableDataFolderNotice(const std::filesystem::path& folder, platform::FolderProblem problem,
                                     product::ProductLanguage language);

class SettingsModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap values READ values NOTIFY changed)
    Q_PROPERTY(qulonglong revision READ revision NOTIFY changed)
    // The common width of the pop-ups: their widest choice in this language.
    Q_PROPERTY(double controlWidth READ controlWidth NOTIFY changed)

public:
    struct Dependencies {
        std::shared_ptr<product::ProductPreferenceStore> preferences; // null: nothing is stored
        std::shared_ptr<LaunchAtLoginController> launchAtLogin; // null: the row says it is unavailable
        std::shared_ptr<DiagnosticExportFlow> diagnosticExport; // null: no export
        std::function<ProductUpdateSnapshot()> updateSnapshot; // null: no update engine
        // What the update buttons and switch do; unset: nothing.
        struct UpdateActions {
            std::function<void()> check;
            std::function<void()> install;
            std::function<void()> cancel;
            std::function<void()> retryRelaunch;
            std::function<void(bool)> setAutomaticChecks;
        } updateActions;
        std::function<SettingsPermissionFacts()> permissions; // null: no module reports
        // Whether the result of a notes write is still unconfirmed; null: never.
        std::function<bool()> notesNeedReconciliation;
        // Starts the account review; null: the repair button stays disabled.
        std::function<void(bool fromDiagnostics)> reviewAccountRecovery;
        std::function<void(const std::string& page)> openPage;
        product::ProductBundle bundle;
        // The clipboard-only runtime: no live account facts, no export, no review.
        bool isolated = false;
        // The settings file this start found damaged and set aside; its
        // notice stays for the run (the next start finds a sound file).
        std::optional<platform::DamagedSettingsFile> damagedSettings;
    };

    SettingsModel(PreviewSurfaceModel& model, Dependencies dependencies, QObject* parent = nullptr);
    ~SettingsModel() override;

    // Reads everything again; emits `changed` when a value differs.
    void refresh();

    // Everything the views read, by name (see values() in the .cpp).
    QVariantMap values() const { return values_; }
    qulonglong revision() const { return revision_; }
    // Measured when first read (the settings page is made), once per
    // language: its choices name the Chinese language in its own script,
    // whose face is a large collection not to be opened before the strip's
    // first frame. A change of language also changes `values`, so `changed`
    // tells the views to read it again.
    double controlWidth() const;

    // The user's symbol appearance, which every icon of the panel draws with.
    const product::ProductSymbolAppearance& symbolAppearance() const noexcept { return symbolAppearance_; }
    // A fixed text of the views in the current language.
    Q_INVOKABLE QString text(const QString& key) const;

    Q_INVOKABLE void selectSection(const QString& section);
    Q_INVOKABLE void chooseLanguage(int index);
    Q_INVOKABLE void chooseAnimation(int index);
    Q_INVOKABLE void chooseSymbolFill(int index);
    Q_INVOKABLE void chooseSymbolRendering(int index);
    Q_INVOKABLE void chooseSymbolWeight(int index);
    Q_INVOKABLE void chooseSymbolAnimation(int index);
    Q_INVOKABLE void setPanelWidth(double width);
    Q_INVOKABLE void setHoverExitDelay(double seconds);
    Q_INVOKABLE void setMotionDuration(double seconds);
    // An arrow key on a focused fader ("width", "delay", "motion").
    Q_INVOKABLE void stepFader(const QString& fader, bool increase);
    Q_INVOKABLE void resetIconColor();
    // The icon colour well and its picker: the well opens the editor, the
    // picker's swatches pick ("#RRGGBB"), and the entry fields ("hex", "red",
    // "green", "blue") report focus, typing and leaving.
    Q_INVOKABLE void openIconColorEditor();
    Q_INVOKABLE void closeIconColorEditor();
    Q_INVOKABLE void pickIconColor(const QString& hex);
    Q_INVOKABLE void beginIconColorField(const QString& field);
    Q_INVOKABLE void typeIconColorField(const QString& field, const QString& text);
    Q_INVOKABLE void endIconColorField(const QString& field);
    Q_INVOKABLE void setLaunchAtLogin(bool enabled);
    Q_INVOKABLE void refreshLaunchAtLogin();
    // The first-launch question's answer; an allow that leaves a notice
    // (awaiting approval, a failed write) opens the system section.
    Q_INVOKABLE void chooseFirstLaunch(bool allow);
    Q_INVOKABLE void exportDiagnostics();
    Q_INVOKABLE void cancelDiagnosticExport();
    Q_INVOKABLE void showDiagnosticSaveWindow();
    Q_INVOKABLE void reviewAccountRecovery();
    // The accounts card's review of the operation an update waits for.
    Q_INVOKABLE void reviewAccountRecoveryFromAccounts();
    // The update rows' buttons and switch.
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void installUpdate();
    Q_INVOKABLE void cancelUpdate();
    Q_INVOKABLE void retryUpdateRelaunch();
    Q_INVOKABLE void setAutomaticUpdateChecks(bool enabled);
    Q_INVOKABLE void setPanelDetailsExpanded(bool expanded);
    Q_INVOKABLE void setDiagnosticDetailsExpanded(bool expanded);
    Q_INVOKABLE void openPage(const QString& page);
    // Marks an available rollback of the build baseline as prepared.
    Q_INVOKABLE void prepareDevBaselineRollback();
    // A button of the OAuth simulation's development cards, by the key the
    // cards' values give it ("add", "section.<n>", "seat.<id>.<n>"); looked
    // up again in the cards of now, so a button that went is ignored.
    Q_INVOKABLE void pressOAuthCardButton(const QString& key);

    // What the update engine publishes (unconfigured without one).
    ProductUpdateSnapshot updateSnapshot() const;

    // For tests and the views' first frame.
    const std::optional<std::string>& preferenceNotice() const noexcept { return preferenceNotice_; }

signals:
    void changed();

private:
    // Applies a change, flushes the defaults, and puts the old value back
    // when the flush fails.
    void commit(const std::function<void()>& apply, const std::function<void()>& revert);
    void setSymbolAppearance(const product::ProductSymbolAppearance& appearance);
    // Ends the icon colour editor when the panel cancelled it.
    void followPanel();
    // Tells the panel model what of the settings holds the panel open: an
    // export under way, the first-launch question.
    void publishHolds();
    void writeIconColor(const std::optional<product::ProductIconSRGB>& color);
    QVariantMap computeValues() const;
    SettingsAttentionFacts attentionFacts() const;

    PreviewSurfaceModel& model_;
    Dependencies dependencies_;
    product::ProductSymbolAppearance symbolAppearance_;
    IconColorEditorSession iconColorEditor_;
    DevBaselineProjection devBaseline_;
    bool diagnosticDetailsExpanded_ = false;
    std::optional<std::string> preferenceNotice_;
    QVariantMap values_;
    qulonglong revision_ = 0;
    mutable std::optional<std::pair<product::ProductLanguage, double>> controlWidth_;
    std::size_t observer_ = 0;
};

} // namespace tessory::app
