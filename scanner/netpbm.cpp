#include "scanner/formats.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// Also the largest value that fits the two bytes store writes for a sample.
constexpr unsigned MAX_MAXVAL = 65535;

// White space as netpbm skips it before a number or a plain PBM's pixel:
// not a vertical tab or a form feed.
bool is_space(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// How a number was read: whole, with the character after it; not there,
// at the end or where no digit is; or cut by the end right after its
// digits, where nothing says that it is whole.
enum class Read { NUMBER, NONE, CUT };

// Reads netpbm's header and plain samples as netpbm does: numbers after
// white space and comments, a comment running from '#' to the end of its
// line, each number ended by the one character after it, whatever that is.
class Cursor {
public:
    Cursor(const unsigned char* at, const unsigned char* end) : at_(at), end_(end) {}

    void skip_space()
    {
        while (at_ != end_ && (is_space(*at_) || *at_ == '#')) {
            if (*at_ == '#')
                skip_comment();
            else
                ++at_;
        }
    }
    // A decimal number, read as far as limit and one more: above limit it
    // is limit + 1. Its digits as the file writes them go to digits.
    Read number(std::uint32_t limit, std::uint32_t& value, std::string_view& digits)
    {
        skip_space();
        if (at_ == end_ || !is_digit(*at_))
            return Read::NONE;
        const unsigned char* const start = at_;
        value = 0;
        for (; at_ != end_ && is_digit(*at_); ++at_) {
            const std::uint64_t next = std::uint64_t{value} * 10 + static_cast<std::uint32_t>(*at_ - '0');
            value = next > limit ? limit + 1 : static_cast<std::uint32_t>(next);
        }
        digits = {reinterpret_cast<const char*>(start), static_cast<std::size_t>(at_ - start)};
        // The character that ends it, or a comment and the line end after
        // it.
        skip_comment();
        if (at_ == end_)
            return Read::CUT;
        ++at_;
        return Read::NUMBER;
    }
    Read number(std::uint32_t limit, std::uint32_t& value)
    {
        std::string_view digits;
        return number(limit, value, digits);
    }
    [[nodiscard]] bool at_end() const { return at_ == end_; }
    [[nodiscard]] unsigned char peek() const { return *at_; }
    void advance() { ++at_; }
    [[nodiscard]] const unsigned char* at() const { return at_; }
    [[nodiscard]] std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }

private:
    void skip_comment()
    {
        if (at_ != end_ && *at_ == '#') {
            while (at_ != end_ && *at_ != '\n' && *at_ != '\r')
                ++at_;
        }
    }

    const unsigned char* at_;
    const unsigned char* end_;
};

// What the format's digit says. A bitmap has no maxval in its header, and its pixels are single
// characters when plain and single bits when raw.
struct Kind {
    bool plain;
    bool bitmap;
    unsigned channels;
};

// A sample as the image holds it: a PBM's a bit, in rows of whole bytes,
// the memory cleared before; else one byte, or two most significant
// first.
void store(Image& image, std::size_t index, unsigned value)
{
    unsigned char* const samples = image.samples.get();
    if (image.depth == 1) {
        const std::size_t x = index % image.width;
        if (value != 0)
            samples[index / image.width * image.passes[0].stride + x / 8] |= static_cast<unsigned char>(0x80U >> x % 8);
    } else if (image.depth == 8) {
        samples[index] = static_cast<unsigned char>(value);
    } else {
        samples[index * 2] = static_cast<unsigned char>(value >> 8);
        samples[index * 2 + 1] = static_cast<unsigned char>(value);
    }
}

const char* name_of(const Kind& kind)
{
    // The bitmap test must come first, as a PBM has one channel too and would otherwise be called
    // PGM.
    return kind.bitmap ? "PBM" : kind.channels == 1 ? "PGM" : "PPM";
}

DecodeError missing_pixels(const Kind& kind, std::size_t pixels, const Image& image)
{
    return damaged(Reason() << "cut short: its image data ends after " << pixels << " of its " << image.width
                            << " x " << image.height << " pixels (" << name_of(kind) << ')');
}

// The plain samples, into the image when it has memory for them, else
// only counted, to say how many there are.
std::optional<DecodeError> read_plain(Cursor& in, const Kind& kind, Image& image)
{
    const std::size_t pixels = std::size_t{image.width} * image.height;
    const std::size_t samples = pixels * kind.channels;
    for (std::size_t index = 0; index < samples; ++index) {
        std::uint32_t value = 0;
        if (kind.bitmap) {
            // A PBM's pixels need no space between them, nor after the last.
            in.skip_space();
            if (!in.at_end() && (in.peek() == '0' || in.peek() == '1')) {
                value = in.peek() == '1' ? 0 : 1;
                in.advance();
            } else if (!in.at_end()) {
                return damaged(Reason() << "damaged: pixel " << index % image.width << ',' << index / image.width
                                        << " is neither 0 nor 1 (PBM)");
            } else {
                return missing_pixels(kind, index, image);
            }
        } else if (const Read read = in.number(image.maxval, value); read != Read::NUMBER) {
            if (read == Read::CUT && index == samples - 1)
                return damaged(Reason() << "cut short: its last sample ends the file, with nothing after its digits ("
                                        << name_of(kind) << ')');
            if (in.at_end())
                return missing_pixels(kind, index / kind.channels, image);
            return damaged(Reason() << "damaged: pixel " << index / kind.channels % image.width << ','
                                    << index / kind.channels / image.width << " is no number (" << name_of(kind)
                                    << ')');
        } else if (value > image.maxval) {
            return damaged(Reason() << "damaged: a sample of pixel " << index / kind.channels % image.width << ','
                                    << index / kind.channels / image.width << " is above its maxval "
                                    << image.maxval << " (" << name_of(kind) << ')');
        }
        if (image.samples)
            store(image, index, value);
    }
    return std::nullopt;
}

