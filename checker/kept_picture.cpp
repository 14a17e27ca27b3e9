/*
 * Copies the input's bytes, less CR, into a fixed array while the check reads through it, then
 * replays them through a second TextInput to write the listing.
 */
#include "checker/kept_picture.h"

#include "textio/text_input.h"

#include <algorithm>

namespace {

constexpr unsigned char CR = 0x0D;

// The kept bytes, read again as the input they were part of.
class KeptBytes final : public ByteSource {
public:
    KeptBytes(const unsigned char* bytes, std::size_t size) : next_(bytes), left_(size) {}

    std::ptrdiff_t read_block(unsigned char* buffer, std::size_t size) override
    {
        // Once all is replayed, count is 0 and so is the result.
        const std::size_t count = std::min(size, left_);
        std::copy_n(next_, count, buffer);
        next_ += count;
        left_ -= count;
        return static_cast<std::ptrdiff_t>(count);
    }

private:
    const unsigned char* next_;
    std::size_t left_;
};

} // namespace

std::ptrdiff_t KeptPicture::read_block(unsigned char* buffer, std::size_t size)
{
    const std::ptrdiff_t count = source_.read_block(buffer, size);
    // A full array stops only the copying: the caller still gets every byte read, CRs included. A
    // negative count skips the loop and is returned as it came.
    for (std::ptrdiff_t at = 0; at < count && size_ < kept_.size(); ++at) {
        if (buffer[at] != CR)
            kept_[size_++] = buffer[at];
    }
    return count;
}

void KeptPicture::write_listing(TextOutput& out, const ListingFormat& format, std::string_view label) const
{
    KeptBytes kept(kept_.data(), size_);
    TextInput in(kept);
    ::write_listing(format, label, in, out);
}
