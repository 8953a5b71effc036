#pragma once
// Why an update's installation waits, with the clause the status line shows
// after "等待更新：". Pure values; any thread.

#include <cstdint>
#include <string>

namespace tessory::updates {

struct UpdateInstallationWaitReason {
    enum class Case : std::uint8_t {
        account, // carries the account controller's own words
        fileOperation,
        fileSessionUnavailable,
        picker,
        collaboration,
        integration,
        clipboard,
        clipboardSessionUnavailable,
        accountRecovery,
        unknown,
    };
    Case reasonCase = Case::unknown;
    std::string accountText; // for `account` only

    static UpdateInstallationWaitReason account(std::string text) { return {Case::account, std::move(text)}; }
    static UpdateInstallationWaitReason of(Case reasonCase) { return {reasonCase, {}}; }

    std::string explanation() const;

    friend bool operator==(const UpdateInstallationWaitReason& left, const UpdateInstallationWaitReason& right) {
        return left.reasonCase == right.reasonCase &&
               (left.reasonCase != Case::account || left.accountText == right.accountText);
    }
};

} // namespace tessory::updates
