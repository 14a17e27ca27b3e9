#include "textio/byte_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

ByteBuffer::~ByteBuffer()
{
    std::free(data_);
}

bool ByteBuffer::reserve(std::size_t more)
{
    if (more <= capacity_ - size_)
        return true;
    if (more > MOST - size_)
        return false;
    const std::size_t capacity = std::max({size_ + more, capacity_ * 2, std::size_t{4096}});
    void* const grown = std::realloc(data_, capacity);
    if (grown == nullptr)
        return false;
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
    return true;
}

bool ByteBuffer::append(std::string_view bytes)
{
    if (bytes.empty())
        return true;
    if (!reserve(bytes.size()))
        return false;
    std::copy(bytes.begin(), bytes.end(), data_ + size_);
    size_ += bytes.size();
    return true;
}

bool ByteBuffer::append(std::size_t count, char byte)
{
    if (count == 0)
        return true;
    if (!reserve(count))
        return false;
    std::fill_n(data_ + size_, count, byte);
    size_ += count;
    return true;
}

int ByteBuffer::read_all(ByteSource& source, std::size_t most)
{
    constexpr std::size_t BLOCK_SIZE = std::size_t{64} * 1024;
    // A byte past most, read aside, tells a source of exactly most bytes
    // from a larger one: read into the buffer, it would take twice its room
    // where most is a block doubled.
    unsigned char past = 0;
    while (size_ <= most) {
        unsigned char* into = &past;
        std::size_t block = 1;
        if (size_ < most) {
            // Into the room left, if any, before more is taken: a small
            // file is read into one block, its end told by a read into the
            // rest.
            const std::size_t room = capacity_ - size_;
            block = std::min(room != 0 ? room : BLOCK_SIZE, most - size_);
            if (!reserve(block))
                return ENOMEM;
            into = reinterpret_cast<unsigned char*>(data_ + size_);
        }
        errno = 0;
        const std::ptrdiff_t count = source.read_block(into, block);
        if (count < 0)
            return errno != 0 ? errno : EIO;
        if (count == 0)
            return 0;
        if (into == &past)
            break;
        size_ += static_cast<std::size_t>(count);
    }
    return EFBIG;
}

std::ptrdiff_t MemorySource::read_block(unsigned char* buffer, std::size_t size)
{
    const std::size_t count = std::min(size, bytes_.size());
    std::copy_n(bytes_.begin(), count, buffer);
    bytes_.remove_prefix(count);
    return static_cast<std::ptrdiff_t>(count);
}
