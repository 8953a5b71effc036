// Fuzzes the import of pasted credential JSON: it must never crash, and a
// batch it accepts must keep its promises: 1 to 32 rows numbered from 1, each
// holding exactly one of a candidate and a refusal text, candidates only of the
// chatGPT kind, and no two candidates sharing a refresh token.

#include "CodexAccounts/accounts/ZudoRerazImportDocument.hpp"
#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

namespace {

using namespace tessory::app;

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<ZudoRerazImportRow> rows;
    try {
        rows = ZudoRerazImportDocument::parse(text, tessory::platform::WallTime{});
    } catch (const ZudoRerazJSONImportError&) {
        return 0;
    }
    check(!rows.empty() && rows.size() <= ZudoRerazImportDocument::kMaximumItems);
    check(size <= ZudoRerazImportDocument::kMaximumBatchBytes);
    std::set<std::string> refreshTokens;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const auto& row = rows[index];
        check(row.ordinal == static_cast<std::int64_t>(index) + 1);
        check(row.candidate.has_value() != row.error.has_value());
        if (row.candidate) {
            check(row.kind == ZudoRerazCredentialKind::chatGPT);
            check(!row.candidate->accountID.empty() && !row.candidate->userID.empty());
            check(refreshTokens.insert(row.candidate->refreshToken).second);
        }
    }
    return 0;
}
