#ifndef BITMAP2DB_TESTS_FUZZED_BLOCKS_H
#define BITMAP2DB_TESTS_FUZZED_BLOCKS_H

#include "core_runs.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

// The fuzzer's bytes as one input and as reads split as the tests split
// theirs. The input is the bytes as they stand, so a seed that is a real
// picture or listing stays one; where the reads end is drawn from the bytes
// themselves, so every mutation is split anew.
struct FuzzedBlocks {
    Blocks blocks;
    std::string whole;
};

inline FuzzedBlocks fuzzed_blocks(const std::uint8_t* data, std::size_t size)
{
    std::string whole(reinterpret_cast<const char*>(data), size);
    Random random(static_cast<unsigned>(std::hash<std::string>{}(whole)));
    Blocks blocks = random.split(whole);
    return {std::move(blocks), std::move(whole)};
}

#endif