std::optional<DecodeError> read_raw(const Cursor& in, const Kind& kind, Image& image)
{
    const unsigned char* const data = in.at();
    if (kind.bitmap) {
        // A PBM's 1 is black, a grey image's 0.
        std::transform(data, data + image.passes[0].stride * image.height, image.samples.get(),
                       [](unsigned char byte) { return static_cast<unsigned char>(~byte); });
        return std::nullopt;
    }
    const std::size_t samples = std::size_t{image.width} * image.height * kind.channels;
    for (std::size_t index = 0; index < samples; ++index) {
        const unsigned value = image.depth == 8 ? data[index]
                                                : unsigned{data[index * 2]} << 8 | data[index * 2 + 1];
        if (value > image.maxval)
            return damaged(Reason() << "damaged: a sample of pixel " << index / kind.channels % image.width << ','
                                    << index / kind.channels / image.width << " is above its maxval "
                                    << image.maxval << " (" << name_of(kind) << ')');
        store(image, index, value);
    }
    return std::nullopt;
}

DecodeError header_fault(const Cursor& in, const Kind& kind)
{
    // The position tells the two cases apart, so the cursor must still stand where reading failed.
    return damaged(Reason() << (in.at_end() ? "cut short: it ends in its header" : "damaged: its header is malformed")
                            << " (" << name_of(kind) << ')');
}

// The header's sizes and maxval, into the image. The last number's
// character after it ends the header: a raw image's pixels follow.
std::optional<DecodeError> read_header(Cursor& in, const Kind& kind, Image& image)
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t maxval = 1;
    std::string_view width_digits;
    std::string_view height_digits;
    if (in.number(MAX_IMAGE_SIDE, width, width_digits) != Read::NUMBER ||
        in.number(MAX_IMAGE_SIDE, height, height_digits) != Read::NUMBER ||
        !(kind.bitmap || in.number(MAX_MAXVAL, maxval) == Read::NUMBER))
        return header_fault(in, kind);
    if (std::optional<DecodeError> error = Admission::sides(Side{width, width_digits}, Side{height, height_digits})) {
        error->reason << " (" << name_of(kind) << ')';
        return error;
    }
    if (maxval == 0 || maxval > MAX_MAXVAL)
        return damaged(Reason() << "damaged: its maxval is " << (maxval > MAX_MAXVAL ? "above 65535" : "0") << " ("
                                << name_of(kind) << ')');
    image.width = width;
    image.height = height;
    image.channels = kind.channels;
    image.depth = kind.bitmap ? 1U : maxval > 255 ? 16U : 8U;
    image.maxval = maxval;
    return std::nullopt;
}

// That a raw image's pixels are all there, rows of row_bytes each.
std::optional<DecodeError> check_raw(const Cursor& in, const Kind& kind, std::size_t row_bytes, const Image& image)
{
    if (in.left() >= row_bytes * image.height)
        return std::nullopt;
    const std::size_t in_last_row = in.left() % row_bytes * 8 / (std::size_t{kind.channels} * image.depth);
    return missing_pixels(kind, in.left() / row_bytes * image.width + std::min<std::size_t>(in_last_row, image.width),
                          image);
}

} // namespace

std::optional<DecodeError> read_netpbm(const unsigned char* data, std::size_t size, const Admission& admit,
                                       Image& image)
{
    const unsigned digit = data[1] - '0';
    const Kind kind{digit <= 3, digit == 1 || digit == 4, digit == 3 || digit == 6 ? 3U : 1U};
    Cursor in(data + 2, data + size);
    if (std::optional<DecodeError> error = read_header(in, kind, image))
        return error;
    const std::size_t samples = std::size_t{image.width} * image.height * kind.channels;
    // A raw image's rows as the file has them, a PBM's of whole bytes.
    const std::size_t row_bytes = (std::size_t{image.width} * kind.channels * image.depth + 7) / 8;
    // What the file must hold at least for the pixels its header claims,
    // checked before any memory is given to them: plain samples are a
    // character each, or a digit and the character that ends it.
    if (kind.plain) {
        in.skip_space();
        if (in.left() < (kind.bitmap ? samples : samples * 2)) {
            // Counted, not kept: they cannot all be there.
            const std::optional<DecodeError> error = read_plain(in, kind, image);
            return error ? error : missing_pixels(kind, 0, image);
        }
    } else if (std::optional<DecodeError> error = check_raw(in, kind, row_bytes, image)) {
        return error;
    }
    const std::size_t bytes = row_bytes * image.height;
    if (std::optional<DecodeError> error = admit(image.width, image.height, bytes))
        return error;
    image.passes[0].stride = row_bytes;
    if (std::optional<DecodeError> error = allocate_samples(image, bytes))
        return error;
    if (kind.plain && kind.bitmap)
        std::memset(image.samples.get(), 0, bytes);
    return kind.plain ? read_plain(in, kind, image) : read_raw(in, kind, image);
}
