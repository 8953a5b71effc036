// The control centre's content outlives the panel's closing for a while and
// is then let go: made at once when the surface heads away from the strip,
// kept while it is away and through a short return, released (and the
// memory given back) once it has rested at the strip, and made again when
// it leaves the strip next; the pictures kept for it are let go with it, and
// painted anew when next asked for. The GUI runs in a child process with its
// own X server. Giving memory back drops the resident pages of read-only file
// mappings and never touches what the process wrote. While a page's objects
// are made, and shortly after, the loaded code's pages go back from a thread
// of their own.

#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/paint/KeptPictures.hpp"
#include "Surface/panel/PanelContentRetention.hpp"
#include "Surface/promotions/ShadowPicture.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// 2 MiB of read-only data in the test's own executable, which nothing but
// the tests below read: its pages are resident only while they have touched
// them. Aligned to 2 MiB, so no page a touch of the data beside it maps (the
// kernel maps the pages around a fault, up to a whole large folio) is
// the block's.
asm(".pushsection .rodata.tessory_untouched_block,\"a\"\n"
    ".balign 2097152\n"
    "tessoryUntouchedBlock:\n"
    ".fill 524288,4,0x5a5a5a5a\n"
    ".popsection\n"
    ".pushsection .data.rel.ro.tessory_untouched_block_address,\"aw\"\n"
    ".balign 8\n"
    "tessoryUntouchedBlockAddress:\n"
    ".quad tessoryUntouchedBlock\n"
    ".popsection\n");
extern "C" const unsigned char tessoryUntouchedBlock[];
// The block's address, written by the dynamic loader into relocated
// read-only data: dropping that page would read the file's unrelocated bytes.
extern "C" const unsigned char* const tessoryUntouchedBlockAddress;

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using testing::expect;

// What the shell does with the rule: it reports where the surface heads and
// loads its content while the rule keeps it.
constexpr const char* kViews = "import QtQuick\n"
                               "import Tessory.Shell 1.0\n"
                               "Item {\n"
                               "    width: 200; height: 100\n"
                               "    property bool leavingStrip: false\n"
                               "    property string page: \"home\"\n"
                               "    Binding { target: PanelContent; property: \"leavingStrip\"; value: leavingStrip }\n"
                               "    Binding { target: PanelContent; property: \"page\"; value: page }\n"
                               "    Loader {\n"
                               "        objectName: \"content\"\n"
                               "        active: PanelContent.retained\n"
                               "        sourceComponent: Item {\n"
                               "            Repeater { model: 200; Rectangle { width: 2; height: 2 } }\n"
                               "        }\n"
                               "    }\n"
                               "}\n";

void pumpFor(std::chrono::milliseconds span) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < span.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The views `text`, written to `file`, loaded into `view` with the rule's
// type registered: their root, their loader "content" and the rule, each
// null (and said) when missing.
struct LoadedViews {
    QQuickItem* root = nullptr;
    QQuickItem* content = nullptr;
    PanelContentRetentionQml* retention = nullptr;
};

LoadedViews loadViews(QQuickView& view, const std::filesystem::path& file, const char* text) {
    std::ofstream(file) << text;
    SurfaceShellShapeItem::registerType();
    view.setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    for (const auto& error : view.errors()) expect(false, "QML: " + error.toString().toStdString());
    LoadedViews views{view.rootObject(), nullptr, PanelContentRetentionQml::instance(*view.engine())};
    views.content = testing::findItem(views.root, QStringLiteral("content"));
    expect(views.content != nullptr && views.retention != nullptr, "the views and the rule are there");
    return views;
}

