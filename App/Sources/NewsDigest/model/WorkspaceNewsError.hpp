#pragma once
// The failures of the daily news digest: a closed set without payload. The
// controller turns each into a status; the texts the user reads belong to the
// views. The exception's message is the case's name and nothing else, so no
// key, URL or feed text can reach a log through it.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <stdexcept>

namespace tessory::app {

enum class WorkspaceNewsError { missingKey, invalidKey, storage, unavailable, noArticles, invalidResponse };

} // namespace tessory::app

template <>
struct tessory::platform::RawValueTable<tessory::app::WorkspaceNewsError> {
    static constexpr std::array<std::pair<app::WorkspaceNewsError, std::string_view>, 6> entries{{
        {app::WorkspaceNewsError::missingKey, "missingKey"},
        {app::WorkspaceNewsError::invalidKey, "invalidKey"},
        {app::WorkspaceNewsError::storage, "storage"},
        {app::WorkspaceNewsError::unavailable, "unavailable"},
        {app::WorkspaceNewsError::noArticles, "noArticles"},
        {app::WorkspaceNewsError::invalidResponse, "invalidResponse"},
    }};
};

namespace tessory::app {

class WorkspaceNewsFailure : public platform::CaseError<WorkspaceNewsError, std::runtime_error> {
public:
    explicit WorkspaceNewsFailure(Case error);
};

} // namespace tessory::app
