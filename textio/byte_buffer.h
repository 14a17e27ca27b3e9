#ifndef BITMAP2DB_TEXTIO_BYTE_BUFFER_H
#define BITMAP2DB_TEXTIO_BYTE_BUFFER_H

#include "textio/byte_stream.h"

#include <cstddef>
#include <string_view>

// Bytes held in memory, as many as there are: a picture to mend or an image
// to decode is taken whole. Growing it can fail, so it says so rather than
// throw.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer();

    // Each returns false, and leaves the buffer as it was, when memory ran
    // out.
    bool append(std::string_view bytes);
    bool append(std::size_t count, char byte);
    // Reads the source to its end, holding most bytes at the most. Returns
    // 0, or why not as an errno value: EFBIG when the source holds more than
    // most bytes.
    int read_all(ByteSource& source, std::size_t most = MOST);

    [[nodiscard]] std::string_view view() const { return {data_, size_}; }
    [[nodiscard]] char* data() { return data_; }
    [[nodiscard]] std::size_t size() const { return size_; }

    // What a buffer can hold at the most.
    static constexpr std::size_t MOST = static_cast<std::size_t>(-1) / 2;

private:
    bool reserve(std::size_t more);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Bytes in memory read as a source, in one read.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::ptrdiff_t read_block(unsigned char* buffer, std::size_t size) override;

private:
    std::string_view bytes_;
};

#endif