int keepAndRelease(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "retention";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    QQuickView view;
    const auto views = loadViews(view, folder / "Shell.qml", kViews);
    auto* root = views.root;
    auto* content = views.content;
    auto* retention = views.retention;
    if (!content || !retention) return testing::xvfbChildFailures();
    // Wide enough that a busy machine's "short" return (100 ms asked for)
    // stays shorter than the closed panel's trim (half of it, at most 1.5 s).
    retention->setReleaseDelay(3s);
    int released = 0;
    int returned = 0;
    int shownReturned = 0;
    QObject::connect(retention, &PanelContentRetentionQml::shownPagesReturned, [&] {
        expect(retention->leavingStrip(), "the shown page's unused pages go back only while it is open");
        ++shownReturned;
    });
    QObject::connect(retention, &PanelContentRetentionQml::memoryReleased, [&] { ++released; });
    QObject::connect(retention, &PanelContentRetentionQml::closedPagesReturned, [&] {
        expect(retention->retained(), "the closed panel's pages go back while its content is kept");
        ++returned;
    });
    const auto loaded = [&] { return content->property("item").value<QObject*>() != nullptr; };

    expect(!retention->retained() && !loaded(), "a panel that never left the strip holds no content");

    root->setProperty("leavingStrip", true);
    expect(retention->retained() && loaded(), "heading away from the strip makes the content in the same turn");
    pumpFor(500ms);
    expect(retention->retained() && loaded(), "kept while away from the strip, however long");

    root->setProperty("leavingStrip", false);
    pumpFor(100ms);
    root->setProperty("leavingStrip", true);
    pumpFor(500ms);
    expect(retention->retained() && released == 0, "a short return to the strip keeps the content");
    expect(returned == 0, "a short return gives no pages back");

    // A page shown a while gives back what the pages before it brought in.
    root->setProperty("page", "settings");
    testing::waitUntil([&] { return shownReturned == 1; }, "a page shown a while gives back unused pages");
    expect(retention->retained() && loaded(), "the content is kept while its unused pages go back");

    // A shadow the content painted, kept in its store with its bytes.
    const ShadowLook shadow{40, 30, 8, 6, QColor(Qt::black), 0, 0};
    (void)shadowPicture(shadow);
    const auto keptShadows = [] {
        for (const auto& store : keptPictureBytes())
            if (store.store == "shadows") return store;
        return KeptPictureBytes{};
    };
    expect(keptShadows().pictures >= 1 && keptShadows().bytes >= 40u * 30u * 4u,
           "the shadow the content painted is kept, with its bytes");

    // One shadow an item shows (it holds a copy), one no item shows any more.
    const ShadowLook shownShadow{44, 30, 8, 6, QColor(Qt::black), 0, 0};
    QImage shown = shadowPicture(shownShadow);
    const ShadowLook leftShadow{48, 30, 8, 6, QColor(Qt::black), 0, 0};
    (void)shadowPicture(leftShadow);
    root->setProperty("leavingStrip", false);
    expect(retention->retained() && loaded(), "kept when the panel has just closed");
    testing::waitUntil([&] { return returned == 1; }, "the closed panel's pages go back soon after the closing");
    {
        const auto kept = keptShadows();
        expect(retention->retained() && kept.pictures == 1 && kept.bytes == static_cast<std::size_t>(shown.sizeInBytes()) &&
                   kept.unshownPictures == 0,
               "soon after the closing only the shadow an item shows is kept");
        const int before = shadowPicturesMade();
        expect(shadowPicture(shownShadow).cacheKey() == shown.cacheKey() && shadowPicturesMade() == before,
               "the shown shadow is not painted again for the next opening");
        (void)shadowPicture(leftShadow);
        expect(shadowPicturesMade() == before + 1, "the shadow no item showed is painted anew when asked for");
    }
    shown = QImage();
    testing::waitUntil([&] { return !loaded(); }, "the content is let go after resting at the strip");
    testing::waitUntil([&] { return released == 1; }, "the memory is given back once the content is gone");
    {
        // Garbage made after that first return (as the released items' objects
        // are, let go of on the event loop after it) goes once the strip has
        // been drawn anew.
        QPointer<QObject> leftOver = new QObject;
        (void)view.engine()->newQObject(leftOver);
        testing::waitUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return leftOver.isNull();
            },
            "what the released content let go of after the first return is collected");
    }
    expect(keptShadows().pictures == 0 && keptShadows().bytes == 0, "the kept pictures are let go with the content");
    const int painted = shadowPicturesMade();
    (void)shadowPicture(shadow);
    expect(shadowPicturesMade() == painted + 1, "a shadow asked for after the release is painted anew");
    expect(returned == 1, "the pages went back once, soon after the closing");

    root->setProperty("leavingStrip", true);
    expect(retention->retained() && loaded(), "the next opening makes the content again");
    root->setProperty("leavingStrip", false);
    pumpFor(100ms);
    root->setProperty("leavingStrip", true);
    pumpFor(1000ms);
    expect(released == 1, "the memory is not given back while the content is wanted again");
    return testing::xvfbChildFailures();
}

