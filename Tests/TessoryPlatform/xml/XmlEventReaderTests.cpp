// The XML reader refuses what could make a feed expand, fetch or lie: entity
// declarations (the billion-laughs bomb among them), external entities and
// malformed text, and reports names as written, with prefixes.

#include "TessoryPlatform/xml/XmlEventReader.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessory::platform {
namespace {

// Writes the calls down as one list of strings so that a test can compare their order: "<" opens
// an element, "/" closes it, "T:" is text and "C:" is CDATA.
class Recorder final : public XmlEventHandler {
public:
    void startElement(std::string_view name) override { events.push_back("<" + std::string(name)); }
    void endElement(std::string_view name) override { events.push_back("/" + std::string(name)); }
    void text(std::string_view piece, bool inCdata) override {
        // A parser may hand over one run of text in several pieces, so a piece of the same kind is
        // joined to the last entry: "a ", "&" and " b" end as "T:a & b". A change between text and
        // CDATA starts a new entry. Element entries begin with "<" or "/", so they are not
        // mistaken for text.
        if (!events.empty() && events.back().starts_with(inCdata ? "C:" : "T:")) {
            events.back() += piece;
        } else {
            events.push_back((inCdata ? "C:" : "T:") + std::string(piece));
        }
    }
    std::vector<std::string> events;
};

// Gives the case of the refusal, or nothing when the document was read to its end. Other
// exceptions pass through, and the recorder keeps the events that came before a refusal.
std::optional<XmlReadError::Case> refusalOf(std::string_view document, Recorder& recorder) {
    try {
        readXmlDocument(asBytes(document), recorder);
        return std::nullopt;
    } catch (const XmlReadError& error) {
        return error.errorCase();
    }
}

TEST(XmlEventReaderTests, ReportsElementsTextAndCdataWithPrefixesAsWritten) {
    Recorder recorder;
    const auto refusal = refusalOf(
        "<?xml version=\"1.0\"?><rss xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:date>d</dc:date>"
        "<t>a &amp; b<![CDATA[<b>x</b>]]></t></rss>",
        recorder);
    EXPECT_FALSE(refusal);
    // The markup inside the CDATA section arrives as text, not as an element b, and the prefix dc
    // stays in the name without being replaced by its namespace.
    const std::vector<std::string> expected{"<rss", "<dc:date", "T:d", "/dc:date", "<t", "T:a & b", "C:<b>x</b>", "/t",
                                            "/rss"};
    EXPECT_EQ(recorder.events, expected);
}

TEST(XmlEventReaderTests, RefusesDocumentsThatDeclareEntitiesOrBreak) {
    // Each level repeats the one before ten times, so &lol9; would grow to 10,000 copies of "lol",
    // 30,000 characters from a few hundred.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
        "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
        "<!ENTITY lol9 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">]>"
        "<lolz>&lol9;</lolz>";
    struct Case {
        const char* name;
        std::string document;
        XmlReadError::Case expected;
    };
    // A declared entity is refused as such, even where the body does not use it, as in <r/>. A
    // reference without any declaration is a plain syntax error and counts as malformed.
    const std::vector<Case> cases{
        {"billion laughs", laughs, XmlReadError::Case::entityDeclarationRefused},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>",
         XmlReadError::Case::entityDeclarationRefused},
        {"parameter entity",
         "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY % p SYSTEM \"http://127.0.0.1:1/x.dtd\"> %p;]><r/>",
         XmlReadError::Case::entityDeclarationRefused},
        {"undeclared entity", "<r>&nope;</r>", XmlReadError::Case::malformed},
        {"unclosed element", "<r><item></r>", XmlReadError::Case::malformed},
        {"empty document", "", XmlReadError::Case::malformed},
        {"invalid UTF-8", "<r>\xff</r>", XmlReadError::Case::malformed},
    };
    for (const auto& testCase : cases) {
        Recorder recorder;
        EXPECT_EQ(refusalOf(testCase.document, recorder), testCase.expected) << testCase.name;
        // Nothing of an entity's replacement text ever reached the handler.
        for (const auto& event : recorder.events) EXPECT_EQ(event.find("lol"), std::string::npos) << testCase.name;
    }
}

TEST(XmlEventReaderTests, AnExternalSubsetIsNeverReadAndItsEntitiesStayUnresolved) {
    // A DOCTYPE that names a DTD elsewhere is read without fetching it.
    Recorder recorder;
    // The reference to &unknown; is dropped and the "x" after it kept. The same kind of reference
    // is malformed in a document without a DOCTYPE, but here the unread DTD might have declared
    // it.
    EXPECT_FALSE(refusalOf("<?xml version=\"1.0\"?><!DOCTYPE rss SYSTEM \"http://127.0.0.1:1/rss.dtd\">"
                           "<rss><t>&unknown;x</t></rss>",
                           recorder));
    const std::vector<std::string> expected{"<rss", "<t", "T:x", "/t", "/rss"};
    EXPECT_EQ(recorder.events, expected);
}

TEST(XmlEventReaderTests, AHandlerErrorEndsTheReadAndPassesThrough) {
    class Throwing final : public XmlEventHandler {
    public:
        void startElement(std::string_view name) override {
            // Thrown before the count goes up, so the element "stop" is not counted.
            if (name == "stop") throw std::runtime_error("handler");
            ++starts;
        }
        void endElement(std::string_view) override {}
        void text(std::string_view, bool) override {}
        int starts = 0;
    } handler;
    const std::string document = "<r><a/><stop/><b/></r>";
    EXPECT_THROW(readXmlDocument(asBytes(document), handler), std::runtime_error);
    // The two starts are r and a. A third would mean that the reader went on to b after the
    // handler had thrown.
    EXPECT_EQ(handler.starts, 2);
}

} // namespace
} // namespace tessory::platform
