#pragma once
// The state of the list of saved accounts (loading, unavailable, or loaded with
// the accounts' facts in display order) and the texts shown for each state.
// Texts are the product's Chinese source texts. An immutable value; any thread.

#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::boundary {

class CodexSavedAccountList {
public:
    enum class Kind { loaded, unavailable, loading };

    static CodexSavedAccountList loaded(std::vector<CodexAccountFacts> accounts) {
        return CodexSavedAccountList(Kind::loaded, std::move(accounts));
    }
    static CodexSavedAccountList unavailable() { return CodexSavedAccountList(Kind::unavailable, {}); }
    static CodexSavedAccountList loading() { return CodexSavedAccountList(Kind::loading, {}); }

    Kind kind() const noexcept { return kind_; }
    bool isLoaded() const noexcept { return kind_ == Kind::loaded; }
    // The loaded facts; empty for the other states.
    const std::vector<CodexAccountFacts>& accounts() const noexcept { return accounts_; }
    std::string summary() const;
    std::optional<std::string> placeholder() const;
    std::string placeholderDetail() const;

    friend bool operator==(const CodexSavedAccountList&, const CodexSavedAccountList&) = default;

private:
    CodexSavedAccountList(Kind kind, std::vector<CodexAccountFacts> accounts)
        : kind_(kind), accounts_(std::move(accounts)) {}

    Kind kind_;
    std::vector<CodexAccountFacts> accounts_;
};

} // namespace tessory::boundary
