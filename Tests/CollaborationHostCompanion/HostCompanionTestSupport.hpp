#pragma once
// The shipped resource root copied into a test's folder, and a way to bring
// its manifest up to date after a test changed a file, so each case plants
// exactly one fault.

#include "CollaborationHostCompanion/bundle/HostCompanionResources.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace tessory::hostcompanion::test {

// Runs `body` on this thread without the capabilities that let root read
// any folder, so permissions bind as for any user; given back afterwards.
inline void withoutFolderReadOverride(const std::function<void()>& body) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2]{};
    ASSERT_EQ(::syscall(SYS_capget, &header, saved), 0);
    auto reduced = saved[0];
    reduced.effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    __user_cap_data_struct lowered[2]{reduced, saved[1]};
    ASSERT_EQ(::syscall(SYS_capset, &header, lowered), 0);
    body();
    ::syscall(SYS_capset, &header, saved);
}

// The test folder is TESSORY_TEST_SOURCE_DIR of the including file.
inline std::filesystem::path sourceResourceRoot(const std::filesystem::path& testFolder) {
    return (testFolder / "../../Sources/CollaborationHostCompanion/HostCompanion.bundle" /
            "HostCompanion")
        .lexically_normal();
}

inline std::string fileText(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

inline void writeText(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

struct CopiedRoot {
    tessory::testing::TemporaryDirectory folder{"host-companion"};
    std::filesystem::path root = folder / "HostCompanion";
    HostCompanionManifest manifest;

    explicit CopiedRoot(const std::filesystem::path& source) {
        std::filesystem::copy(source, root, std::filesystem::copy_options::recursive);
        manifest = HostCompanionManifest::decode(fileText(manifestFile()));
    }
    std::filesystem::path manifestFile() const { return root / HostCompanionResources::manifestRelativePath; }
    std::filesystem::path file(const std::string& path) const { return root / path; }
    // Writes the manifest as it stands in `manifest`.
    void writeManifest() const { writeText(manifestFile(), manifest.encode()); }
    // Records every listed regular file's digest and size, then writes.
    void refreshDigests() {
        for (auto& entry : manifest.resources) {
            std::error_code error;
            if (!std::filesystem::is_regular_file(file(entry.path), error)) continue;
            const auto bytes = fileText(file(entry.path));
            entry.sha256 = platform::sha256Hex(bytes);
            entry.size = static_cast<std::int64_t>(bytes.size());
        }
        writeManifest();
    }
    HostCompanionResourceEntry& entry(const std::string& path) {
        for (auto& entry : manifest.resources) {
            if (entry.path == path) return entry;
        }
        throw std::out_of_range(path);
    }
};

} // namespace tessory::hostcompanion::test
