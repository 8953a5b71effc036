#include "TessoryPlatform/crypto/Sha256Blocks.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tessory::platform::sha256blocks {
namespace {

// What the kernel says of this processor: the "sha_ni" flag of its first
// processor in /proc/cpuinfo.
bool kernelReportsShaInstructions() {
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (!line.starts_with("flags")) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::string word;
        while (words >> word)
            if (word == "sha_ni") return true;
        return false;
    }
    return false;
}

std::vector<std::uint8_t> patterned(std::size_t length, std::uint32_t seed) {
    std::vector<std::uint8_t> data(length);
    for (auto& byte : data) {
        seed = seed * 1'103'515'245u + 12'345u;
        byte = static_cast<std::uint8_t>(seed >> 23);
    }
    return data;
}

TEST(Sha256BlocksTests, TheProcessorFormIsChosenExactlyWhereTheKernelReportsIt) {
    EXPECT_EQ(processorInstructionsAvailable(), kernelReportsShaInstructions());
}

// Both forms from the initial state and from states mid-stream, over runs of
// blocks from none to twenty (the processor form keeps the state in its
// registers across blocks, so a run tests more than one block does).
TEST(Sha256BlocksTests, BothFormsFoldEveryRunOfBlocksAlike) {
    if (!processorInstructionsAvailable()) GTEST_SKIP() << "this processor has no SHA instructions";
    for (std::size_t count = 0; count <= 20; ++count) {
        for (const std::uint32_t seed : {1u, 77u, 0xdeadbeefu}) {
            const auto blocks = patterned(64 * count, seed + static_cast<std::uint32_t>(count));
            State portable = kInitialState;
            State processor = kInitialState;
            if (seed != 1u) {
                for (std::size_t word = 0; word < 8; ++word) portable[word] = processor[word] = seed * (word + 3);
            }
            compressPortable(portable, blocks.data(), count);
            compressWithProcessorInstructions(processor, blocks.data(), count);
            EXPECT_EQ(portable, processor) << count << " blocks, seed " << seed;
        }
    }
}

// One block of "abc" padded: the published digest's words.
TEST(Sha256BlocksTests, EachFormGivesThePublishedWordsOfOneBlock) {
    std::array<std::uint8_t, 64> block{};
    block[0] = 'a';
    block[1] = 'b';
    block[2] = 'c';
    block[3] = 0x80;
    block[63] = 24;
    const State expected = {0xba7816bf, 0x8f01cfea, 0x414140de, 0x5dae2223,
                            0xb00361a3, 0x96177a9c, 0xb410ff61, 0xf20015ad};
    State portable = kInitialState;
    compressPortable(portable, block.data(), 1);
    EXPECT_EQ(portable, expected);
    State chosen = kInitialState;
    compress(chosen, block.data(), 1);
    EXPECT_EQ(chosen, expected);
}

} // namespace
} // namespace tessory::platform::sha256blocks
