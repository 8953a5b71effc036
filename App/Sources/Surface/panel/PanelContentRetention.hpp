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
// while it stays open. While a page's objects are made and its first
// drawings run, the pages of the loaded code go back every few frames
// (`loadedCodeReturnsRun`), so the opening never holds all the code it runs
// only once; once such a page rests, the pictures no item shows and the
// allocator's free pages go back at once.
//
// Guarantees: `retained` turns true in the same call that reports the
// surface leaving the strip, so the content loads as early as it always did;
// it never turns false while the surface is away from the strip.
// Not guaranteed: that every page is built again with its scroll position;
// what a page must keep lives in the models, not in its items.
// GUI thread only.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class QQmlEngine;

namespace tessory::app {

// Lets go of the resident pages of the executable's, the libraries' and the
// fonts' mappings that cannot be written and hold no private copy: their
// contents stay in their files (and the kernel's cache), and a later touch
// maps them back. Writable mappings, mappings with pages the process wrote
// (relocated data) and anonymous memory are left alone, so nothing the process
// wrote is ever dropped. Returns the mappings let go. GUI thread only.
std::size_t pageOutReadOnlyFileMappings();

// A range of the loaded code's pages, [start, end).
struct LoadedCodeRange {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};

// The pages `pageOutLoadedCode` lets go of: the segments the dynamic loader
// mapped neither writable nor with a zeroed tail (code and read-only data)
// of the executable and of every shared object it lists, but no object that
// relocates its code and no part of an object's relocated read-only data;
// whole pages only. For tests: the ranges may be gone once this returns.
std::vector<LoadedCodeRange> loadedCodeRanges();

// Lets go of the resident pages of `loadedCodeRanges`: what the process
// maps of its executable and its libraries without ever writing it, so the
// pages stay in their files (and the kernel's cache) and a later touch maps
// them back. Reads no memory map (the dynamic loader's list is in memory):
// it costs what dropping the resident pages costs (1 to 2 ms while a page is
// made). Each object is let go of while the loader's lock is held, so none
// is unloaded in between. Fonts and other mapped files are
// `pageOutReadOnlyFileMappings`'s. Returns the ranges let go. Any thread.
std::size_t pageOutLoadedCode();

// How often the loaded code's pages go back while a page opens: every other
// frame. Oftener lowers no peak: the kernel maps the 64 KiB around each
// fault, so what the next frames run comes back within a frame or two, and
// each return only adds faults.
inline constexpr std::chrono::milliseconds kPanelOpeningCodeReturnInterval{32};
// How long after its objects were last made a page counts as opening: its
// first drawings (the content fading in, each text's first shaping, the
// fetches it starts) touch code once too. After that the page rests, and
// `kPanelPageTrimDelay` gives back the rest.
inline constexpr std::chrono::milliseconds kPanelOpeningCodeReturnSpan{300};

// Whether the loaded code's pages go back every
// `kPanelOpeningCodeReturnInterval`: away from the strip, while objects are
// made (incubated) and for `kPanelOpeningCodeReturnSpan` after they last
// were (`sinceMade`). Never at the strip, whose drawing touches little, nor
// for an opening that makes nothing (the content was kept), nor once the
// page rests, so an animation on a page open for long costs no faults.
bool loadedCodeReturnsRun(bool awayFromStrip, bool making, std::chrono::nanoseconds sinceMade) noexcept;

// Gives back the loaded code's pages (`pageOutLoadedCode`) every `interval`
// on a thread of its own, from `start` until `stop`, so the opening's frames
// on the GUI thread pay only for the pages they touch again. Safe beside any
// thread: what goes is never written and stays mapped while it is let go of
// (see `pageOutLoadedCode`). `start` and `stop` from one thread; `stop` (and
// the destructor) gives the pages back once more, then waits for the thread
// (at most that one return).
class LoadedCodeReturns {
public:
    LoadedCodeReturns() = default;
    ~LoadedCodeReturns();
    LoadedCodeReturns(const LoadedCodeReturns&) = delete;
    LoadedCodeReturns& operator=(const LoadedCodeReturns&) = delete;

    // Starts the returns; nothing when they run.
    void start(std::chrono::milliseconds interval);
    void stop();
    bool running() const { return thread_.joinable(); }
    // How often the pages went back, from any thread.
    std::size_t returns() const { return returns_.load(); }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<std::size_t> returns_{0};
    std::thread thread_;
};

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
    // Written by the shell: the window that draws the content; its frames
    // tell when objects are made.
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)

public:
    explicit PanelContentRetentionQml(QQmlEngine* engine, QObject* parent = nullptr);

    bool leavingStrip() const { return leavingStrip_; }
    void setLeavingStrip(bool leaving);
    bool retained() const { return retained_; }
    QString page() const { return page_; }
    void setPage(const QString& page);
    QQuickWindow* window() const { return window_; }
    void setWindow(QQuickWindow* window);

    // For tests: how long the content outlives the closing.
    void setReleaseDelay(std::chrono::milliseconds delay);
    // For tests: the loaded code's returns while a page opens.
    const LoadedCodeReturns& loadedCodeReturns() const { return codeReturns_; }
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
    void windowChanged();

private:
    void release();
    void giveMemoryBack();
    // The engine's garbage and the compiled types no item uses any more.
    void collectReleasedContent();
    void returnClosedPages();
    void returnShownPages();
    // Lets go of the kept pictures no item shows, and logs what they held.
    void letGoOfUnshownPictures();
    // Starts or stops the loaded code's returns as `loadedCodeReturnsRun` says.
    void followOpening();

    QQmlEngine* engine_;
    bool leavingStrip_ = false;
    bool retained_ = false;
    std::chrono::milliseconds releaseDelay_ = kPanelContentReleaseDelay;
    QTimer releaseTimer_;
    QTimer closedTrimTimer_;
    QTimer settledTrimTimer_;
    QTimer pageTrimTimer_;
    QString page_;
    QPointer<QQuickWindow> window_;
    std::chrono::steady_clock::time_point madeAt_{};
    // Ends the returns once the page rests.
    QTimer openingTimer_;
    LoadedCodeReturns codeReturns_;
};

} // namespace tessory::app
