#include "TessoryPlatform/process/ProcessHardening.hpp"
#include "TessoryPlatform/process/TerminationSignalPipe.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/SecretRemnantProbe.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessory::platform {
namespace {

// Runs `probe` in a forked child (what it changes stays there) and returns
// its exit status: 0 when every check held, else the number of the first that
// failed.
int inChild(int (*probe)()) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(probe());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(ProcessHardeningTests, TurnsOffCoreDumpsAndTheTlsKeyLog) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    EXPECT_EQ(inChild([] {
                  if (::setenv("SSLKEYLOGFILE", "/tmp/keys.log", 1) != 0) return 10;
                  const rlimit generous{RLIM_INFINITY, RLIM_INFINITY};
                  ::setrlimit(RLIMIT_CORE, &generous);
                  if (::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0) return 11;

                  const auto result = hardenProcess();
                  if (!result.complete()) return 1;
                  if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) return 2;
                  rlimit core{};
                  if (::getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0) return 3;
                  if (std::getenv("SSLKEYLOGFILE") != nullptr) return 4;
                  // A second call changes nothing and still succeeds.
                  return hardenProcess().complete() ? 0 : 5;
              }),
              0);
}

// Freed blocks of every size are wiped once the process is hardened, the
// small ones glibc keeps in its per-thread cache and the old block a realloc
// leaves behind included. The secret is made in the child after the fork; a
// copy of it is looked for without its first 32 bytes, which a cached block's
// list links and a neighbour's header may cover.
TEST(ProcessHardeningTests, FreedBlocksOfEverySizeAreWiped) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "this allocator cannot wipe freed blocks (a sanitizer's own allocator)";
#endif
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    EXPECT_EQ(inChild([] {
                  if (!hardenProcess().freedMemoryWiped) return 1;
                  constexpr std::size_t kSecret = 1'032;
                  char secret[kSecret];
                  const auto random = secureRandomBytes(kSecret);
                  for (std::size_t index = 0; index < kSecret; ++index) {
                      secret[index] = "0123456789abcdef"[random[index] % 16];
                  }
                  int result = 0;
                  int failure = 10;
                  for (const std::size_t size : {std::size_t{48}, std::size_t{95}, std::size_t{200}, std::size_t{1'032}}) {
                      auto* text = new std::string(secret, size);
                      delete text;
                      // A buffer that grows by realloc, as C libraries' do.
                      void* block = std::malloc(size);
                      std::memcpy(block, secret, size);
                      block = std::realloc(block, 4 * size);
                      std::free(block);
                      if (result == 0 && tessory::testing::copiesInMemory(secret + 32, size - 32) != 0) result = failure;
                      ++failure;
                  }
                  return result;
              }),
              0);
}

bool hasFlag(int descriptor, int command, int flag) {
    const int flags = ::fcntl(descriptor, command);
    return flags >= 0 && (flags & flag) != 0;
}

TEST(TerminationSignalPipeTests, PipeIsCloseOnExecNonBlockingAndTheHandlerKeepsErrno) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    EXPECT_EQ(inChild([] {
                  if (!TerminationSignalPipe::install({SIGUSR2})) return 1;
                  const int readEnd = TerminationSignalPipe::readDescriptor();
                  if (readEnd < 0) return 2;
                  if (!hasFlag(readEnd, F_GETFD, FD_CLOEXEC) || !hasFlag(readEnd, F_GETFL, O_NONBLOCK)) return 3;

                  // The write end is the other descriptor of the pipe: find it
                  // by its inode, then check it the same way.
                  struct stat readStat {};
                  ::fstat(readEnd, &readStat);
                  int writeEnd = -1;
                  for (int candidate = 0; candidate < 1024; ++candidate) {
                      struct stat candidateStat {};
                      if (candidate == readEnd || ::fstat(candidate, &candidateStat) != 0) continue;
                      if (candidateStat.st_ino == readStat.st_ino && candidateStat.st_dev == readStat.st_dev) {
                          writeEnd = candidate;
                      }
                  }
                  if (writeEnd < 0) return 4;
                  if (!hasFlag(writeEnd, F_GETFD, FD_CLOEXEC) || !hasFlag(writeEnd, F_GETFL, O_NONBLOCK)) return 5;

                  // One signal, one byte.
                  ::raise(SIGUSR2);
                  if (TerminationSignalPipe::drain() != 1) return 6;

                  // A full pipe: the handler's write fails with EAGAIN, yet the
                  // interrupted code still sees its own errno.
                  const char filler[4096] = {};
                  while (::write(writeEnd, filler, sizeof filler) > 0) {
                  }
                  errno = ENOTTY;
                  ::raise(SIGUSR2);
                  if (errno != ENOTTY) return 7;
                  return TerminationSignalPipe::drain() > 0 ? 0 : 8;
              }),
              0);
}

} // namespace
} // namespace tessory::platform
