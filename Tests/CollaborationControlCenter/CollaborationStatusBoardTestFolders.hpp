/*
 * Makes board documents as plain strings and writes them where the adapter looks for them, so the
 * parser tests and the file tests can work from the same bytes.
 */
#pragma once
// Project folders with a ".veltrane" status board, made for the tests.

#include "CollaborationControlCenter/console/CollaborationLocalStatusBoard.hpp"

#include "TessoryPlatform/base/JsonDate.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace tessory::collaboration::statusboardtest {

inline std::string boardJson(platform::SystemTime updatedAt, const std::string& lanes = R"([{"title":"Fix parser","status":"active"}])",
                             const std::string& project = "Tessory") {
    // Lanes and project are pasted in without escaping, which is how a test passes in faulty
    // lanes.
    return R"({"schemaVersion":"cvt.status_board.v1","project":")" + project + R"(","updatedAt":")" +
           platform::formatIso8601(updatedAt, platform::Iso8601Fraction::none) + R"(","lanes":)" + lanes + "}";
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, before the caller loads the
    // file.
    std::ofstream(path, std::ios::binary) << bytes;
}

// <root>/.veltrane/status-board.json holding `bytes`.
inline std::filesystem::path projectWithBoard(const std::filesystem::path& root, const std::string& bytes) {
    std::filesystem::create_directories(root / ".veltrane");
    writeFile(root / ".veltrane" / "status-board.json", bytes);
    return root;
}

// The board padded with spaces to exactly `size` bytes.
inline std::string paddedTo(std::string board, std::size_t size) {
    // Trailing spaces are valid JSON white space. A smaller size would cut the board.
    board.resize(size, ' ');
    return board;
}

} // namespace tessory::collaboration::statusboardtest
