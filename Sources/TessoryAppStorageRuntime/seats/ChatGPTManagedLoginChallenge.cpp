/*
 * Checks login identifier text and turns it into a ChatGPTManagedLoginID, either directly or while
 * decoding JSON. The JSON route uses the same check, so both accept exactly the same strings, but
 * they fail with different error types.
 */
#include "TessoryAppStorageRuntime/seats/ChatGPTManagedLoginChallenge.hpp"

#include "TessoryFoundation/seats/AccountSeatRecord.hpp"
#include "TessoryPlatform/text/Text.hpp"

namespace tessory::storage {

namespace {

constexpr std::size_t kMinimumScalars = 8;
constexpr std::size_t kMaximumScalars = 128;

bool isLoginIDScalar(char32_t scalar) {
    return (scalar >= U'a' && scalar <= U'z') || (scalar >= U'A' && scalar <= U'Z') ||
        (scalar >= U'0' && scalar <= U'9') || scalar == U'-' || scalar == U'.' || scalar == U'_' || scalar == U':';
}

} // namespace

ChatGPTManagedLoginID ChatGPTManagedLoginID::validating(std::string text) {
    using Error = ChatGPTManagedLoginDeviceCodeAdapterError;
    // Only ASCII passes, so bytes are scalars once every byte is checked.
    bool valid = text.size() >= kMinimumScalars && text.size() <= kMaximumScalars;
    // Bytes from 0x80 up lie outside each accepted range, so one UTF-8 letter such as "é" (0xC3
    // 0xA9) makes the whole text corrupt.
    for (const char character : text) valid = valid && isLoginIDScalar(static_cast<unsigned char>(character));
    if (!valid) throw Error(Error::Case::corrupt);
    return ChatGPTManagedLoginID(std::move(text));
}

} // namespace tessory::storage

namespace tessory::foundation {

storage::ChatGPTManagedLoginID JsonCoding<storage::ChatGPTManagedLoginID>::decode(JsonValueReader reader) {
    try {
        return storage::ChatGPTManagedLoginID::validating(reader.readString());
    } catch (const std::exception&) {
        // Covers both a failed string read and a rejected identifier; the message is fixed, so the
        // rejected text is not echoed.
        throw AccountSeatDecodingError(reader.path(),
                                       "Invalid managed-login identifier");
    }
}

} // namespace tessory::foundation
