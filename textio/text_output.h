#ifndef BITMAP2DB_TEXTIO_TEXT_OUTPUT_H
#define BITMAP2DB_TEXTIO_TEXT_OUTPUT_H

#include "textio/byte_stream.h"

#include <cstddef>
#include <string_view>

// How a written LF goes out: as CR LF in the listing, whatever the platform;
// as it stands where other tools read the output, or where it is not text.
enum class LineEnding { CR_LF, LF };

// Bytes written as text: every LF goes out as CR LF, unless LineEnding::LF
// is asked for. Each piece goes out at once to a character device, so a
// person at a terminal sees it as soon as it is made; anywhere else pieces
// gather in the buffer.
class TextOutput {
public:
    // Room for a whole listing, so a file gets it in a single write.
    static constexpr std::size_t BUFFER_SIZE = 4096;

    // The buffer is left as it is: only what has been put there goes out.
    // cppcheck-suppress uninitMemberVar
    explicit TextOutput(ByteSink& sink, LineEnding line_ending = LineEnding::CR_LF)
        : sink_(sink), crlf_(line_ending == LineEnding::CR_LF), unbuffered_(sink.is_character_device())
    {
    }
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    void put(char c) { write(std::string_view(&c, 1)); }
    void write(std::string_view text);
    void flush() { send(); }
    // Flushes and closes the sink, a failure of either counting as a failed
    // write. Nothing is written after it.
    void close();
    // Whether any write so far has failed.
    [[nodiscard]] bool failed() const { return error_ != 0; }
    // Why the first failed write or close failed, as an errno value; 0
    // while none has.
    [[nodiscard]] int error() const { return error_; }

private:
    bool send();
    void fail();

    ByteSink& sink_;
    const bool crlf_;
    const bool unbuffered_;
    int error_ = 0;
    std::size_t used_ = 0;
    char buffer_[BUFFER_SIZE];
};

#endif
