// The information property list reader (libplist, XML and binary) on
// arbitrary bytes up to the discovery bound. Beyond not crashing: a list that
// reads yields well-formed UTF-8 texts.

#include "TessoryCodexIntegration/discovery/CodexHostPropertyList.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory;
    if (size > 65'536) return 0;
    const auto info = codexintegration::readHostBundleInfo(std::span<const std::uint8_t>(data, size));
    if (!info) return 0;
    if (!platform::isValidUtf8(info->bundleIdentifier)) std::abort();
    if (info->shortVersion && !platform::isValidUtf8(*info->shortVersion)) std::abort();
    return 0;
}
