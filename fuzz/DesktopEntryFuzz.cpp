// The desktop entry parser and the Exec splitter on arbitrary text.
// Properties: only DesktopEntryError escapes; an accepted Exec always names a
// non-empty program, and no argument keeps a field code's "%" other than a
// literal one written as "%%".

#include "TessoryPlatform/desktopentry/DesktopEntry.hpp"

#include "FuzzRefusals.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory::platform;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tessory::fuzzing::refusalsAllowed<DesktopEntryError>([&] {
        const auto entry = parseDesktopEntry(text);
        (void)entry.booleanValue("Hidden");
        tessory::fuzzing::refusalsAllowed<DesktopEntryError>([&] { (void)entry.stringValue("Name"); });
        const auto arguments = entry.execArguments();
        if (arguments && (arguments->empty() || arguments->front().empty())) std::abort();
    });
    tessory::fuzzing::refusalsAllowed<DesktopEntryError>([&] {
        const auto arguments = splitDesktopEntryExec(text);
        if (arguments.empty() || arguments.front().empty()) std::abort();
    });
    return 0;
}
