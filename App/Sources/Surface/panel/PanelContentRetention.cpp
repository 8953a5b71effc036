#include "Surface/panel/PanelContentRetention.hpp"

#include "Surface/paint/KeptPictures.hpp"

#include "TessoryPlatform/files/ResourceBundleLocation.hpp"

#include <QGuiApplication>
#include <QPixmapCache>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickWindow>

#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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

namespace {
// The mappings whose resident pages may be let go: the executable, the shared
// libraries and the fonts. No other thread unmaps these while the process runs
// (libraries stay loaded; fonts are let go only by the GUI thread, which this
// runs on), so the range asked for is still the file that was read.
bool droppableFileMapping(const std::string& path) {
    static const std::string executable = [] {
        const auto running = platform::runningExecutable();
        return running ? running->string() : std::string();
    }();
    if (path.empty() || path.front() != '/' || path.ends_with(" (deleted)")) return false;
    if (path.rfind("/memfd:", 0) == 0 || path.rfind("/dev/", 0) == 0 || path.rfind("/SYSV", 0) == 0) return false;
    return path == executable || path.ends_with(".so") || path.find(".so.") != std::string::npos ||
           path.find("/fonts/") != std::string::npos;
}
} // namespace

std::size_t pageOutReadOnlyFileMappings() {
    // MADV_DONTNEED, not MADV_PAGEOUT: the kernel pages out only files the
    // user may write and no other process maps, so a system's libraries and
    // fonts would stay resident. Unmapping them from this process leaves their
    // pages in the kernel's cache, from which a later touch maps them again.
    // Only a mapping without private copies may go (a library's relocated
    // read-only data was written at load: dropping it would read the file's
    // unrelocated bytes back).
    std::ifstream smaps("/proc/self/smaps");
    std::size_t advised = 0;
    std::string line;
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool candidate = false;
    long resident = 0;
    long anonymous = -1;
    const auto close = [&] {
        if (candidate && resident > 0 && anonymous == 0 && end > start &&
            ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED) == 0)
            ++advised;
        candidate = false;
        resident = 0;
        anonymous = -1;
    };
    while (std::getline(smaps, line)) {
        const auto dash = line.find('-');
        const auto space = line.find(' ');
        const bool header = !line.empty() && std::isxdigit(static_cast<unsigned char>(line.front())) &&
                            dash != std::string::npos && space != std::string::npos && dash < space;
        if (!header) {
            if (line.rfind("Rss:", 0) == 0) resident = std::stol(line.substr(4));
            else if (line.rfind("Anonymous:", 0) == 0) anonymous = std::stol(line.substr(10));
            continue;
        }
        close();
        // "start-end perms offset dev inode path"
        std::istringstream fields(line);
        std::string range, perms, offset, device, path;
        unsigned long long inode = 0;
        if (!(fields >> range >> perms >> offset >> device >> inode)) continue;
        std::getline(fields >> std::ws, path);
        start = static_cast<std::uintptr_t>(std::stoull(range.substr(0, dash), nullptr, 16));
        end = static_cast<std::uintptr_t>(std::stoull(range.substr(dash + 1), nullptr, 16));
        candidate = inode != 0 && perms.size() >= 4 && perms[1] != 'w' && droppableFileMapping(path);
    }
    close();
    return advised;
}

namespace {
// Whether the object writes its own code at load (text relocations): its
// read-only segments then hold private copies.
bool relocatesItsCode(const dl_phdr_info& object) {
    for (ElfW(Half) index = 0; index < object.dlpi_phnum; ++index) {
        const auto& header = object.dlpi_phdr[index];
        if (header.p_type != PT_DYNAMIC) continue;
        const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(object.dlpi_addr + header.p_vaddr);
        for (; entry->d_tag != DT_NULL; ++entry) {
            if (entry->d_tag == DT_TEXTREL) return true;
            if (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL) != 0) return true;
        }
    }
    return false;
}

