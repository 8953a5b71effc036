#include "Surface/panel/PanelContentRetention.hpp"

#include <QGuiApplication>
#include <QPixmapCache>
#include <QQmlEngine>
#include <QQuickWindow>

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace tessory::app {

namespace {
// Long enough for the items the release deleted (deferred to the event loop)
// to be gone before their memory is looked for.
constexpr std::chrono::milliseconds kSettleBeforeTrim{500};
} // namespace

std::size_t pageOutReadOnlyFileMappings() {
#ifdef MADV_PAGEOUT
    std::ifstream maps("/proc/self/maps");
    std::size_t advised = 0;
    std::string line;
    while (std::getline(maps, line)) {
        // "start-end perms offset dev inode path"
        std::istringstream fields(line);
        std::string range, perms, offset, device, path;
        unsigned long long inode = 0;
        if (!(fields >> range >> perms >> offset >> device >> inode)) continue;
        std::getline(fields >> std::ws, path);
        if (inode == 0 || path.empty() || path.front() != '/' || perms.size() < 4 || perms[1] == 'w') continue;
        const auto dash = range.find('-');
        if (dash == std::string::npos) continue;
        const auto start = std::stoull(range.substr(0, dash), nullptr, 16);
        const auto end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (end <= start) continue;
        if (::madvise(reinterpret_cast<void*>(static_cast<std::uintptr_t>(start)), end - start, MADV_PAGEOUT) == 0)
            ++advised;
    }
    return advised;
#else
    return 0;
#endif
}

PanelContentRetentionQml::PanelContentRetentionQml(QQmlEngine* engine, QObject* parent)
    : QObject(parent), engine_(engine) {
    releaseTimer_.setSingleShot(true);
    connect(&releaseTimer_, &QTimer::timeout, this, &PanelContentRetentionQml::release);
    closedTrimTimer_.setSingleShot(true);
    connect(&closedTrimTimer_, &QTimer::timeout, this, &PanelContentRetentionQml::returnClosedPages);
}

void PanelContentRetentionQml::setLeavingStrip(bool leaving) {
    if (leaving == leavingStrip_) return;
    leavingStrip_ = leaving;
    if (leaving) {
        releaseTimer_.stop();
        closedTrimTimer_.stop();
        if (!retained_) {
            retained_ = true;
            emit retainedChanged();
        }
    } else if (retained_) {
        releaseTimer_.start(releaseDelay_);
        closedTrimTimer_.start(std::min(kPanelClosedTrimDelay, releaseDelay_ / 2));
    }
    emit leavingStripChanged();
}

void PanelContentRetentionQml::returnClosedPages() {
    if (leavingStrip_) return;
    ::malloc_trim(0);
    pageOutReadOnlyFileMappings();
    emit closedPagesReturned();
}

void PanelContentRetentionQml::setReleaseDelay(std::chrono::milliseconds delay) {
    releaseDelay_ = delay;
    if (releaseTimer_.isActive()) releaseTimer_.start(releaseDelay_);
}

void PanelContentRetentionQml::release() {
    if (leavingStrip_ || !retained_) return;
    retained_ = false;
    emit retainedChanged();
    QTimer::singleShot(kSettleBeforeTrim, this, &PanelContentRetentionQml::giveMemoryBack);
}

void PanelContentRetentionQml::giveMemoryBack() {
    // The content may have been wanted again in the meantime: then what it
    // holds is in use.
    if (retained_) return;
    if (engine_ != nullptr) {
        engine_->collectGarbage();
        engine_->trimComponentCache();
    }
    for (auto* window : QGuiApplication::topLevelWindows()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window)) quick->releaseResources();
    }
    QPixmapCache::clear();
    ::malloc_trim(0);
    pageOutReadOnlyFileMappings();
    emit memoryReleased();
}

PanelContentRetentionQml* PanelContentRetentionQml::instance(QQmlEngine& engine) {
    return engine.singletonInstance<PanelContentRetentionQml*>(
        qmlTypeId("Tessory.Shell", 1, 0, "PanelContent"));
}

void PanelContentRetentionQml::registerType() {
    qmlRegisterSingletonType<PanelContentRetentionQml>(
        "Tessory.Shell", 1, 0, "PanelContent",
        [](QQmlEngine* engine, QJSEngine*) -> QObject* { return new PanelContentRetentionQml(engine); });
}

} // namespace tessory::app
