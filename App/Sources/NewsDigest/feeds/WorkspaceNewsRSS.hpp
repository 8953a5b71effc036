#pragma once
// The reading of one RSS document into articles.
//
// WorkspaceNewsRSS is the handler of one parse: items are the "item" elements
// at any depth; of an item's direct children "title", "description", "link"
// and "pubDate" are captured (names compared exactly, so "dc:date" or a
// differently cased name never counts). Text of elements nested in a captured
// one is captured too; a field takes text while it holds fewer than 10,000
// characters (the last piece it takes is taken whole). At
// most 32 items are accepted, in document order; an item without a usable
// title, link (https, on the feed host exactly, no user, password or port) or
// date ("EEE, dd MMM yyyy HH:mm:ss Z", en_US_POSIX) is dropped silently.
//
// readFeedDocument gives the articles only when the whole document is
// well-formed; a document that breaks anywhere gives nothing (XmlReadError).
// One handler per parse, confined to the thread that runs it.

#include "NewsDigest/model/WorkspaceNewsEdition.hpp"
#include "TessoryPlatform/xml/XmlEventReader.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

class WorkspaceNewsRSS final : public platform::XmlEventHandler {
public:
    static constexpr std::size_t kCapturedCharacters = 10'000;
    static constexpr std::size_t kAcceptedItems = 32;
    static constexpr std::size_t kTitleCharacters = 200;
    static constexpr std::size_t kDescriptionCharacters = 700;

    // `feedHost`: the only host an article link may name.
    WorkspaceNewsRSS(WorkspaceNewsPreferences::Source source, std::string feedHost);

    void startElement(std::string_view name) override;
    void endElement(std::string_view name) override;
    void text(std::string_view piece, bool inCdata) override;

    // The items accepted so far; complete only after a successful parse.
    const std::vector<WorkspaceNewsArticle>& articles() const noexcept { return articles_; }

private:
    struct Captured {
        std::string text;
        std::size_t characters = 0;
    };

    void append(Captured& field, std::string_view piece);
    void finishItem();

    WorkspaceNewsPreferences::Source source_;
    std::string feedHost_;
    std::map<std::string, Captured, std::less<>> fields_;
    std::optional<std::string> activeField_;
    std::size_t itemDepth_ = 0;
    std::vector<WorkspaceNewsArticle> articles_;
};

// Parses a whole feed document. Throws platform::XmlReadError.
std::vector<WorkspaceNewsArticle> readFeedDocument(platform::ByteView document,
                                                   WorkspaceNewsPreferences::Source source,
                                                   std::string_view feedHost);

// Markup ("<...>") replaced by a space, runs of white space and line breaks
// collapsed to single spaces, both ends trimmed. Invalid UTF-8 is read with
// replacement characters. Linear in the text's length.
std::string cleanedFeedText(std::string_view text);

// The link an article keeps, or nothing when the item must be dropped: the
// text trimmed, parsed strictly, https on `feedHost` exactly without user,
// password or port; the fragment removed and every query item whose name
// begins with "utm_" in any case removed (a query left empty stays as "?").
std::optional<std::string> cleanedArticleLink(std::string_view text, std::string_view feedHost);

// The RSS date form; nothing for any other.
std::optional<platform::SwiftDate> feedDate(std::string_view text);

} // namespace tessory::app
