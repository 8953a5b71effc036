#pragma once
// Files of the journal directory as a handoff, a replacement or forgetting
// leave them, written straight to disk (owner-only) for the finalization,
// closure and forgetting tests and benchmarks: chains of launched handoffs
// (each with its target login, manifest and the journal it replaced), retained
// replacement journals and ownership records.

#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tessory::storage::testing {

struct HandoffChain {
    std::vector<DesktopReplacementOperation> operations; // oldest first
    std::string leaf; // "handoff-<ID>.history" of the newest
    std::vector<std::string> files; // every file written
};

struct HandoffChainOptions {
    std::size_t journals = 1;
    std::string owner = "tessory.mac.stable";
    // The bytes of the k-th target login (k from 0, oldest first).
    std::function<std::string(std::size_t)> target = [](std::size_t k) { return "target-" + std::to_string(k); };
    // An ordinary switch journal placed before the oldest handoff, whose
    // "previous.auth" dependency then carries this digest.
    std::optional<std::string> ordinaryPriorOriginal{};
};

// Writes a chain of launched handoffs into the journal directory of the Codex
// home `codex` and returns what it wrote.
HandoffChain writeHandoffChain(const std::filesystem::path& codex, const HandoffChainOptions& options);

DesktopReplacementOperation makeOperation(const std::string& account, const std::string& user = "user-AAAA");

// Writes a private file (0600) and returns its bytes' digest.
std::string writePrivate(const std::filesystem::path& path, const std::string& contents);
std::string digestOf(const std::string& contents);

} // namespace tessory::storage::testing
