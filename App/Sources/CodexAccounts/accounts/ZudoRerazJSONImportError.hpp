#pragma once
// The errors of importing pasted credential JSON, each with the Chinese text
// the user is shown in both languages (the product's English table has no
// entry for them). A case carries no payload, so no text holds pasted data.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace tessory::app {

enum class ZudoRerazJSONImportErrorCase {
    tooLarge,
    invalidJSON,
    duplicateKey,
    tooDeep,
    wrongType,
    tooMany,
    unsupported,
    missingTokens,
    invalidIdentity,
    identityUnavailable,
    duplicate,
    differentSession,
    pendingImport,
    unknownImport,
    unrecoverableImport,
    importStorageFull,
};

} // namespace tessory::app

template <>
struct tessory::platform::RawValueTable<tessory::app::ZudoRerazJSONImportErrorCase> {
    using Case = tessory::app::ZudoRerazJSONImportErrorCase;
    static constexpr std::array<std::pair<Case, std::string_view>, 16> entries{{
        {Case::tooLarge, "tooLarge"},
        {Case::invalidJSON, "invalidJSON"},
        {Case::duplicateKey, "duplicateKey"},
        {Case::tooDeep, "tooDeep"},
        {Case::wrongType, "wrongType"},
        {Case::tooMany, "tooMany"},
        {Case::unsupported, "unsupported"},
        {Case::missingTokens, "missingTokens"},
        {Case::invalidIdentity, "invalidIdentity"},
        {Case::identityUnavailable, "identityUnavailable"},
        {Case::duplicate, "duplicate"},
        {Case::differentSession, "differentSession"},
        {Case::pendingImport, "pendingImport"},
        {Case::unknownImport, "unknownImport"},
        {Case::unrecoverableImport, "unrecoverableImport"},
        {Case::importStorageFull, "importStorageFull"},
    }};
};

namespace tessory::app {

class ZudoRerazJSONImportError : public platform::CaseError<ZudoRerazJSONImportErrorCase> {
public:
    using Case = ZudoRerazJSONImportErrorCase;
    using CaseError::CaseError;

    std::string_view message() const noexcept;
    const char* what() const noexcept override { return message().data(); }
};

} // namespace tessory::app
