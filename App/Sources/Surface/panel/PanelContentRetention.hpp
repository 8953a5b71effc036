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
// allocator's free pages, and the pages of read-only files the process maps:
// code, fonts, ICU's data, which are read again from their files when next
// touched). The next opening makes the content again, as the first one does.
// Already `kPanelClosedTrimDelay` after the closing, while the content is
// kept, the allocator's free pages and the read-only file pages go back: the
// kept content is not drawn at the strip, and a reopening reads back only
// what it touches.
//
// Guarantees: `retained` turns true in the same call that reports the
// surface leaving the strip, so the content loads as early as it always did;
// it never turns false while the surface is away from the strip.
// Not guaranteed: that every page is built again with its scroll position;
// what a page must keep lives in the models, not in its items.
// GUI thread only.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstddef>

class QQmlEngine;

namespace tessory::app {

// Asks the kernel to reclaim the resident pages of every file mapping of this
// process that cannot be written (code, read-only data, fonts): their
// contents stay in their files, and a later touch reads them back. Writable
// mappings and anonymous memory are left alone, so nothing the process wrote
// is ever dropped. Returns the mappings asked for; best effort (an older
// kernel ignores the advice).
std::size_t pageOutReadOnlyFileMappings();

// How long the content outlives the closing.
inline constexpr std::chrono::milliseconds kPanelContentReleaseDelay{30'000};
// How soon after the closing the pages the kept content does not use go back
// (after the closing's motion).
inline constexpr std::chrono::milliseconds kPanelClosedTrimDelay{1'500};

class PanelContentRetentionQml final : public QObject {
    Q_OBJECT
    // Written by the shell: the surface is heading away from, or away from, the strip.
    Q_PROPERTY(bool leavingStrip READ leavingStrip WRITE setLeavingStrip NOTIFY leavingStripChanged)
    Q_PROPERTY(bool retained READ retained NOTIFY retainedChanged)

public:
    explicit PanelContentRetentionQml(QQmlEngine* engine, QObject* parent = nullptr);

    bool leavingStrip() const { return leavingStrip_; }
    void setLeavingStrip(bool leaving);
    bool retained() const { return retained_; }

    // For tests: how long the content outlives the closing.
    void setReleaseDelay(std::chrono::milliseconds delay);
    static PanelContentRetentionQml* instance(QQmlEngine& engine);

    static void registerType();

signals:
    void leavingStripChanged();
    void retainedChanged();
    // After the content was released and the memory given back.
    void memoryReleased();
    // After the pages the kept content does not use went back, soon after a closing.
    void closedPagesReturned();

private:
    void release();
    void giveMemoryBack();
    void returnClosedPages();

    QQmlEngine* engine_;
    bool leavingStrip_ = false;
    bool retained_ = false;
    std::chrono::milliseconds releaseDelay_ = kPanelContentReleaseDelay;
    QTimer releaseTimer_;
    QTimer closedTrimTimer_;
};

} // namespace tessory::app
