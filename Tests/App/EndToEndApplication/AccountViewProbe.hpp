#pragma once
// Says in the log what the account views show, so an end-to-end test can find
// a control on the screen and check a card's texts without reading pixels.
//
// Every 100 ms it walks the items of the application's Quick windows whose
// objectName begins "tessory.account." (or names the settings, the
// workspace's cards, their collapse buttons and the ChatGPT card's
// controls, the way to the accounts; the clipboard page, its rows and the
// home tile, the page frame, and the quick note) and logs one line for each that
// appeared, moved, changed its text or its visibility, and one when it went:
//   tessory-e2e: view <name> <visible 0|1> <enabled 0|1> <x> <y> <text>
//   tessory-e2e: card <seat> <visible 0|1> <enabled 0|1> <x> <y>
//                plan=..|quota=..|resets=..|reset=..|name=..|lamp=..|current=0|1
//   tessory-e2e: gone <name>
//   tessory-e2e: tick [moving]           (the end of each pass; "moving"
//                                         while a card glides to its place
//                                         or the panel's outline is on its
//                                         way, its window still to fit it)
//   tessory-e2e: input <n>               (a button or key let go over one of
//                                         the application's windows, the nth;
//                                         what it sets off is logged after it)
// x and y are the item's centre on the screen. Items with the same name are
// told apart by "#<n>" in walking order. The text of editable items (the
// credential editor) is never logged.
//
// GUI thread only; made after the application object, owned by it.

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <map>
#include <string>

class QQuickItem;

namespace tessory::app::endtoend {

class AccountViewProbe final : public QObject {
    Q_OBJECT

public:
    explicit AccountViewProbe(QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sample();
    void visit(QQuickItem* item, std::map<std::string, std::string>& lines, std::map<std::string, int>& seen,
               bool& moving);

    QTimer timer_;
    std::map<std::string, std::string> logged_;
    std::uint64_t inputs_ = 0;
};

} // namespace tessory::app::endtoend