// What the shell does while a page is made: its window draws frames (a
// turning mark keeps them coming) while the content's objects incubate. The
// window is named from an item inside the root, as the shell names it (the
// root item's own attached window stays empty in a QQuickView).
constexpr const char* kMadePageViews = "import QtQuick\n"
                                       "import Tessory.Shell 1.0\n"
                                       "Item {\n"
                                       "    width: 200; height: 100\n"
                                       "    property bool leavingStrip: false\n"
                                       "    Binding { target: PanelContent; property: \"leavingStrip\"; value: leavingStrip }\n"
                                       "    Item { id: body }\n"
                                       "    Binding { target: PanelContent; property: \"window\"; value: body.Window.window }\n"
                                       "    Rectangle { width: 10; height: 10; RotationAnimation on rotation {\n"
                                       "        from: 0; to: 360; duration: 500; loops: Animation.Infinite } }\n"
                                       "    Loader {\n"
                                       "        objectName: \"content\"\n"
                                       "        active: PanelContent.retained\n"
                                       "        asynchronous: true\n"
                                       "        sourceComponent: Item {\n"
                                       "            Repeater { model: 3000; Rectangle { width: 2; height: 2 } }\n"
                                       "        }\n"
                                       "    }\n"
                                       "}\n";

// Makes the objects only when the test says so, so that frames are drawn
// while they wait to be made, however fast the machine.
class HeldIncubation final : public QQmlIncubationController {
public:
    ~HeldIncubation() override {
        if (auto* owner = engine(); owner && owner->incubationController() == this) owner->setIncubationController(nullptr);
    }
    void makeAll() {
        while (incubatingObjectCount() > 0) incubateFor(50);
    }
};

int returnCodeWhileMade(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "retention";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    QQuickView view;
    HeldIncubation incubation;
    view.engine()->setIncubationController(&incubation);
    const auto views = loadViews(view, folder / "MadePage.qml", kMadePageViews);
    auto* root = views.root;
    auto* content = views.content;
    auto* retention = views.retention;
    if (!content || !retention) return testing::xvfbChildFailures();
    view.show();
    testing::waitUntil([&] { return view.isExposed(); }, "the window is shown");
    const auto& returns = retention->loadedCodeReturns();
    pumpFor(200ms);
    expect(!returns.running() && returns.returns() == 0, "at the strip the loaded code is left as it is");

    root->setProperty("leavingStrip", true);
    const auto made = [&] { return content->property("status").toInt() == 1; }; // Loader.Ready
    testing::waitUntil([&] { return returns.running(); }, "a frame drawn while the content is made starts the returns");
    expect(!made(), "the content waits to be made");
    incubation.makeAll();
    testing::waitUntil(made, "the content is made");
    const auto atMade = returns.returns();
    int shownReturned = 0;
    QObject::connect(retention, &PanelContentRetentionQml::shownPagesReturned, [&] { ++shownReturned; });
    testing::waitUntil([&] { return !returns.running(); }, "the returns end once the page rests");
    expect(returns.returns() > atMade, "the loaded code goes back after the content was made, too");
    expect(shownReturned >= 1, "what the page made does not use goes back as it comes to rest");
    const auto rested = returns.returns();
    pumpFor(500ms);
    expect(!returns.running() && returns.returns() == rested,
           "a page at rest is not given back again, however long its animation runs");

    // A page made anew starts them again; closing the panel ends them.
    content->setProperty("active", false);
    content->setProperty("active", true);
    testing::waitUntil([&] { return returns.running(); }, "a page made anew starts the returns again");
    root->setProperty("leavingStrip", false);
    expect(!returns.running(), "at the strip the returns have ended");
    incubation.makeAll();
    return testing::xvfbChildFailures();
}

// The resident kilobytes of the mapping that starts at `at`, from smaps.
long residentKiB(const void* at) {
    std::ostringstream key;
    key << std::hex << reinterpret_cast<std::uintptr_t>(at) << '-';
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        if (line.rfind(key.str(), 0) == 0) inside = true;
        else if (inside && line.rfind("Rss:", 0) == 0) return std::stol(line.substr(4));
    }
    return -1;
}

