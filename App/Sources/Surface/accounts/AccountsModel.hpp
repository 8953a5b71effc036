#pragma once
// What the account views read: the accounts header, the saved accounts'
// cards (with their actions), the workspace page's six slots, and the add
// choice with the credential import form. Each group is rebuilt from the
// panel model and the controller state on every refresh and published (its
// change signal) only when it differs from what the views hold.
//
// Every choice the views make goes through AccountPanelOperations, which
// gates it and forwards it to the controller. Texts are shown in the panel's
// language.
//
// GUI thread only; the panel model must outlive it.

#include "Surface/accounts/AccountPanelOperations.hpp"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

namespace tessory::app {

class AccountsModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap header READ header NOTIFY headerChanged)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
    Q_PROPERTY(QVariantList pageSlots READ pageSlots NOTIFY cardsChanged)
    Q_PROPERTY(QVariantMap form READ form NOTIFY formChanged)

public:
    explicit AccountsModel(PreviewSurfaceModel& model, QObject* parent = nullptr);

    void refresh();
    // The rendered chrome moved: rebuilds only when the cards' liveness changed.
    void activityChanged();

    QVariantMap header() const { return header_; }
    QVariantList cards() const { return cards_; }
    QVariantList pageSlots() const { return slotList_; }
    QVariantMap form() const { return form_; }
    AccountPanelOperations& operations() noexcept { return operations_; }

    Q_INVOKABLE void activate(const QString& seatID);
    Q_INVOKABLE void perform(const QString& seatID, const QString& actionID);
    Q_INVOKABLE void confirmRemoval(const QString& seatID);
    Q_INVOKABLE void cancelRemoval(const QString& seatID);
    Q_INVOKABLE void openAdd();
    Q_INVOKABLE void closeAdd();
    Q_INVOKABLE void signInWithBrowser();
    Q_INVOKABLE void openImport();
    Q_INVOKABLE void closeImport();
    Q_INVOKABLE bool submitImport(const QString& text);
    Q_INVOKABLE void importEdited(const QString& text);
    // The chosen file's text ("text") or the form's file error ("error").
    Q_INVOKABLE QVariantMap readImportFile(const QUrl& file);
    Q_INVOKABLE void cancelOperation();
    Q_INVOKABLE void refreshAll();
    Q_INVOKABLE void movePage(int delta);
    Q_INVOKABLE void allowDiscoveredLogin();
    Q_INVOKABLE void rejectDiscoveredLogin();
    Q_INVOKABLE void enablePool();
    Q_INVOKABLE void openDesktopApplication();
    Q_INVOKABLE void retrySave();
    // An entry of the header's "more" menu, checked again when chosen: one
    // not offered now, or disabled, does nothing.
    Q_INVOKABLE void performMore(const QString& itemID);
    Q_INVOKABLE void closeRecoveryReview();
    bool recoveryReviewPresented() const noexcept { return recoveryReviewPresented_; }
    // Puts credential text on the clipboard marked as a secret, never in
    // the X11 selection.
    Q_INVOKABLE void copyConcealed(const QString& text);
    // Opens the file chooser without waiting for it; the chosen file's text
    // or the form's file error arrives through importFileRead.
    Q_INVOKABLE void chooseImportFile();
    // While a credential editor is open, the application never holds the
    // X11 selection.
    Q_INVOKABLE void credentialEditorOpened();
    Q_INVOKABLE void credentialEditorClosed();

signals:
    void headerChanged();
    void cardsChanged();
    void formChanged();
    void importFileRead(const QString& text, const QString& error);

private:
    QString text(std::string_view key) const;
    bool isolated() const;
    QVariantMap buildHeader(const AccountPanelFacts& facts) const;
    QVariantList buildCards(const AccountPanelFacts& facts) const;
    QVariantList buildSlots(const AccountPanelFacts& facts, const QVariantList& cards) const;
    QVariantMap buildForm() const;

    PreviewSurfaceModel& model_;
    AccountPanelOperations operations_;
    QVariantMap header_;
    QVariantList cards_;
    QVariantList slotList_;
    QVariantMap form_;
    SurfaceAccountActivity activity_;
    // The language texts are shown in, resolved once per rebuild.
    product::ProductLanguage language_ = product::ProductLanguage::simplifiedChinese;
    int openEditors_ = 0;
    // The review of a held account operation replaces the grid.
    bool recoveryReviewPresented_ = false;
    QMetaObject::Connection selectionGuard_;
};

} // namespace tessory::app
