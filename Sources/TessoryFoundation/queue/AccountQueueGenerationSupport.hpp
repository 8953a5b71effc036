#pragma once
// Internal to the generation store's sources: how the platform's file helpers'
// refusals and failures become the store's error cases, and the flushes with
// their fault points. Not for other components.

#include "TessoryFoundation/queue/AccountQueueGenerationStore.hpp"
#include "TessoryFoundation/queue/AccountQueueGenerationStoreError.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsPersistenceError.hpp"

#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileRead.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::foundation {

// What a read saw, so that a later read can prove nothing changed: the
// directories a writer may change (the store directory, the layout directory
// and the last segment) and the tip document, each with its full identity.
struct AccountQueueGenerationStore::ReadWitness {
    struct Directory {
        std::vector<std::string> path; // components below the store directory
        platform::FileIdentity identity;
    };
    std::vector<Directory> directories;
    std::vector<std::string> tipDirectory;
    std::string tipName;
    platform::FileIdentity tipIdentity;
};

} // namespace tessory::foundation

namespace tessory::foundation::queue_generation::detail {

using StoreError = AccountQueueGenerationStoreError;
using StoreCase = AccountQueueGenerationStoreError::Case;

[[noreturn]] inline void fail(StoreCase errorCase) { throw StoreError(errorCase); }
[[noreturn]] inline void unsafe() { fail(StoreCase::unsafeStorage); }
[[noreturn]] inline void invalidGraph() { fail(StoreCase::invalidGraph); }
[[noreturn]] inline void changedExternally() {
    throw AccountQueueSettingsPersistenceError(AccountQueueSettingsPersistenceError::Case::changedExternally);
}

// The tip of the one chain that generation documents form, each keyed by its
// digest name and naming its parent through `parentOf`: every parent is a
// document or the boundary (the tip of the layout below, when there is one),
// exactly one document is no one's parent, and following parents from it
// visits every document once and ends at the boundary, or at a first document
// when there is none. Anything else: invalidGraph.
// Requires: at least one document.
template <class Documents, class ParentOf>
std::string chainTip(const Documents& documents, ParentOf parentOf,
                     const std::optional<std::string>& boundary = std::nullopt) {
    std::set<std::string> parents;
    for (const auto& [name, document] : documents) {
        const std::optional<std::string>& parent = parentOf(document);
        if (!parent) continue;
        if (!documents.contains(*parent) && (!boundary || *parent != *boundary)) invalidGraph();
        parents.insert(*parent);
    }
    std::optional<std::string> tip;
    for (const auto& [name, document] : documents) {
        if (parents.contains(name)) continue;
        if (tip) invalidGraph();
        tip = name;
    }
    if (!tip) invalidGraph();

    std::set<std::string> visited;
    std::string current = *tip;
    while (true) {
        if (boundary && current == *boundary) break;
        if (!visited.insert(current).second) invalidGraph();
        const auto found = documents.find(current);
        if (found == documents.end()) invalidGraph();
        const std::optional<std::string>& parent = parentOf(found->second);
        if (!parent) {
            if (boundary) invalidGraph();
            break;
        }
        current = *parent;
    }
    if (visited.size() != documents.size()) invalidGraph();
    return *tip;
}

// Runs a platform file step: a refused object becomes `onRefusal` (too many
// entries: capacity; a file that ended early: io), a failed system call `onFailure`.
template <class Body>
decltype(auto) mapped(Body&& body, StoreCase onRefusal = StoreCase::unsafeStorage,
                      StoreCase onFailure = StoreCase::io) {
    try {
        return std::forward<Body>(body)();
    } catch (const platform::FileCheckError& refusal) {
        if (refusal.errorCase() == platform::FileCheckError::Case::tooManyEntries) fail(StoreCase::capacity);
        if (refusal.errorCase() == platform::FileCheckError::Case::truncated) fail(StoreCase::io);
        fail(onRefusal);
    } catch (const platform::FileSystemError&) {
        fail(onFailure);
    }
}

// fsync with a fault point before it; io on failure.
void syncFile(int descriptor);
void syncDirectory(int descriptor);

// A regular file of the current user, no group or other bits, one link, of
// (allowEmpty ? 0 : 1) to `maximum` bytes.
platform::BoundedReadOptions privateFileReadOptions(std::size_t maximum, bool allowEmpty);

// The path split at "/" with empty pieces dropped: its last piece.
std::string lastComponent(std::string_view path);

} // namespace tessory::foundation::queue_generation::detail
