#pragma once
// Qt's own save dialog, for a desktop without a file-chooser portal: a window
// of the application that lists the folders of one place, takes a file name
// and answers once with the chosen file or a cancellation. The view draws;
// FileSaveRules decides what a name and a folder make.
//
// GUI thread only.

#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QQuickView;

namespace tessory::app {

struct FileSaveRules {
    // A folder with more entries lists none of them (a name can still be typed).
    static constexpr std::size_t kMaximumListed = 10'000;

    // The file a name saves to in `folder`, or the source text (Chinese) of
    // why it cannot: no name, a name that is a path or a folder's own
    // entries, or a name already taken (the export writes only new files).
    struct Choice {
        std::optional<std::filesystem::path> destination;
        std::string problem;
    };
    static Choice choose(const std::filesystem::path& folder, const std::string& name);
    // The folders shown in `folder`, by name and in byte order, without
    // hidden ones or links; empty when it cannot be listed.
    static std::vector<std::string> folders(const std::filesystem::path& folder);
    // Where the dialog opens: `preferred` when it is a folder, else the
    // nearest folder above it that exists, else "/".
    static std::filesystem::path startFolder(const std::filesystem::path& preferred);
};

class FileSaveWindow final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString folder READ folder NOTIFY changed)
    Q_PROPERTY(QStringList folders READ folders NOTIFY changed)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    using Answered = std::function<void(std::optional<std::filesystem::path>)>;

    struct Request {
        QString title;
        QString proposedName;
        std::filesystem::path folder;
        product::ProductLanguage language = product::ProductLanguage::english;
    };

    // Shows the window and returns it; it answers once and then deletes
    // itself. close() withdraws it, answering cancelled.
    static FileSaveWindow* open(const Request& request, Answered onAnswer);
    ~FileSaveWindow() override;

    QString folder() const;
    QStringList folders() const { return folders_; }
    QString fileName() const { return fileName_; }
    void setFileName(const QString& name);
    QString problem() const { return problem_; }
    QVariantMap texts() const { return texts_; }
    QQuickView* view() const { return view_.get(); }

    Q_INVOKABLE void enter(const QString& name);
    Q_INVOKABLE void up();
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();
    void close() { cancel(); }
    void raise();

signals:
    void changed();

private:
    FileSaveWindow(const Request& request, Answered onAnswer);
    void show(const QString& title);
    void list();
    void answer(std::optional<std::filesystem::path> destination);

    std::filesystem::path folder_;
    QStringList folders_;
    QString fileName_;
    QString problem_;
    QVariantMap texts_;
    product::ProductLanguage language_;
    Answered onAnswer_;
    std::unique_ptr<QQuickView> view_;
};

} // namespace tessory::app
