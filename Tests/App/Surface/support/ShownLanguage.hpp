#pragma once
// Whether a text on screen reads in the language the panel is set to: in
// English no Chinese character, in Chinese no English word, except the few
// texts each language keeps in the other's script and the texts shown as
// they were stored (a saved name, a copied text, a path), which are the
// same in both languages.

#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <QString>
#include <QStringList>

#include <vector>

class QQuickItem;

namespace tessory::app::testing {

// What in `text` a reader of `language` would not read as theirs, with the
// text around it; empty when the text reads whole. `stored` lists the texts
// the screen shows as stored.
QString foreignIn(const QString& text, product::ProductLanguage language, const QStringList& stored = {});

// The English words and names a Chinese text may hold, each with why.
struct KeptWord {
    const char* word;
    const char* reason;
};
const std::vector<KeptWord>& englishWordsKeptInChinese();
// The units a Chinese text may hold right after a figure ("3H", "1800 pt").
const std::vector<KeptWord>& unitsKeptInChinese();

// A text of the screen that does not read in the panel's language: the item
// (its identifier, or its type under the nearest named ancestor) and what of
// it is foreign.
struct ShownLanguageFinding {
    QString item;
    QString problem;
};

// Every drawn text and placeholder under `root`, every tip held for the
// pointer, and every accessible name, description and value an assistive
// technology reads (through the item's accessibility interface), in
// `language`: a finding for each a reader of that language would not read as
// theirs. What a person types into a field is theirs; its placeholder is the
// panel's. The applications the dock's picker lists are named as their
// desktop entries name them.
std::vector<ShownLanguageFinding> shownLanguageFindings(QQuickItem* root, product::ProductLanguage language,
                                                        const QStringList& stored);

} // namespace tessory::app::testing