// A font file of 1 MiB of 'x' in a folder of fonts, as the pages map theirs.
std::filesystem::path fontFile(const std::filesystem::path& folder, std::size_t size) {
    std::filesystem::create_directories(folder / "fonts");
    const auto file = folder / "fonts" / "face.ttf";
    std::ofstream out(file, std::ios::binary);
    out << std::string(size, 'x');
    return file;
}

long touch(const char* at, std::size_t size) {
    long sum = 0;
    for (std::size_t offset = 0; offset < size; offset += 4096) sum += at[offset];
    return sum;
}

// Read-only file pages go, also those another process maps too (which the
// kernel's own page-out leaves resident); what the process wrote stays: a
// writable copy, and a copy made read-only after it was written (as a
// library's relocated data is), whose file holds other bytes.
TEST(PanelContentRetentionTests, PagingOutDropsReadOnlyFilePagesAndKeepsWhatWasWritten) {
    tessory::testing::TemporaryDirectory folder{"panel-page-out"};
    constexpr std::size_t size = 1 << 20;
    const auto file = fontFile(folder.path(), size);
    const int fd = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ::fsync(fd);
    auto* readOnly = static_cast<const char*>(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
    auto* shared = static_cast<const char*>(::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0));
    auto* written = static_cast<char*>(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
    auto* relocated = static_cast<char*>(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
    ASSERT_NE(readOnly, MAP_FAILED);
    ASSERT_NE(shared, MAP_FAILED);
    ASSERT_NE(written, MAP_FAILED);
    ASSERT_NE(relocated, MAP_FAILED);
    // Another process maps the same pages and keeps them while it waits.
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        auto* mapped = static_cast<const char*>(::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0));
        char byte = mapped != MAP_FAILED && touch(mapped, size) > 0 ? 'r' : 'f';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(done[0], &byte, 1);
        ::_exit(0);
    }
    ::close(fd);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'r');
    const long sum = touch(readOnly, size) + touch(shared, size);
    std::memset(written, 'y', size);
    std::memset(relocated, 'z', size);
    ASSERT_EQ(::mprotect(relocated, size, PROT_READ), 0);
    EXPECT_GE(residentKiB(readOnly), 1000) << sum;
    EXPECT_GE(residentKiB(shared), 1000);
    const long writtenBefore = residentKiB(written);
    const long relocatedBefore = residentKiB(relocated);

    EXPECT_GE(pageOutReadOnlyFileMappings(), 2u);
    EXPECT_EQ(residentKiB(readOnly), 0);
    EXPECT_EQ(residentKiB(shared), 0);
    EXPECT_EQ(residentKiB(written), writtenBefore);
    EXPECT_EQ(residentKiB(relocated), relocatedBefore);
    EXPECT_EQ(readOnly[size - 1], 'x'); // mapped back from the file
    EXPECT_EQ(shared[size - 1], 'x');
    EXPECT_EQ(written[size - 1], 'y');
    EXPECT_EQ(relocated[size - 1], 'z');
    (void)!::write(done[1], &byte, 1);
    int status = 0;
    ::waitpid(other, &status, 0);
    for (int end : {ready[0], ready[1], done[0], done[1]}) ::close(end);
    ::munmap(const_cast<char*>(readOnly), size);
    ::munmap(const_cast<char*>(shared), size);
    ::munmap(written, size);
    ::munmap(relocated, size);
}

// How many of the `pages` pages from `at` are mapped into the process, from
// its page map (bit 63: present).
std::size_t presentPages(const void* at, std::size_t pages) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    std::vector<std::uint64_t> entries(pages);
    const int pagemap = ::open("/proc/self/pagemap", O_RDONLY);
    const auto bytes = static_cast<ssize_t>(pages * sizeof(std::uint64_t));
    const bool read = pagemap >= 0 && ::pread(pagemap, entries.data(), static_cast<std::size_t>(bytes),
                                              static_cast<off_t>(reinterpret_cast<std::uintptr_t>(at) / page *
                                                                 sizeof(std::uint64_t))) == bytes;
    if (pagemap >= 0) ::close(pagemap);
    EXPECT_TRUE(read) << "the page map is readable";
    std::size_t present = 0;
    for (const auto entry : entries) present += (entry >> 63) & 1;
    return present;
}

