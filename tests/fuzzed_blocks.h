#ifndef BITMAP2DB_TESTS_FUZZED_BLOCKS_H
#define BITMAP2DB_TESTS_FUZZED_BLOCKS_H

#include "scripted_streams.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Every fuzz target splits its bytes into reads of up to largest_block bytes the same way.
struct FuzzedBlocks {
    std::vector<ScriptedSource::Block> blocks;
    std::string whole;
};

inline FuzzedBlocks fuzzed_blocks(const std::uint8_t* data, std::size_t size, std::size_t largest_block)
{
    FuzzedDataProvider provider(data, size);
    FuzzedBlocks fuzzed;
    while (provider.remaining_bytes() > 0) {
        const auto block_size = provider.ConsumeIntegralInRange<std::size_t>(1, largest_block);
        fuzzed.blocks.emplace_back(provider.ConsumeBytesAsString(block_size));
        fuzzed.whole += *fuzzed.blocks.back();
    }
    return fuzzed;
}

#endif
