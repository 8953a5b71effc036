/*
 * Hands a whole document to expat in one call and forwards what it finds to the caller's handler.
 * The callbacks and readXmlDocument share one ReadState, which expat passes back as user data. A
 * callback that must end the read records the reason there and stops the parser; once XML_Parse
 * returns, readXmlDocument turns that reason, or expat's own failure, into an exception.
 */
#include "TessoryPlatform/xml/XmlEventReader.hpp"

#include <expat.h>

#include <exception>
#include <memory>
#include <optional>

namespace tessory::platform {

namespace {

const char* describe(XmlReadErrorCase kind) noexcept {
    switch (kind) {
    case XmlReadError::Case::malformed: return "XML document is not well-formed";
    case XmlReadError::Case::entityDeclarationRefused: return "XML document declares an entity";
    case XmlReadError::Case::tooLarge: return "XML document is too large";
    }
    return "XML document refused";
}

// Lets unique_ptr free the parser on every way out of readXmlDocument, including the throws.
struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const noexcept { XML_ParserFree(parser); }
};

// Lives on the stack of readXmlDocument, which is long enough because expat makes its callbacks
// only during XML_Parse. At the end, handlerError takes precedence over refusal.
struct ReadState {
    XML_Parser parser;
    XmlEventHandler& handler;
    bool inCdata = false;
    std::optional<XmlReadError::Case> refusal;
    std::exception_ptr handlerError;
};

// Stops the parse for good; expat then reports XML_ERROR_ABORTED.
void stop(ReadState& state) { XML_StopParser(state.parser, XML_FALSE); }

// Runs one handler call. An exception must not unwind through expat's C frames, so it is kept here
// and rethrown after the parse.
template <typename Call>
void guarded(ReadState& state, Call&& call) {
    // Expat may still deliver some events after a stop, such as the end of an empty element; this
    // check keeps them from the handler.
    if (state.handlerError || state.refusal) return;
    try {
        call();
    } catch (...) {
        state.handlerError = std::current_exception();
        stop(state);
    }
}

// The attribute array is ignored, so handlers receive element names only.
void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char**) {
    auto& state = *static_cast<ReadState*>(data);
    guarded(state, [&] { state.handler.startElement(name); });
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
    auto& state = *static_cast<ReadState*>(data);
    guarded(state, [&] { state.handler.endElement(name); });
}

// Expat does not null-terminate the text, so the length must go with it.
void XMLCALL onText(void* data, const XML_Char* text, int length) {
    auto& state = *static_cast<ReadState*>(data);
    guarded(state, [&] {
        state.handler.text(std::string_view(text, static_cast<std::size_t>(length)), state.inCdata);
    });
}

void XMLCALL onCdataStart(void* data) { static_cast<ReadState*>(data)->inCdata = true; }
void XMLCALL onCdataEnd(void* data) { static_cast<ReadState*>(data)->inCdata = false; }

void XMLCALL onEntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                 const XML_Char*, const XML_Char*, const XML_Char*) {
    auto& state = *static_cast<ReadState*>(data);
    if (!state.refusal) state.refusal = XmlReadError::Case::entityDeclarationRefused;
    stop(state);
}

// Never reached while entity declarations are refused; kept so that an
// external reference can never be resolved even if that changes.
int XMLCALL onExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    return XML_STATUS_ERROR;
}

} // namespace

XmlReadError::XmlReadError(Case errorCase) : CaseError(errorCase, describe(errorCase)) {}

void readXmlDocument(ByteView document, XmlEventHandler& handler) {
    // A document of exactly the limit is accepted. The limit, 67,108,864 bytes, also keeps the
    // size within int for XML_Parse.
    if (document.size() > kMaximumXmlDocumentBytes) throw XmlReadError(XmlReadError::Case::tooLarge);
    // The null encoding leaves expat to determine it from the document itself.
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser) throw std::bad_alloc();
    ReadState state{parser.get(), handler, false, std::nullopt, nullptr};
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onText);
    XML_SetCdataSectionHandler(parser.get(), onCdataStart, onCdataEnd);
    XML_SetEntityDeclHandler(parser.get(), onEntityDeclaration);
    XML_SetExternalEntityRefHandler(parser.get(), onExternalEntity);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    // XML_TRUE marks this as the last piece, so a truncated or empty document is an error rather
    // than a wait for more input.
    const auto status = XML_Parse(parser.get(), reinterpret_cast<const char*>(document.data()),
                                  static_cast<int>(document.size()), XML_TRUE);
    // A stopped parse also returns an error status, so the recorded reasons are tested first;
    // otherwise a handler's exception or a refused entity would be reported as malformed.
    if (state.handlerError) std::rethrow_exception(state.handlerError);
    if (state.refusal) throw XmlReadError(*state.refusal);
    if (status != XML_STATUS_OK) throw XmlReadError(XmlReadError::Case::malformed);
}

} // namespace tessory::platform