// Calls `visit` with each range of `loadedCodeRanges` while the dynamic
// loader's lock is held (dl_iterate_phdr holds it around each object, and an
// object leaves the loader's list before it is unmapped), so the range is
// still the object's when it is let go of, whichever thread asks. No range
// can have been written, then or since: the loader maps these segments
// read-only and makes them writable only to relocate code (such objects are
// left alone) or to zero a segment's tail (such segments are left alone),
// and the relocated read-only data is a writable segment made read-only
// after. A library replaced on disk stays readable through its mapping.
template <typename Visit>
void forEachLoadedCodeRange(Visit visit) {
    struct Walk {
        Visit& visit;
        std::uintptr_t page;
        std::uintptr_t vdso;
    } walk{visit, static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)),
           static_cast<std::uintptr_t>(::getauxval(AT_SYSINFO_EHDR))};
    ::dl_iterate_phdr(
        [](dl_phdr_info* object, std::size_t, void* data) -> int {
            auto& walk = *static_cast<Walk*>(data);
            // The kernel's own page of code is no file's.
            const auto contains = [&](std::uintptr_t at) {
                for (ElfW(Half) index = 0; index < object->dlpi_phnum; ++index) {
                    const auto& header = object->dlpi_phdr[index];
                    const auto start = object->dlpi_addr + header.p_vaddr;
                    if (header.p_type == PT_LOAD && at >= start && at < start + header.p_memsz) return true;
                }
                return false;
            };
            if ((walk.vdso != 0 && contains(walk.vdso)) || relocatesItsCode(*object)) return 0;
            std::uintptr_t relroStart = 0;
            std::uintptr_t relroEnd = 0;
            for (ElfW(Half) index = 0; index < object->dlpi_phnum; ++index) {
                const auto& header = object->dlpi_phdr[index];
                if (header.p_type != PT_GNU_RELRO) continue;
                relroStart = object->dlpi_addr + header.p_vaddr;
                relroEnd = relroStart + header.p_memsz;
            }
            for (ElfW(Half) index = 0; index < object->dlpi_phnum; ++index) {
                const auto& header = object->dlpi_phdr[index];
                // A segment with a zeroed tail had that tail written at load.
                if (header.p_type != PT_LOAD || (header.p_flags & PF_W) != 0 || header.p_memsz != header.p_filesz)
                    continue;
                const auto from = object->dlpi_addr + header.p_vaddr;
                const auto to = from + header.p_memsz;
                if (from < relroEnd && relroStart < to) continue;
                // Whole pages inside the segment: a page it shares with a
                // neighbour may hold what the neighbour wrote.
                const auto start = (from + walk.page - 1) / walk.page * walk.page;
                const auto end = to / walk.page * walk.page;
                if (end > start) walk.visit(LoadedCodeRange{start, end});
            }
            return 0;
        },
        &walk);
}
} // namespace

std::vector<LoadedCodeRange> loadedCodeRanges() {
    std::vector<LoadedCodeRange> ranges;
    forEachLoadedCodeRange([&](const LoadedCodeRange& range) { ranges.push_back(range); });
    return ranges;
}

std::size_t pageOutLoadedCode() {
    // MADV_DONTNEED, as for the other file pages: the segments are never
    // written, so the file holds every byte that goes.
    std::size_t advised = 0;
    forEachLoadedCodeRange([&](const LoadedCodeRange& range) {
        if (::madvise(reinterpret_cast<void*>(range.start), range.end - range.start, MADV_DONTNEED) == 0) ++advised;
    });
    return advised;
}

bool loadedCodeReturnsRun(bool awayFromStrip, bool making, std::chrono::nanoseconds sinceMade) noexcept {
    return awayFromStrip && (making || sinceMade <= kPanelOpeningCodeReturnSpan);
}

LoadedCodeReturns::~LoadedCodeReturns() { stop(); }

void LoadedCodeReturns::start(std::chrono::milliseconds interval) {
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this, interval] {
        std::unique_lock lock(mutex_);
        for (;;) {
            const bool last = wake_.wait_for(lock, interval, [this] { return stopping_; });
            lock.unlock();
            pageOutLoadedCode();
            ++returns_;
            if (last) return;
            lock.lock();
        }
    });
}

void LoadedCodeReturns::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void returnUnusedPages() {
    ::malloc_trim(0);
    pageOutReadOnlyFileMappings();
}

PanelContentRetentionQml::PanelContentRetentionQml(QQmlEngine* engine, QObject* parent)
    : QObject(parent), engine_(engine) {
    releaseTimer_.setSingleShot(true);
    connect(&releaseTimer_, &QTimer::timeout, this, &PanelContentRetentionQml::release);
    closedTrimTimer_.setSingleShot(true);
    connect(&closedTrimTimer_, &QTimer::timeout, this, &PanelContentRetentionQml::returnClosedPages);
    settledTrimTimer_.setSingleShot(true);
    connect(&settledTrimTimer_, &QTimer::timeout, this, [this] {
        if (leavingStrip_) return;
        // Once released, what the first pass could not collect goes too: the
        // objects and types the released items still held then were let go
        // of on the event loop after it.
        if (!retained_) collectReleasedContent();
        returnUnusedPages();
    });
    pageTrimTimer_.setSingleShot(true);
    connect(&pageTrimTimer_, &QTimer::timeout, this, &PanelContentRetentionQml::returnShownPages);
    openingTimer_.setSingleShot(true);
    connect(&openingTimer_, &QTimer::timeout, this, &PanelContentRetentionQml::followOpening);
}

