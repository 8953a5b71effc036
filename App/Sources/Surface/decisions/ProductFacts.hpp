#pragma once
// The product's summary in the panel: the row of product facts (update
// progress, the current account's facts and, where no desktop application is
// installed, the command-line host, the file shelf, the clipboard) with
// their localised values and widths, the one status line of the workspace
// home, and the hint about what the compact facts show.
//
// Pure; any thread. Text widths come from the caller (the 11-point system
// font, medium or semibold); the caller may cache them between builds.

#include "TessoryAppBoundary/accounts/CodexCLIAccountMetadata.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

enum class ProductUpdateCompactCue { available, downloading, validating, waiting, installing };

struct ProductFactInput {
    std::optional<ProductUpdateCompactCue> cue;
    bool pluginEnabled = false;
    // The current account's facts, in order.
    std::vector<boundary::CodexFactPair> accountFacts;
    // The account's name was typed by the user: never looked up.
    bool userProvidedAccountName = false;
    // Switches hand the login over to the Codex command line alone: a host
    // fact follows the account's.
    bool commandLineHost = false;
    std::size_t shelfCount = 0;
    std::optional<std::int64_t> clipboardCount;
    // Resolved: english or simplifiedChinese.
    product::ProductLanguage language = product::ProductLanguage::simplifiedChinese;

    friend bool operator==(const ProductFactInput&, const ProductFactInput&) = default;
};

struct ProductFactRow {
    boundary::CodexFactPair fact;
    std::string localizedValue;
    double width = 0;

    friend bool operator==(const ProductFactRow&, const ProductFactRow&) = default;
};

struct ProductFactRows {
    std::vector<ProductFactRow> rows;
    double spacing = 44;
    double cueWidth = 0;
    double ordinaryWidth = 0;
    double summaryWidth = 44;

    friend bool operator==(const ProductFactRows&, const ProductFactRows&) = default;
};

// What the home's status line reads.
struct HomeStatusFacts {
    enum class UpdatePhase { idle, available, downloading, validating, waiting, installing, other };
    enum class AccountPhase { idle, authorizing, importing, refreshing, switching };
    enum class SavedListState { unavailable, loading, loaded };

    UpdatePhase updatePhase = UpdatePhase::idle;
    std::int64_t expectedBytes = 0;
    std::int64_t receivedBytes = 0;
    std::optional<std::string> candidateVersion;
    AccountPhase accountPhase = AccountPhase::idle;
    std::optional<std::string> accountNotice;
    std::optional<std::string> productNotice;
    // The last failed read of the selected account, when it names one.
    std::optional<std::string> selectedAccountError;
    std::optional<std::string> savedListPlaceholder;
    SavedListState savedListState = SavedListState::unavailable;
    std::int64_t pendingImportCount = 0;
    product::ProductLanguage language = product::ProductLanguage::simplifiedChinese;
};

// What the facts row and the home's status line read of the update's latest
// snapshot.
struct ProductUpdateFacts {
    std::optional<ProductUpdateCompactCue> cue;
    HomeStatusFacts::UpdatePhase phase = HomeStatusFacts::UpdatePhase::idle;
    std::int64_t expectedBytes = 0;
    std::int64_t receivedBytes = 0;
    std::optional<std::string> candidateVersion;
    bool canInstall = false;
    // The rail shows the update's button or its status.
    bool railItem = false;

    friend bool operator==(const ProductUpdateFacts&, const ProductUpdateFacts&) = default;
};

class ProductFacts {
public:
    ProductFacts() = delete;

    static constexpr double kMaximumRowWidth = 280;

    using TextWidth = std::function<double(const std::string& text, bool semibold)>;

    static ProductFactRows rows(const ProductFactInput& input, const TextWidth& width);
    static std::optional<std::string> homeStatus(const HomeStatusFacts& facts);
    static std::string loginObservationHint(bool accountMatched, bool desktopHostRunning);
    // A text of the notch strip in the user's language: a text that comes
    // with an identity (a name the user gave) is never looked up; a pending
    // refresh mark at the end survives the lookup of the rest.
    static std::string localizeNotchText(const std::string& text, const std::optional<std::string>& identity,
                                         product::ProductLanguage language);
};

} // namespace tessory::app
