#pragma once
// The switcher's journal namespace in the Codex home: `legacy` keeps its
// journals in ".tessory-switch", `dev2Local` (the development channel's local
// switching, always under a local host session) in ".tessory-dev2-local-switch".

#include <string_view>

namespace tessory::storage {

enum class DesktopAccountJournalNamespace { legacy, dev2Local };

constexpr std::string_view journalDirectoryName(DesktopAccountJournalNamespace journalNamespace) noexcept {
    return journalNamespace == DesktopAccountJournalNamespace::legacy ? ".tessory-switch"
                                                                      : ".tessory-dev2-local-switch";
}

} // namespace tessory::storage
