#pragma once
// How long the control centre's content outlives the panel's closing, and
// the singleton "PanelContent" in "Tessory.Shell" that applies it.
//
// The expanded content (the pages, their images, fonts and scene-graph
// nodes) is made the first time the surface leaves the strip. It is kept
// while the surface is away from the strip and for `kPanelContentReleaseDelay` after it
// came back, so a panel that is closed and opened again soon opens at once;
// after that the content is released and the memory it held is given back
// (the engine's garbage, unused compiled types, the windows' caches, the
// pictures the picture stores kept (their sizes are logged), the
// allocator's free pages, and the pages of read-only files the process maps:
// code, fonts, ICU's data, which are read again from their files when next
// touched). The next opening makes the content again, as the first one does.
// Already `kPanelClosedTrimDelay` after the closing, while the content is
// kept, the kept pictures no item shows, the allocator's free pages and the
// file pages go back, and again
// `kPanelSettledTrimDelay` later (a busy machine may still have been drawing
// the closing the first time); the kept content is not drawn at the strip,
// and a reopening maps back only what it touches. Likewise once a page has
// been shown for `kPanelPageTrimDelay` (after an opening or a change of page):
// what the pages shown before it brought in (their pictures too) goes back
// while it stays open.
//
// Guarantees: `retained` turns true in the same call that reports the
// surface leaving the strip, so the content loads as early as it always did;
// it never turns false while the surface is away from the strip.
// Not guaranteed: that every page is built again with its scroll position;
// what a page must keep lives in the models, not in its items.
// GUI thread only.

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstddef>

class QQmlEngine;

namespace tessory::app {

// Lets go of the resident pages of the executable's, the libraries' and the
// fonts' mappings that cannot be written and hold no private copy: their
// contents stay in their files (and the kernel's cache), and a later touch
// maps them back. Writable mappings, mappings with pages the process wrote
// (relocated data) and anonymous memory are left alone, so nothing the process
// wrote is ever dropped. Returns the mappings let go. GUI thread only.
std::size_t pageOutReadOnlyFileMappings();

// How long the content outlives the closing.
inline constexpr std::chrono::milliseconds kPanelContentReleaseDelay{30'000};
// How soon after the closing the pages the kept content does not use go back
// (after the closing's motion).
inline constexpr std::chrono::milliseconds kPanelClosedTrimDelay{1'500};
// How long after that first return the pages go back again, and after a
// release once the strip has been drawn anew.
inline constexpr std::chrono::milliseconds kPanelSettledTrimDelay{3'000};
// How long a page is shown before what it does not use goes back.
inline constexpr std::chrono::milliseconds kPanelPageTrimDelay{2'000};

// Gives back what the process holds but does not use: the allocator's free
// pages and the file pages (`pageOutReadOnlyFileMappings`). GUI thread only.
void returnUnusedPages();

class PanelContentRetentionQml final : public QObject {
    Q_OBJECT
    // Written by the shell: the surface is heading away from, or away from, the strip.
    Q_PROPERTY(bool leavingStrip READ leavingStrip WRITE setLeavingStrip NOTIFY leavingStripChanged)
    Q_PROPERTY(bool retained READ retained NOTIFY retainedChanged)
    // Written by the shell: the page the content shows.
    Q_PROPERTY(QString page READ page WRITE setPage NOTIFY pageChanged)

public:
    explicit PanelContentRetentionQml(QQmlEngine* engine, QObject* parent = nullptr);

    bool leavingStrip() const { return leavingStrip_; }
    void setLeavingStrip(bool leaving);
    bool retained() const { return retained_; }
    QString page() const { return page_; }
    void setPage(const QString& page);

    // For tests: how long the content outlives the closing.
    void setReleaseDelay(std::chrono::milliseconds delay);
    static PanelContentRetentionQml* instance(QQmlEngine& engine);

    static void registerType();

signals:
    void leavingStripChanged();
    void retainedChanged();
    void pageChanged();
    // After the content was released and the memory given back.
    void memoryReleased();
    // After the pages the kept content does not use went back, soon after a closing.
    void closedPagesReturned();
    // After the pages the shown page does not use went back, while it is open.
    void shownPagesReturned();

private:
    void release();
    void giveMemoryBack();
    // The engine's garbage and the compiled types no item uses any more.
    void collectReleasedContent();
    void returnClosedPages();
    void returnShownPages();
    // Lets go of the kept pictures no item shows, and logs what they held.
    void letGoOfUnshownPictures();

    QQmlEngine* engine_;
    bool leavingStrip_ = false;
    bool retained_ = false;
    std::chrono::milliseconds releaseDelay_ = kPanelContentReleaseDelay;
    QTimer releaseTimer_;
    QTimer closedTrimTimer_;
    QTimer settledTrimTimer_;
    QTimer pageTrimTimer_;
    QString page_;
};

} // namespace tessory::app
