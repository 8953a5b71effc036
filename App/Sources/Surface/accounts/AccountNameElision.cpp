#include "Surface/accounts/AccountNameElision.hpp"

#include <algorithm>
#include <map>

namespace tessory::app {

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// The longest middle elision that fits: as many characters as fit, the
// start taking the odd one.
QString middleElided(const QString& name, const std::function<bool(const QString&)>& fits) {
    if (fits(name)) return name;
    for (qsizetype kept = name.size() - 1; kept > 0; --kept) {
        const qsizetype head = (kept + 1) / 2;
        const auto shown = name.left(head) + kEllipsis + name.right(kept - head);
        if (fits(shown)) return shown;
    }
    return kEllipsis;
}

// From `from` on, cut at its end when it does not fit.
QString shownFrom(const QString& name, qsizetype from, const std::function<bool(const QString&)>& fits) {
    const auto rest = name.mid(from);
    const auto lead = from > 0 ? kEllipsis : QString();
    if (fits(lead + rest)) return lead + rest;
    for (qsizetype kept = rest.size() - 1; kept > 0; --kept) {
        const auto shown = lead + rest.left(kept) + kEllipsis;
        if (fits(shown)) return shown;
    }
    return kEllipsis;
}

qsizetype commonPrefix(const QString& a, const QString& b) {
    const auto length = std::min(a.size(), b.size());
    qsizetype at = 0;
    while (at < length && a[at] == b[at]) ++at;
    return at;
}

} // namespace

QStringList distinctShownNames(const QStringList& names, const std::function<bool(const QString&)>& fits) {
    QStringList shown;
    shown.reserve(names.size());
    for (const auto& name : names) shown.push_back(middleElided(name, fits));
    // The names that still read alike, by what they show.
    std::map<QString, std::vector<qsizetype>> alike;
    for (qsizetype i = 0; i < shown.size(); ++i) alike[shown[i]].push_back(i);
    for (const auto& [text, group] : alike) {
        if (group.size() < 2) continue;
        for (const auto i : group) {
            // Where this name first differs from the others it reads like,
            // with a character before it for context.
            qsizetype differs = 0;
            bool distinct = false;
            for (const auto j : group) {
                if (names[j] == names[i]) continue;
                distinct = true;
                differs = std::max(differs, commonPrefix(names[i], names[j]));
            }
            if (!distinct) continue;
            shown[i] = shownFrom(names[i], std::max<qsizetype>(differs - 1, 0), fits);
        }
    }
    return shown;
}

// With two accounts named alike the user could not tell which Remove removes
// which, and could remove the wrong sign-in: each alike name shows its e-mail.
QStringList tellApartLines(const QStringList& labels, const QStringList& emails) {
    QStringList lines;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const bool alike = std::any_of(labels.begin(), labels.end(), [&, index = qsizetype(0)](const QString& label) mutable {
            return index++ != i && label == labels[i];
        });
        lines.push_back(alike && i < emails.size() ? emails[i] : QString());
    }
    return lines;
}

} // namespace tessory::app
