#include "TessoryPlatform/files/PathStatusStamp.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::platform {
namespace {

using tessory::testing::TemporaryDirectory;

TEST(PathStatusStampTests, TheStatusOfThePathItselfAtFullWidth) {
    TemporaryDirectory directory;
    const auto file = directory.path() / "file";
    tessory::testing::writeFixtureFile(file, "abc");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    std::filesystem::create_symlink(file, directory.path() / "link");

    struct stat expected {};
    ASSERT_EQ(::lstat(file.c_str(), &expected), 0);
    const auto stamp = pathStatusStamp(file);
    ASSERT_TRUE(stamp) << stamp.error();
    EXPECT_TRUE(stamp->isRegularFile());
    EXPECT_EQ(stamp->device, static_cast<std::uint64_t>(expected.st_dev));
    EXPECT_EQ(stamp->inode, static_cast<std::uint64_t>(expected.st_ino));
    EXPECT_EQ(stamp->mode & 07777, 0640u);
    EXPECT_EQ(stamp->uid, currentUserId());
    EXPECT_EQ(stamp->links, 1u);
    EXPECT_EQ(stamp->size, 3);
    EXPECT_EQ(stamp->modified, (StatusTime{expected.st_mtim.tv_sec, expected.st_mtim.tv_nsec}));
    EXPECT_EQ(stamp->changed, (StatusTime{expected.st_ctim.tv_sec, expected.st_ctim.tv_nsec}));
    // A birth time, where the file system keeps one, is never after the first write.
    if (stamp->born) {
        EXPECT_LE(*stamp->born, stamp->modified);
    }
    EXPECT_EQ(pathStatusStamp(file).value(), *stamp);

    // A link is examined itself; a path with nothing there gives ENOENT, a
    // path through a file ENOTDIR.
    const auto link = pathStatusStamp(directory.path() / "link");
    ASSERT_TRUE(link);
    EXPECT_FALSE(link->isRegularFile());
    EXPECT_NE(link->inode, stamp->inode);
    EXPECT_EQ(pathStatusStamp(directory.path() / "missing").error(), ENOENT);
    EXPECT_EQ(pathStatusStamp(file / "below").error(), ENOTDIR);

    // A second link and a metadata change show.
    std::filesystem::create_hard_link(file, directory.path() / "second");
    const auto linked = pathStatusStamp(file);
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->links, 2u);
    EXPECT_NE(*linked, *stamp);
}

} // namespace
} // namespace tessory::platform
