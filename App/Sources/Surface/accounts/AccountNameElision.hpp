#pragma once
// The names the account tiles show, each within its caption's width, so
// that two accounts never read the same: a name that fits shows whole; a
// longer one loses its middle ("Flow…nt 1"), keeping its start and its end
// where names made alike tend to differ; names that still read the same
// show the part from where they first differ ("…ount 12@example.com" cut at
// its end). Two names that are the same whole text show the same.
//
// `fits` says whether a text fits the caption (the view's font at its
// width). Pure; any thread.

#include <QString>
#include <QStringList>

#include <functional>

namespace tessory::app {

QStringList distinctShownNames(const QStringList& names, const std::function<bool(const QString&)>& fits);

// What tells an account apart where its label (a tile's shown name, a row's
// name) reads the same as another's: its e-mail, for each account whose
// label another account shares; an empty text for the others and for an
// account without an e-mail. `emails` runs beside `labels` (an empty text
// where none is known). Pure; any thread.
QStringList tellApartLines(const QStringList& labels, const QStringList& emails);

} // namespace tessory::app
