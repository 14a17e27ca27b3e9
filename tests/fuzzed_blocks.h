#ifndef BITMAP2DB_TESTS_FUZZED_BLOCKS_H
#define BITMAP2DB_TESTS_FUZZED_BLOCKS_H

#include "scripted_streams.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

// The fuzzer's bytes as one input and as reads of up to LARGEST_READ bytes.
// The input is the bytes as they stand, so a seed that is a real picture or
// listing stays one; where the reads end is drawn from the bytes themselves,
// so every mutation is split anew. Inputs are a few KiB at most, so only
// short reads split them in many places.
constexpr std::size_t LARGEST_READ = 64;

struct FuzzedBlocks {
    std::vector<ScriptedSource::Block> blocks;
    std::string whole;
};

inline FuzzedBlocks fuzzed_blocks(const std::uint8_t* data, std::size_t size)
{
    FuzzedBlocks fuzzed{{}, std::string(reinterpret_cast<const char*>(data), size)};
    std::minstd_rand random(static_cast<std::uint_fast32_t>(std::hash<std::string>{}(fuzzed.whole)));
    std::uniform_int_distribution<std::size_t> block_size(1, LARGEST_READ);
    for (std::size_t at = 0; at < size;) {
        const std::size_t count = std::min(block_size(random), size - at);
        fuzzed.blocks.emplace_back(fuzzed.whole.substr(at, count));
        at += count;
    }
    return fuzzed;
}

#endif
