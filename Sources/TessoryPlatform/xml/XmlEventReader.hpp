#pragma once
// The one XML reader of the application: expat, reporting element starts and
// ends, text and CDATA blocks as events, for feeds read off the network.
//
// Guarantees, whatever the document says:
// - namespaces are off: an element name is reported as written, prefix
//   included ("dc:date");
// - nothing is ever fetched or expanded from a DTD: a document that declares
//   an entity (internal or external, general or parameter) is refused at the
//   declaration, so an entity-expansion bomb ("billion laughs") is refused
//   before anything grows, and an external subset is never read;
// - the document must be well-formed; the first error ends the read with
//   XmlReadError and the handler hears nothing after it.
// Does not guarantee: that the handler saw nothing before an error. A caller
// that must not use half a document keeps what its handler gathered only
// when readXmlDocument returns.
// Text arrives in pieces (expat splits at line ends and references); CDATA
// text arrives through the same call with `inCdata` set. Both are UTF-8.
// Thread-safe: each call has its own parser; the handler is the caller's.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/CaseError.hpp"

#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace tessory::platform {

class XmlEventHandler {
public:
    virtual ~XmlEventHandler() = default;
    virtual void startElement(std::string_view name) = 0;
    virtual void endElement(std::string_view name) = 0;
    virtual void text(std::string_view piece, bool inCdata) = 0;
};

enum class XmlReadErrorCase {
    malformed, // not well-formed XML (or not UTF-8 text in its declared encoding)
    entityDeclarationRefused, // the document declares an entity
    tooLarge, // larger than the reader accepts
};

class XmlReadError : public CaseError<XmlReadErrorCase, std::runtime_error> {
public:
    explicit XmlReadError(Case errorCase);
};

// Documents above this size are refused unread.
inline constexpr std::size_t kMaximumXmlDocumentBytes = 64u * 1024u * 1024u;

// Reads the whole document, calling the handler for each event in order.
// Throws XmlReadError; an exception the handler throws passes through.
void readXmlDocument(ByteView document, XmlEventHandler& handler);

} // namespace tessory::platform
