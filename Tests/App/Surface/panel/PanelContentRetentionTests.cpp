// The control centre's content outlives the panel's closing for a while and
// is then let go: made at once when the surface heads away from the strip,
// kept while it is away and through a short return, released (and the
// memory given back) once it has rested at the strip, and made again when
// it leaves the strip next; the pictures kept for it are let go with it, and
// painted anew when next asked for. The GUI runs in a child process with its
// own X server. Giving memory back drops the resident pages of read-only file
// mappings and never touches what the process wrote.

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
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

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

int keepAndRelease(const std::filesystem::path& folder) {
    const auto source = folder / "Shell.qml";
    std::ofstream(source) << kViews;
    int argc = 1;
    char name[] = "retention";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    SurfaceShellShapeItem::registerType();
    QQuickView view;
    view.setSource(QUrl::fromLocalFile(QString::fromStdString(source.string())));
    for (const auto& error : view.errors()) expect(false, "QML: " + error.toString().toStdString());
    auto* root = view.rootObject();
    auto* content = testing::findItem(root, QStringLiteral("content"));
    auto* retention = PanelContentRetentionQml::instance(*view.engine());
    expect(content != nullptr && retention != nullptr, "the views and the rule are there");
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

} // namespace
} // namespace tessory::app