// The loaded code's read-only data goes (the executable's own, here) and
// reads the same when touched again; the relocated read-only data and the
// written data beside it stay as they were written.
TEST(PanelContentRetentionTests, PagingOutLoadedCodeDropsReadOnlyDataAndKeepsWhatWasWritten) {
    constexpr std::size_t size = 2 << 20;
    const std::size_t pages = size / static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    static int written = 0;
    written = 41;
    const auto* volatile block = tessoryUntouchedBlock;
    const long sum = touch(reinterpret_cast<const char*>(block), size);
    ASSERT_EQ(presentPages(tessoryUntouchedBlock, pages), pages) << sum;

    EXPECT_GT(pageOutLoadedCode(), 10u);
    EXPECT_EQ(presentPages(tessoryUntouchedBlock, pages), 0u);
    EXPECT_EQ(block[0], 0x5a); // mapped back from the file
    EXPECT_EQ(block[size - 1], 0x5a);
    EXPECT_EQ(tessoryUntouchedBlockAddress, tessoryUntouchedBlock);
    EXPECT_EQ(written, 41);
}

// No range the loaded code's return lets go of lies in a mapping that can be
// written or that holds a page the process wrote (a private copy), in a
// process that has loaded Qt and its plugins.
TEST(PanelContentRetentionTests, LoadedCodeRangesHoldNothingThatWasWritten) {
    const auto ranges = loadedCodeRanges();
    ASSERT_GT(ranges.size(), 10u);
    const auto executable = std::filesystem::read_symlink("/proc/self/exe").string();
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::string perms;
    std::string path;
    bool executableCovered = false;
    const auto check = [&](long anonymous) {
        for (const auto& range : ranges) {
            if (range.start >= end || start >= range.end) continue;
            EXPECT_EQ(anonymous, 0) << path << " " << perms;
            EXPECT_NE(perms[1], 'w') << path;
            EXPECT_FALSE(path.empty() || path.front() != '/') << std::hex << range.start;
            executableCovered = executableCovered || path == executable;
        }
    };
    while (std::getline(smaps, line)) {
        const auto dash = line.find('-');
        const auto space = line.find(' ');
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line.front())) && dash < space &&
            space != std::string::npos) {
            std::istringstream fields(line);
            std::string range, offset, device;
            unsigned long long inode = 0;
            fields >> range >> perms >> offset >> device >> inode;
            std::getline(fields >> std::ws, path);
            start = std::stoull(range.substr(0, dash), nullptr, 16);
            end = std::stoull(range.substr(dash + 1), nullptr, 16);
        } else if (line.rfind("Anonymous:", 0) == 0) {
            check(std::stol(line.substr(10)));
        }
    }
    EXPECT_TRUE(executableCovered);
}

