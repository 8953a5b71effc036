#include "App/Surface/support/ApplicationProcess.hpp"

#include <cstdlib>
#include <system_error>

namespace tessory::testing::application {

bool captureScreen(const std::string& display, const std::filesystem::path& file) {
    // Qt's runtime folder of its own, removed again, not a shared one in /tmp.
    char runtime[] = "/tmp/tessory-capture-XXXXXX";
    if (::mkdtemp(runtime) == nullptr) return false;
    bool saved = false;
    // A grab that a busy machine held past its budget is tried once more.
    for (int attempt = 0; attempt < 2 && !saved; ++attempt) {
        try {
            // No accessibility bridge: the grab has no use for the session bus.
            const auto capture = spawn({TESSORY_SCREEN_CAPTURE, file.string()},
                                       {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "QT_ACCESSIBILITY=0",
                                        std::string("XDG_RUNTIME_DIR=") + runtime},
                                       false);
            const auto status = waitFor(capture.pid, std::chrono::milliseconds(3 * kEventTimeoutMilliseconds));
            saved = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
        } catch (const std::exception&) {
            saved = false;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(runtime, ignored);
    return saved;
}

} // namespace tessory::testing::application
