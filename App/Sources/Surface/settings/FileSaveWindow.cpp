/*
 * Runs a save dialog as a Qt Quick window. The rules turn a folder and a typed name into a
 * destination or a problem text, while the window holds the current folder, its listing and the
 * name for the view to bind to. Moving to another folder clears the problem and lists again, so
 * one changed signal covers it all. A valid save, a cancellation and a hidden window all end in
 * answer(), which gives up the callback once and schedules the window's deletion.
 */
#include "Surface/settings/FileSaveWindow.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <QQmlContext>
#include <QQuickView>
#include <QUrl>

#include "TessoryPlatform/files/PathResolution.hpp"
#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"
#include "TessoryPlatform/files/PosixDirectoryWalk.hpp"

#include <algorithm>
#include <cerrno>

namespace tessory::app {

using product::ProductStrings;

FileSaveRules::Choice FileSaveRules::choose(const std::filesystem::path& folder, const std::string& name) {
    // Nothing is trimmed: a name made up wholly of spaces is refused, but " a.zip" passes with its
    // leading space.
    if (name.empty() || std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; })) {
        return {std::nullopt, std::string(ProductStrings::source("请输入文件名。"))};
    }
    // A slash would let the name leave the folder: appending "/tmp/x" to a path replaces it
    // altogether. A NUL would cut the name short once it is passed on as a C string.
    if (name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
        return {std::nullopt, std::string(ProductStrings::source("文件名不能包含“/”，也不能是“.”或“..”。"))};
    }
    auto destination = folder / name;
    // Anything at the name, a dangling link included, is taken.
    if (platform::nodePresenceError(destination) != ENOENT) {
        // ENOENT alone counts as free; any other result of the check is answered with this same
        // text.
        return {std::nullopt, std::string(ProductStrings::source("此位置已有同名项目，请换一个文件名。"))};
    }
    return {std::move(destination), {}};
}

std::vector<std::string> FileSaveRules::folders(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    try {
        // Walked from "/" with the folder's links resolved, so no link inside
        // it is followed while listing.
        const auto resolved = platform::resolvedPath(folder);
        if (!resolved) return names;
        platform::DirectoryWalkOptions options;
        // The folder at the end of the walk may have any owner and any permission bits, since
        // people also save in shared folders.
        options.leafOwner = platform::OwnerRule::anyone;
        options.leafForbiddenPermissions = 0;
        auto chain = platform::openDirectoryChain(resolved->string(), options);
        if (!chain) return names;
        const auto directory = std::move(*chain).takeDescriptor();
        for (auto& name : platform::listDirectoryNames(directory.get(), kMaximumListed)) {
            if (name.empty() || name.front() == '.') continue;
            const auto entry = platform::identityOfEntry(directory.get(), name);
            // The type is looked up through the descriptor that gave the names, before the name is
            // moved away. An entry without an identity is skipped.
            if (entry && entry->isDirectory()) names.push_back(std::move(name));
        }
    } catch (const std::exception&) {
        names.clear(); // unreadable: nothing to list, a name can still be typed
    }
    return names;
}

// Climbs one parent at a time: with /home/a present but /home/a/x/y missing, the answer is
// /home/a. A relative path runs out into an empty one and gives "/".
std::filesystem::path FileSaveRules::startFolder(const std::filesystem::path& preferred) {
    for (auto place = preferred; !place.empty(); place = place.parent_path()) {
        if (platform::isDirectoryPath(place)) return place;
        // The parent of "/" is "/" itself, so without this the loop could run forever.
        if (place == place.parent_path()) break;
    }
    return "/";
}

// The window has no Qt parent and deletes itself after answering, so the caller must neither
// delete it nor use the pointer after that.
FileSaveWindow* FileSaveWindow::open(const Request& request, Answered onAnswer) {
    auto* window = new FileSaveWindow(request, std::move(onAnswer));
    window->show(request.title);
    return window;
}

