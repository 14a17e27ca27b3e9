#include "textio/text_output.h"

#include <algorithm>
#include <cerrno>

void TextOutput::write(std::string_view text)
{
    const auto size = text.size() + (crlf_ ? static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) : 0U);
    // The piece that set off a failed write is lost with the buffer.
    if (size > BUFFER_SIZE - used_ && !send())
        return;
    for (const char c : text) {
        // Only a piece larger than the whole buffer fills it up midway.
        const bool crlf = crlf_ && c == '\n';
        if (BUFFER_SIZE - used_ < (crlf ? 2U : 1U))
            send();
        if (crlf)
            buffer_[used_++] = '\r';
        buffer_[used_++] = c;
    }
    if (unbuffered_)
        send();
}

void TextOutput::close()
{
    flush();
    errno = 0;
    if (!sink_.close())
        fail();
}

void TextOutput::fail()
{
    // The first reason is the one that lost output; later ones follow from it.
    if (error_ == 0)
        error_ = errno != 0 ? errno : EIO;
}

bool TextOutput::send()
{
    const char* next = buffer_;
    std::size_t left = used_;
    used_ = 0;
    while (left > 0) {
        errno = 0;
        const std::ptrdiff_t count = sink_.write_bytes(next, left);
        // A failed write is not retried: a full disk or a closed pipe will
        // not mend itself, and the exit status reports it.
        if (count <= 0) {
            fail();
            return false;
        }
        next += count;
        left -= static_cast<std::size_t>(count);
    }
    return true;
}
