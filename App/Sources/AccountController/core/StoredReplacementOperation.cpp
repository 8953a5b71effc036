#include "AccountController/core/StoredReplacementOperation.hpp"

#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

namespace tessory::app {

namespace {

// An operation record is four short fields.
constexpr std::size_t kMaximumOperationBytes = 65'536;

} // namespace

storage::DesktopReplacementOperation decodeStoredReplacementOperation(platform::ByteView data) {
    platform::StrictJsonOptions options;
    options.maximumBytes = kMaximumOperationBytes;
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    return storage::DesktopReplacementOperation::decodeJson(platform::parseStrictJson(text, options));
}

} // namespace tessory::app
