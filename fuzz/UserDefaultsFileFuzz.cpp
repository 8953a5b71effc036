// Parses arbitrary bytes as a user defaults suite file. A file that reads as
// valid must survive a write of another key unchanged (every value keeps its
// type and value); any other file reads as the whole values that stand
// before its damage, the same at every read.

#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "FuzzScratchFolder.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::filesystem::path& folder() {
    static const tessory::fuzzing::ScratchFolder scratch("tessory-fuzz-defaults");
    return scratch.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tessory::platform::UserDefaults;
    using tessory::platform::UserDefaultsValue;
    std::filesystem::remove_all(folder());
    std::filesystem::create_directories(folder());
    {
        std::ofstream file(folder() / "fuzz.suite.defaults.json", std::ios::binary);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    UserDefaults defaults(folder(), "fuzz.suite");
    const auto before = defaults.dictionaryRepresentation();
    if (defaults.fileState() != UserDefaults::FileState::valid) {
        if (!(UserDefaults(folder(), "fuzz.suite").dictionaryRepresentation() == before)) std::abort();
        return 0;
    }
    defaults.set("\x01fuzz-marker", UserDefaultsValue::boolean(true));
    auto after = UserDefaults(folder(), "fuzz.suite").dictionaryRepresentation();
    after.erase("\x01fuzz-marker");
    if (!(after == before)) std::abort();
    return 0;
}