// The returns run on their own thread until stopped, and give the pages back
// once more as they stop.
TEST(PanelContentRetentionTests, LoadedCodeReturnsRunUntilStopped) {
    LoadedCodeReturns returns;
    EXPECT_FALSE(returns.running());
    returns.stop();
    EXPECT_EQ(returns.returns(), 0u) << "stopping returns that never ran gives nothing back";
    const auto* volatile block = tessoryUntouchedBlock;
    returns.start(1ms);
    EXPECT_TRUE(returns.running());
    returns.start(1ms);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (returns.returns() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_GE(returns.returns(), 2u);
    const long sum = touch(reinterpret_cast<const char*>(block), 1 << 20);
    const auto before = returns.returns();
    returns.stop();
    EXPECT_FALSE(returns.running());
    EXPECT_GT(returns.returns(), before) << "the last return comes as they stop";
    EXPECT_EQ(presentPages(tessoryUntouchedBlock, 16), 0u) << sum;
    const auto stopped = returns.returns();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(returns.returns(), stopped);
}

// When the loaded code's pages go back: away from the strip, while objects
// are made and for a short span after they last were; never at the strip,
// nor once the page rests.
TEST(PanelContentRetentionTests, LoadedCodeReturnsRunWhileAPageIsMadeAndShortlyAfter) {
    using std::chrono::nanoseconds;
    struct Case {
        bool away;
        bool making;
        nanoseconds sinceMade;
        bool run;
        const char* what;
    };
    const Case cases[] = {
        {true, true, nanoseconds(0), true, "objects are being made"},
        {true, true, nanoseconds(10s), true, "made long ago and again now"},
        {true, false, nanoseconds(0), true, "the making just ended"},
        {true, false, kPanelOpeningCodeReturnSpan, true, "the first drawings, to the span's end"},
        {true, false, kPanelOpeningCodeReturnSpan + nanoseconds(1), false, "the page rests"},
        {true, false, nanoseconds(10s), false, "an opening that made nothing"},
        {false, true, nanoseconds(0), false, "at the strip, even while making"},
        {false, false, nanoseconds(0), false, "at the strip, just after making"},
    };
    for (const auto& row : cases) EXPECT_EQ(loadedCodeReturnsRun(row.away, row.making, row.sinceMade), row.run) << row.what;
}

// Files other than code and fonts (a data file a worker maps and may unmap
// at any time) are left as they are.
TEST(PanelContentRetentionTests, PagingOutLeavesOtherFilesMapped) {
    tessory::testing::TemporaryDirectory folder{"panel-page-out-other"};
    constexpr std::size_t size = 1 << 20;
    const auto file = folder.path() / "records.json";
    std::ofstream(file, std::ios::binary) << std::string(size, 'x');
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto* mapped = static_cast<const char*>(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
    ::close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    const long sum = touch(mapped, size);
    const long before = residentKiB(mapped);
    EXPECT_GE(before, 1000) << sum;
    pageOutReadOnlyFileMappings();
    EXPECT_EQ(residentKiB(mapped), before);
    ::munmap(const_cast<char*>(mapped), size);
}

// A store's pictures measured one by one, and those only the store holds
// (no item shows them) let go while the others stay, until their items let
// go of them too.
TEST(PanelContentRetentionTests, KeptPicturesNoItemShowsGoAndTheShownStay) {
    KeptPictures<int> store(8);
    const auto paint = [](int side) {
        QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        return picture;
    };
    QImage shown = store.pictureFor(20, paint);
    (void)store.pictureFor(40, paint);
    (void)store.pictureFor(10, paint);
    const auto held = store.bytes();
    EXPECT_EQ(held.pictures, 3u);
    EXPECT_EQ(held.pictureBytes, (std::vector<std::size_t>{20u * 20 * 4, 40u * 40 * 4, 10u * 10 * 4}));
    EXPECT_EQ(held.bytes, 2100u * 4);
    EXPECT_EQ(held.unshownPictures, 2u);
    EXPECT_EQ(held.unshownBytes, 1700u * 4);

    const auto gone = store.letGoOfUnshown();
    EXPECT_EQ(gone.pictures, 2u);
    EXPECT_EQ(gone.bytes, 1700u * 4);
    EXPECT_EQ(store.bytes().pictures, 1u);
    const int painted = store.painted();
    EXPECT_EQ(store.pictureFor(20, paint).cacheKey(), shown.cacheKey());
    EXPECT_EQ(store.painted(), painted) << "the shown picture is kept, not painted again";

    shown = QImage();
    EXPECT_EQ(store.letGoOfUnshown().pictures, 1u) << "once its item let go of it, it goes too";
    EXPECT_EQ(store.bytes().pictures, 0u);

    KeptPictureBytes line{"plates", 2, 6144, {4096, 2048}, 1, 2048};
    EXPECT_EQ(describeKeptPictures({line}), "plates 2 (6 KiB: 4 + 2; 1 shown nowhere, 2 KiB), in all 6 KiB");
}

TEST(PanelContentRetentionTests, KeepsTheContentWhileAwayAndLetsItGoAfterTheClosing) {
    ASSERT_TRUE(testing::onPath("Xvfb"));
    tessory::testing::TemporaryDirectory folder{"panel-content-retention"};
    EXPECT_TRUE(testing::underXvfb(keepAndRelease, folder.path()));
}

TEST(PanelContentRetentionTests, GivesTheLoadedCodeBackWhileAPageIsMadeAndUntilItRests) {
    ASSERT_TRUE(testing::onPath("Xvfb"));
    tessory::testing::TemporaryDirectory folder{"panel-content-code-returns"};
    EXPECT_TRUE(testing::underXvfb(returnCodeWhileMade, folder.path()));
}

} // namespace
} // namespace tessory::app
