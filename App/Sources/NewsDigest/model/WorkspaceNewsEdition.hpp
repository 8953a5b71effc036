#pragma once
// One news article and one daily edition: plain values, compared member by
// member. An edition is stored whole as JSON under kStorageKey after each
// successful refresh; dates are seconds since 2001-01-01 as doubles, kept as
// read so that a stored edition reads back equal to the one written.

#include "NewsDigest/model/WorkspaceNewsPreferences.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

struct WorkspaceNewsArticle {
    std::string title;
    WorkspaceNewsPreferences::Source publisher = WorkspaceNewsPreferences::Source::nasa;
    platform::SwiftDate publishedAt;
    // The cleaned absolute link; also the article's identifier.
    std::string url;
    // The cleaned feed description before summarising; the model's sentence in an edition.
    std::string summary;

    const std::string& id() const noexcept { return url; }

    friend bool operator==(const WorkspaceNewsArticle&, const WorkspaceNewsArticle&) = default;
};

struct WorkspaceNewsEdition {
    static constexpr std::string_view kStorageKey = "workspace.daily-news.edition.v1";

    platform::SwiftDate generatedAt;
    std::vector<WorkspaceNewsArticle> articles;

    platform::Bytes encoded() const;
    // Nothing for bytes that do not decode whole (an unknown publisher included).
    static std::optional<WorkspaceNewsEdition> decoded(platform::ByteView bytes);

    friend bool operator==(const WorkspaceNewsEdition&, const WorkspaceNewsEdition&) = default;
};

} // namespace tessory::app
