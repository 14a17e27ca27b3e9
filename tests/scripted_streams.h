#ifndef BITMAP2DB_TESTS_SCRIPTED_STREAMS_H
#define BITMAP2DB_TESTS_SCRIPTED_STREAMS_H

#include "textio/byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Stands in for standard input: each read delivers the next scripted block
// (an empty one is an end of file, a missing one a failed read that leaves
// error_number in errno), and once the script is used up every read is an
// end of file. Right after the bytes it delivers, each read leaves the stale
// bytes an earlier, longer read would have left there, which a reader must
// never look at.
class ScriptedSource final : public ByteSource {
public:
    using Block = std::optional<std::string>;
    static inline const Block FAILURE = std::nullopt;
    // A run of CRs that a skip must not run into, then a cell and a SUB that
    // show up in what is delivered if it does.
    static inline const std::string STALE_CRS = std::string(16, '\r') + "o\x1a";
    // A cell, for a reader that goes one byte too far.
    static inline const std::string STALE_CELL = "o\x1a";

    explicit ScriptedSource(std::vector<Block> blocks, std::string stale = STALE_CRS)
        : blocks_(std::move(blocks)), stale_(std::move(stale))
    {
    }

    std::ptrdiff_t read_block(unsigned char* buffer, std::size_t size) override
    {
        ++reads;
        std::ptrdiff_t result = 0;
        std::size_t count = 0;
        if (next_ < blocks_.size()) {
            Block& block = blocks_[next_];
            if (block) {
                count = std::min(size, block->size());
                std::copy_n(block->data(), count, buffer);
                block->erase(0, count);
                result = static_cast<std::ptrdiff_t>(count);
            } else {
                if (error_number != 0)
                    errno = error_number;
                result = -1;
            }
            if (!block || block->empty())
                ++next_;
        }
        std::copy_n(stale_.data(), std::min(size - count, stale_.size()), buffer + count);
        return result;
    }

    int reads = 0;
    // What a failed read says in errno; 0 leaves errno as it was.
    int error_number = EIO;

private:
    std::vector<Block> blocks_;
    std::string stale_;
    std::size_t next_ = 0;
};

// Stands in for standard output and keeps every write. Each entry of limits
// scripts one call: how many bytes it takes at most, or -1 to fail it with
// write_error in errno; calls past the script take everything. A close that
// does not succeed leaves close_error in errno, or errno as it was for 0.
class RecordingSink final : public ByteSink {
public:
    explicit RecordingSink(bool character_device = false, std::vector<std::ptrdiff_t> limits = {})
        : character_device_(character_device), limits_(std::move(limits))
    {
    }

    std::ptrdiff_t write_bytes(const char* data, std::size_t size) override
    {
        const std::size_t call = calls.size();
        calls.emplace_back(data, size);
        std::size_t count = size;
        if (call < limits_.size()) {
            if (limits_[call] < 0) {
                errno = write_error;
                return -1;
            }
            count = std::min(size, static_cast<std::size_t>(limits_[call]));
        }
        written.append(data, count);
        return static_cast<std::ptrdiff_t>(count);
    }

    bool is_character_device() override
    {
        ++device_queries;
        return character_device_;
    }

    bool close() override
    {
        ++closes;
        written_when_closed = written;
        if (!close_succeeds && close_error != 0)
            errno = close_error;
        return close_succeeds;
    }

    std::vector<std::string> calls; // what each call was asked to write
    std::string written;            // what went out, in order
    int device_queries = 0;
    int closes = 0;
    std::string written_when_closed;
    bool close_succeeds = true;
    int write_error = EPIPE;
    int close_error = ENOSPC;

private:
    bool character_device_;
    std::vector<std::ptrdiff_t> limits_;
};

#endif
