#pragma once
// The account model's rule for a public identifier: 1 to 128 UTF-8 bytes,
// every scalar a letter, mark or number (general categories L, M, N), "-" or
// "_"; nothing trimmed, letter case kept. Here because sharing grants check
// their parties' identifiers with it below the model. Pure; never throws.

#include <string_view>

namespace tessory::useraccounts {

bool isAccountIdentifier(std::string_view text) noexcept;

} // namespace tessory::useraccounts
