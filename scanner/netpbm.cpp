/*
 * Decodes the plain and raw forms of PBM, PGM and PPM into an Image whose samples take one or two
 * bytes each, with 0 as the darkest value. read_netpbm works out a Kind from the second byte, and
 * one Cursor then moves through the header and on to the pixels. Memory is given only after the
 * header is valid, the file is long enough for the pixels claimed and admit has agreed. The raw
 * reader does no length checks of its own and relies on start_raw having run, and both need the
 * fields that read_header sets.
 */
#include "scanner/formats.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace {

// Also the largest value that fits the two bytes store writes for a sample.
constexpr unsigned MAX_MAXVAL = 65535;

bool is_space(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Reads netpbm's header and plain samples: numbers between white space and
// comments, a comment running from '#' to the end of its line.
class Cursor {
public:
    Cursor(const unsigned char* at, const unsigned char* end) : at_(at), end_(end) {}

    // skip_comment stops at the line end without taking it, and the next round of the loop takes
    // it as white space. Several comments in a row are therefore passed over, and a comment that
    // the file's end cuts off simply leaves the cursor at the end.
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
    // is limit + 1. Its digits as the file writes them go to digits. False
    // at the end, or where no digit is.
    bool number(std::uint32_t limit, std::uint32_t& value, std::string_view& digits)
    {
        skip_space();
        if (at_ == end_ || !is_digit(*at_))
            return false;
        const unsigned char* const start = at_;
        value = 0;
        // The product is formed in 64 bits so that it cannot wrap, and the value sticks once it
        // passes the limit: with limit 255, "2560" goes 2, 25, 256 and stays 256. All the digits
        // are still passed, so the cursor ends up just after the number however long it is.
        for (; at_ != end_ && is_digit(*at_); ++at_) {
            const std::uint64_t next = std::uint64_t{value} * 10 + static_cast<std::uint32_t>(*at_ - '0');
            value = next > limit ? limit + 1 : static_cast<std::uint32_t>(next);
        }
        // The view points into the file's own bytes, so it is valid only as long as they are. It
        // lets a message quote a size that value no longer holds.
        digits = {reinterpret_cast<const char*>(start), static_cast<std::size_t>(at_ - start)};
        return true;
    }
    bool number(std::uint32_t limit, std::uint32_t& value)
    {
        std::string_view digits;
        return number(limit, value, digits);
    }
    // Does nothing unless the cursor stands on '#'. The line end is left in place because
    // start_raw needs it as the white space that closes the header.
    void skip_comment()
    {
        if (at_ != end_ && *at_ == '#') {
            while (at_ != end_ && *at_ != '\n' && *at_ != '\r')
                ++at_;
        }
    }
    [[nodiscard]] bool at_end() const { return at_ == end_; }
    // Neither this nor advance tests for the end; callers must ask at_end first.
    [[nodiscard]] unsigned char peek() const { return *at_; }
    void advance() { ++at_; }
    [[nodiscard]] const unsigned char* at() const { return at_; }
    [[nodiscard]] std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }

private:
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

// A sample as a raw image holds it: one byte, or two most significant
// first.
void store(Image& image, std::size_t index, unsigned value)
{
    if (image.depth == 8) {
        image.samples.get()[index] = static_cast<unsigned char>(value);
    } else {
        image.samples.get()[index * 2] = static_cast<unsigned char>(value >> 8);
        image.samples.get()[index * 2 + 1] = static_cast<unsigned char>(value);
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
    // index counts samples, not pixels, so it is divided by the channels before it is reported. In
    // a PPM 2 pixels wide, index 7 belongs to pixel 2, at 0,1, and if the data end there, two
    // whole pixels were read.
    for (std::size_t index = 0; index < samples; ++index) {
        std::uint32_t value = 0;
        if (kind.bitmap) {
            // A PBM's pixels need no space between them.
            in.skip_space();
            if (!in.at_end() && (in.peek() == '0' || in.peek() == '1')) {
                // A PBM writes 1 for black. Turning it round makes 0 the dark value with maxval 1,
                // as in a PGM, so later steps need no special case.
                value = in.peek() == '1' ? 0 : 1;
                in.advance();
            } else if (!in.at_end()) {
                return damaged(Reason() << "damaged: pixel " << index % image.width << ',' << index / image.width
                                        << " is neither 0 nor 1 (PBM)");
            } else {
                return missing_pixels(kind, index, image);
            }
        } else if (!in.number(image.maxval, value)) {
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
        // There is no memory yet when read_netpbm calls this just to count. The checks above still
        // run then, so a bad sample before the end is reported rather than the missing ones.
        if (image.samples)
            store(image, index, value);
    }
    return std::nullopt;
}

std::optional<DecodeError> read_raw(const Cursor& in, const Kind& kind, Image& image)
{
    const unsigned char* const data = in.at();
    if (kind.bitmap) {
        // Each row starts on a new byte: 10 pixels take 2 bytes, and the last 6 bits are ignored.
        // In the image each pixel gets a whole byte, since maxval 1 makes the depth 8.
        const std::size_t row_bytes = (image.width + 7) / 8;
        for (std::size_t y = 0; y < image.height; ++y) {
            for (std::size_t x = 0; x < image.width; ++x)
                image.samples.get()[y * image.width + x] = packed_sample(data + y * row_bytes, x, 1) != 0 ? 0 : 1;
        }
        return std::nullopt;
    }
    const std::size_t samples = std::size_t{image.width} * image.height * kind.channels;
    for (std::size_t index = 0; index < samples; ++index) {
        // Two-byte samples have the high byte first: 1 and 44 make 1 * 256 + 44 = 300. start_raw
        // has already made sure that all these bytes exist.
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

// The header's sizes and maxval, into the image.
std::optional<DecodeError> read_header(Cursor& in, const Kind& kind, Image& image)
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t maxval = 1;
    std::string_view width_digits;
    std::string_view height_digits;
    // The order of these calls is the order of the fields in the file. For a bitmap the last call
    // is skipped and maxval keeps its 1.
    if (!in.number(MAX_IMAGE_SIDE, width, width_digits) || !in.number(MAX_IMAGE_SIDE, height, height_digits) ||
        !(kind.bitmap || in.number(MAX_MAXVAL, maxval)))
        return header_fault(in, kind);
    if (width == 0 || height == 0)
        return damaged(Reason() << "its header claims " << width_digits << " x " << height_digits << " pixels ("
                                << name_of(kind) << ')');
    if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE)
        return damaged(Reason() << "its header claims " << width_digits << " x " << height_digits
                                << " pixels, more than the " << MAX_IMAGE_SIDE << " x " << MAX_IMAGE_SIDE
                                << " img2bitmap reads (" << name_of(kind) << ')');
    // The message says "above 65535" rather than a number because value is capped at 65536 by then
    // and the digits were not kept.
    if (maxval == 0 || maxval > MAX_MAXVAL)
        return damaged(Reason() << "damaged: its maxval is " << (maxval > MAX_MAXVAL ? "above 65535" : "0") << " ("
                                << name_of(kind) << ')');
    image.width = width;
    image.height = height;
    image.channels = kind.channels;
    // A maxval of 255 still fits one byte, 256 needs two. Raw files use the same widths, so this
    // depth also sets how start_raw and read_raw step through the data.
    image.depth = maxval > 255 ? 16U : 8U;
    image.maxval = maxval;
    return std::nullopt;
}

// The end of a raw image's header, and that its pixels are all there.
std::optional<DecodeError> start_raw(Cursor& in, const Kind& kind, const Image& image)
{
    // Exactly one white space ends the header of a raw image, or the end
    // of a comment's line.
    in.skip_comment();
    if (in.at_end() || !is_space(in.peek()))
        return header_fault(in, kind);
    // Just one byte is passed, not a run of white space, because the first pixel may itself have
    // the value of a space or a line end.
    in.advance();
    const std::size_t pixel_bytes = std::size_t{kind.channels} * image.depth / 8;
    const std::size_t row_bytes = kind.bitmap ? (image.width + 7) / 8 : image.width * pixel_bytes;
    if (in.left() >= row_bytes * image.height)
        return std::nullopt;
    // Counts the whole pixels in a row that breaks off, in bits so that PBM fits the same formula.
    // For an 8-bit PPM 4 pixels wide, a row is 12 bytes: 20 bytes left make one row and 8 bytes
    // over, 64 / 24 = 2 pixels, so 6 in all.
    const std::size_t in_last_row = in.left() % row_bytes * 8 / (kind.bitmap ? 1 : 8 * pixel_bytes);
    return missing_pixels(kind, in.left() / row_bytes * image.width + std::min<std::size_t>(in_last_row, image.width),
                          image);
}

} // namespace

// The caller must pass at least two bytes, the second a digit from '1' to '6', as neither is
// tested here. The image must come without samples, since read_plain takes their absence to mean
// that it should only count.
std::optional<DecodeError> read_netpbm(const unsigned char* data, std::size_t size, const Admission& admit,
                                       Image& image)
{
    const unsigned digit = data[1] - '0';
    // For '5' this gives not plain, no bitmap, one channel: a raw PGM. For '3' it gives plain with
    // three channels, a plain PPM.
    const Kind kind{digit <= 3, digit == 1 || digit == 4, digit == 3 || digit == 6 ? 3U : 1U};
    Cursor in(data + 2, data + size);
    if (std::optional<DecodeError> error = read_header(in, kind, image))
        return error;
    const std::size_t samples = std::size_t{image.width} * image.height * kind.channels;
    // What the file must hold at least for the pixels its header claims,
    // checked before any memory is given to them: plain samples are a
    // character each, or a digit and a space.
    if (kind.plain) {
        in.skip_space();
        // The last sample needs no space after it, hence the minus one: a 40 x 32 PGM has 1280
        // samples and needs at least 2559 characters. Neither side is zero by now, so the
        // subtraction cannot wrap.
        if (in.left() < (kind.bitmap ? samples : samples * 2 - 1)) {
            // Counted, not kept: they cannot all be there.
            const std::optional<DecodeError> error = read_plain(in, kind, image);
            return error ? error : missing_pixels(kind, 0, image);
        }
    } else if (std::optional<DecodeError> error = start_raw(in, kind, image)) {
        return error;
    }
    // The size passed is that of the decoded samples, not of the file: a raw PBM grows from a bit
    // to a byte per pixel.
    if (std::optional<DecodeError> error = admit(image.width, image.height, samples * image.depth / 8))
        return error;
    image.passes[0].stride = image.width * kind.channels * image.depth / 8;
    // This must succeed before either reader runs: read_raw writes through the pointer without
    // testing it, and read_plain would only count.
    if (std::optional<DecodeError> error = allocate_samples(image, samples * image.depth / 8))
        return error;
    return kind.plain ? read_plain(in, kind, image) : read_raw(in, kind, image);
}
