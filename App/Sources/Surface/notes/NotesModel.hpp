#pragma once
// What the notes views read: the list rows with their badges, the detail of
// the selected note with the editor and the actions it offers, the quick note
// and the notice, every text in the panel's language. The notes controller is
// made on first use, through the factory the panel model was given; without
// one the views show an empty, idle module.
//
// The editor's flow belongs here, as the views' side of the controller: a
// write is marked pending before it is submitted, a reload while editing keeps
// the editor's text as a recovered draft (once), a confirmed deletion clears
// the candidate.
//
// GUI thread only.

#include "Notes/controller/WorkspaceNotesController.hpp"
#include "Surface/base/DataFolderCondition.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tessory::app {

class NotesModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY changed)
    Q_PROPERTY(QVariantMap quickNote READ quickNote NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QVariantMap labels READ labels NOTIFY changed)

public:
    struct Dependencies {
        std::function<std::shared_ptr<notes::WorkspaceNotesController>()> makeController;
        std::function<product::ProductLanguage()> language;
        // The panel model's lifecycle callback: work held, busy, focus.
        std::function<void()> lifecycleChanged;
        // After any change of the controller's state.
        std::function<void(const notes::WorkspaceNotesController&)> stateChanged = nullptr;
        // The workspace's utility actions are off (an update installs): the
        // quick note's field is read-only meanwhile. Empty: never.
        std::function<bool()> utilityActionsDisabled = nullptr;
        // The expanded content takes input (the surface is open far
        // enough): until then the quick note's field is shown read-only.
        // Empty: always.
        std::function<bool()> interactionAdmitted = nullptr;
        // The data folder the notes are kept in, when it cannot be used: the
        // quick note's status and the notice name it, with why. Empty: never.
        DataFolderCheck unusableDataFolder = nullptr;
    };

    explicit NotesModel(Dependencies dependencies, QObject* parent = nullptr);
    ~NotesModel() override;

    // The controller, made on first use; null without a factory.
    notes::WorkspaceNotesController* controller();
    // The controller when it was made already.
    notes::WorkspaceNotesController* madeController() const { return controller_.get(); }

    QVariantList rows() const { return rows_; }
    QVariantMap detail() const { return detail_; }
    QVariantMap quickNote() const { return quickNote_; }
    QString notice() const { return notice_; }
    bool busy() const { return busy_; }
    // The fixed texts of the views (titles, buttons, prompts).
    QVariantMap labels() const { return labels_; }

    // Where the detail puts its browser under its rows (see
    // notes::notesBrowserLayout): stacked, browserY, browserHeight, listWidth,
    // listHeight, divider and pane frames, leastHeight.
    Q_INVOKABLE QVariantMap browserLayout(double width, double height, double rowsHeight, double paneLeast) const;
    // The chosen note's body and the pane's least height (notes::NotesPaneHeights).
    Q_INVOKABLE double paneBodyHeight(double free, bool confirmingDelete) const;
    Q_INVOKABLE double paneLeastHeight(double rowsHeight, int shownRows, bool bodyShown, bool confirmingDelete) const;
    // The note editor's least height in a card that shows `sight` of the
    // detail at once (notes::NotesEditorHeights).
    Q_INVOKABLE double editorLeastHeight(double width, double rowsHeight, double sight, double buttonsHeight) const;

    // The quick note's button row (see notes::quickNoteButtonsLayout): clearX,
    // spacer, leastWidth.
    Q_INVOKABLE QVariantMap quickButtonsLayout(double width, double leadingWidth, double clearWidth) const;

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void open(const QString& id);
    Q_INVOKABLE void beginEdit();
    Q_INVOKABLE void beginCreate();
    Q_INVOKABLE void editText(const QString& text);
    Q_INVOKABLE void submit();
    Q_INVOKABLE void cancelEdit();
    Q_INVOKABLE void loadRecoveredDraft();
    Q_INVOKABLE void discardRecoveredDraft();
    Q_INVOKABLE void requestDelete();
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void cancelOperation();

    Q_INVOKABLE void showQuickNote();
    Q_INVOKABLE void editQuickNote(const QString& text);
    Q_INVOKABLE void saveQuickNote();
    Q_INVOKABLE void clearQuickNote();
    Q_INVOKABLE void retryQuickStorage();
    Q_INVOKABLE void setQuickEditorFocused(bool focused);

    // Before the workspace is left: false (with the controller's notice) while
    // leaving would lose notes work.
    bool permitsWorkspaceDeparture();
    // Before the application quits (see notes::permitsQuit).
    bool permitsQuit();
    // The language changed: the texts are rebuilt.
    void rebuild();

signals:
    void changed();

private:
    QString shown(std::string_view source) const;
    // An update installing turns the workspace's utility actions off.
    bool utilityActionsOff() const;

    Dependencies dependencies_;
    std::shared_ptr<notes::WorkspaceNotesController> controller_;
    QVariantList rows_;
    QVariantMap detail_;
    QVariantMap quickNote_;
    QString notice_;
    bool busy_ = false;
    QVariantMap labels_;
};

} // namespace tessory::app
