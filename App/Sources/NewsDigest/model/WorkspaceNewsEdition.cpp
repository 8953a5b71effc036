/*
 * Turns an edition into JSON bytes and back. Both directions must agree on the same key names and
 * on dates as plain numbers of seconds, so a field added to one has to be added to the other.
 * Decoding is all or nothing: either every article is read or the caller gets no edition.
 */
#include "NewsDigest/model/WorkspaceNewsEdition.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

namespace tessory::app {

platform::Bytes WorkspaceNewsEdition::encoded() const {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& article : articles) {
        // The publisher is written in its raw text form, which decoded maps back with fromRaw.
        list.push_back({
            {"title", article.title},
            {"publisher", std::string(platform::toRaw(article.publisher))},
            {"publishedAt", article.publishedAt.secondsSinceReferenceDate},
            {"url", article.url},
            {"summary", article.summary},
        });
    }
    const nlohmann::json document{{"generatedAt", generatedAt.secondsSinceReferenceDate}, {"articles", list}};
    return platform::canonicalJsonBytes(document);
}

std::optional<WorkspaceNewsEdition> WorkspaceNewsEdition::decoded(platform::ByteView bytes) {
    // The readers report malformed JSON, a missing key or a wrong type by throwing; the catch
    // below turns each of these into an empty result.
    try {
        // Four articles of a few hundred characters each; anything far larger is not ours.
        const auto document = platform::parseStrictJson(platform::asText(bytes));
        platform::JsonValueReader root(document);
        auto object = root.object();
        WorkspaceNewsEdition edition;
        edition.generatedAt = object.required("generatedAt").readSwiftDate();
        const auto list = object.required("articles").array();
        // Keeps the stored order of the articles; an empty list gives an edition without articles,
        // not a failure.
        for (std::size_t index = 0; index < list.size(); ++index) {
            auto entry = list[index].object();
            WorkspaceNewsArticle article;
            article.title = entry.required("title").readString();
            const auto publisher = platform::fromRaw<WorkspaceNewsPreferences::Source>(
                entry.required("publisher").stringRef());
            // An unknown name comes back as an empty value and not as an exception, so it needs
            // its own exit. With three good articles and one unknown publisher, the whole edition
            // is refused.
            if (!publisher) return std::nullopt;
            article.publisher = *publisher;
            article.publishedAt = entry.required("publishedAt").readSwiftDate();
            article.url = entry.required("url").readString();
            article.summary = entry.required("summary").readString();
            edition.articles.push_back(std::move(article));
        }
        return edition;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace tessory::app