FileSaveWindow::FileSaveWindow(const Request& request, Answered onAnswer)
    : folder_(FileSaveRules::startFolder(request.folder)), fileName_(request.proposedName), language_(request.language),
      onAnswer_(std::move(onAnswer)) {
    const auto text = [this](std::string_view chinese) {
        return QString::fromStdString(ProductStrings::text(chinese, language_).str());
    };
    // Filled once, as the property is CONSTANT; language_ must be set before the lambda runs.
    texts_ = QVariantMap{{"title", request.title},
                         {"name", text("文件名")},
                         {"place", text("位置")},
                         {"up", text("上一级文件夹")},
                         {"save", text("保存")},
                         {"cancel", text("取消")},
                         {"empty", text("此处没有文件夹。")}};
    list();
}

FileSaveWindow::~FileSaveWindow() = default;

QString FileSaveWindow::folder() const { return QString::fromStdString(folder_.string()); }

void FileSaveWindow::setFileName(const QString& name) {
    // Stops the view's write-back of an unchanged name from emitting again and wiping the problem
    // text.
    if (name == fileName_) return;
    fileName_ = name;
    problem_.clear();
    emit changed();
}

void FileSaveWindow::show(const QString& title) {
    view_ = std::make_unique<QQuickView>();
    view_->setObjectName(QStringLiteral("tessory.save-dialog"));
    view_->setTitle(title);
    view_->setFlags(Qt::Dialog);
    view_->setColor(QColor(0x2c, 0x2c, 0x2e));
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    // Must come before setSource(), which loads the QML that looks this name up.
    view_->rootContext()->setContextProperty(QStringLiteral("saveDialog"), this);
    view_->setSource(QUrl(QStringLiteral("qrc:/tessory/Views/settings/FileSaveDialog.qml")));
    view_->resize(520, 400);
    // The window manager's close button is a cancellation.
    connect(view_.get(), &QQuickView::visibleChanged, this, [this](bool visible) {
        // The hide() in answer() also lands here; onAnswer_ is empty by then, so this second
        // cancel does nothing.
        if (!visible) cancel();
    });
    view_->show();
    view_->requestActivate();
}

void FileSaveWindow::raise() {
    if (!view_) return;
    view_->raise();
    view_->requestActivate();
}

void FileSaveWindow::list() {
    folders_.clear();
    for (const auto& name : FileSaveRules::folders(folder_)) folders_ << QString::fromStdString(name);
    emit changed();
}

void FileSaveWindow::enter(const QString& name) {
    const auto next = folder_ / name.toStdString();
    if (name.contains(QLatin1Char('/')) || name == QStringLiteral("..") || !platform::isDirectoryPath(next)) return;
    folder_ = next;
    problem_.clear();
    list();
}

void FileSaveWindow::up() {
    if (folder_ == folder_.parent_path()) return;
    folder_ = folder_.parent_path();
    problem_.clear();
    list();
}

void FileSaveWindow::save() {
    // A refused name leaves the window open with the reason shown, and the callback stays unused
    // for the next try.
    auto choice = FileSaveRules::choose(folder_, fileName_.toStdString());
    if (!choice.destination) {
        problem_ = QString::fromStdString(ProductStrings::text(choice.problem, language_).str());
        emit changed();
        return;
    }
    answer(std::move(choice.destination));
}

void FileSaveWindow::cancel() { answer(std::nullopt); }

void FileSaveWindow::answer(std::optional<std::filesystem::path> destination) {
    if (!onAnswer_) return;
    auto reply = std::move(onAnswer_);
    // Cleared before hide(), which re-enters through cancel(). The explicit null is needed because
    // a moved-from std::function is not guaranteed to be empty.
    onAnswer_ = nullptr;
    if (view_) view_->hide();
    // Deletion waits for the event loop, since the call may have come from this window's own QML.
    // The reply runs last, from a local, and touches no member.
    deleteLater();
    reply(std::move(destination));
}

} // namespace tessory::app