void PanelContentRetentionQml::setLeavingStrip(bool leaving) {
    if (leaving == leavingStrip_) return;
    leavingStrip_ = leaving;
    if (leaving) {
        releaseTimer_.stop();
        closedTrimTimer_.stop();
        settledTrimTimer_.stop();
        pageTrimTimer_.start(kPanelPageTrimDelay);
        if (!retained_) {
            retained_ = true;
            emit retainedChanged();
        }
    } else {
        pageTrimTimer_.stop();
        openingTimer_.stop();
        codeReturns_.stop();
        if (retained_) {
            releaseTimer_.start(releaseDelay_);
            closedTrimTimer_.start(std::min(kPanelClosedTrimDelay, releaseDelay_ / 2));
        }
    }
    emit leavingStripChanged();
}

void PanelContentRetentionQml::setPage(const QString& page) {
    if (page == page_) return;
    page_ = page;
    if (leavingStrip_) pageTrimTimer_.start(kPanelPageTrimDelay);
    emit pageChanged();
}

void PanelContentRetentionQml::setWindow(QQuickWindow* window) {
    if (window == window_) return;
    if (window_) disconnect(window_, nullptr, this, nullptr);
    window_ = window;
    // Objects are made in slices between the frames (or, while none is
    // drawn, from a timer beside them): a frame drawn while some are
    // incubating starts the returns.
    if (window_) connect(window_, &QQuickWindow::frameSwapped, this, &PanelContentRetentionQml::followOpening);
    emit windowChanged();
}

void PanelContentRetentionQml::followOpening() {
    const auto* incubation = engine_ != nullptr ? engine_->incubationController() : nullptr;
    const bool making = incubation != nullptr && incubation->incubatingObjectCount() > 0;
    const auto now = std::chrono::steady_clock::now();
    if (making) madeAt_ = now;
    if (!loadedCodeReturnsRun(leavingStrip_, making, now - madeAt_)) {
        openingTimer_.stop();
        const bool rests = leavingStrip_ && codeReturns_.running();
        codeReturns_.stop();
        // The page made rests: the pictures its first drawings passed
        // through and the heap they grew go back now, not at the page's trim.
        if (rests) {
            letGoOfUnshownPictures();
            ::malloc_trim(0);
            emit shownPagesReturned();
        }
        return;
    }
    if (!making && !codeReturns_.running()) return;
    codeReturns_.start(kPanelOpeningCodeReturnInterval);
    // Once nothing more is made, the page rests a span after the last making.
    if (making || !openingTimer_.isActive())
        openingTimer_.start(std::chrono::duration_cast<std::chrono::milliseconds>(
                                kPanelOpeningCodeReturnSpan - (now - madeAt_)) +
                            std::chrono::milliseconds(1));
}

void PanelContentRetentionQml::letGoOfUnshownPictures() {
    const auto gone = letGoOfUnshownKeptPictures();
    const bool any = std::any_of(gone.begin(), gone.end(), [](const auto& store) { return store.pictures > 0; });
    if (any) qInfo("tessory: kept pictures no view shows let go: %s", describeKeptPictures(gone).c_str());
}

void PanelContentRetentionQml::returnClosedPages() {
    if (leavingStrip_) return;
    // The kept content's items hold the pictures they show, which a later
    // opening shows again without painting them; the rest goes now.
    letGoOfUnshownPictures();
    returnUnusedPages();
    settledTrimTimer_.start(std::min(kPanelSettledTrimDelay, releaseDelay_ / 2));
    emit closedPagesReturned();
}

void PanelContentRetentionQml::returnShownPages() {
    if (!leavingStrip_) return;
    // The pictures of the pages left before and of the looks the shown one
    // passed through while it settled.
    letGoOfUnshownPictures();
    returnUnusedPages();
    emit shownPagesReturned();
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
    collectReleasedContent();
    for (auto* window : QGuiApplication::topLevelWindows()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window)) quick->releaseResources();
    }
    QPixmapCache::clear();
    // The pictures the stores kept for the content: a later opening makes
    // the content anew and paints what it shows with it.
    const auto kept = keptPictureBytes();
    letGoOfKeptPictures();
    qInfo("tessory: kept pictures let go: %s", describeKeptPictures(kept).c_str());
    returnUnusedPages();
    // What drawing the strip anew maps back goes again once it is drawn.
    settledTrimTimer_.start(kPanelSettledTrimDelay);
    emit memoryReleased();
}

void PanelContentRetentionQml::collectReleasedContent() {
    if (engine_ == nullptr) return;
    engine_->collectGarbage();
    engine_->trimComponentCache();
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
