#include "drawer/draw_bitmap.h"

#include "checksum/checksum.h"
#include "textio/fixed_text.h"

#include <algorithm>
#include <cstdint>

namespace {

// Large enough to see at once, and the cells stay whole pixels.
constexpr unsigned SVG_CELL_PIXELS = 10;

void draw_pbm(const Cells& cells, TextOutput& out)
{
    // P4 packs a row into bytes, the leftmost pixel in the top bit and 1 for
    // black, and pads it to whole bytes with bits it never reads: exactly
    // the cells' own rows.
    const PictureSize size = cells.size();
    out.write((FixedText<32>() << "P4\n" << size.width << ' ' << size.height << '\n').view());
    out.write(std::string_view(reinterpret_cast<const char*>(cells.row(0)), size.row_bytes() * size.height));
}

// A big-endian 32-bit number, as PNG writes every length and checksum.
void put_u32(unsigned char* at, std::uint32_t value)
{
    for (int byte = 0; byte < 4; ++byte)
        at[byte] = static_cast<unsigned char>(value >> (24 - 8 * byte));
}

void write_bytes(TextOutput& out, const unsigned char* data, std::size_t size)
{
    out.write(std::string_view(reinterpret_cast<const char*>(data), size));
}

void write_chunk(TextOutput& out, const char (&type)[5], const unsigned char* data, std::size_t size)
{
    unsigned char head[8];
    put_u32(head, static_cast<std::uint32_t>(size));
    std::copy_n(type, 4, head + 4);
    unsigned char crc[4];
    put_u32(crc, crc32(data, size, crc32(head + 4, 4)));
    write_bytes(out, head, sizeof head);
    write_bytes(out, data, size);
    write_bytes(out, crc, sizeof crc);
}

// The image data, each row a filter byte (none) and the row's bytes,
// inverted, as 1 is white in a greyscale PNG: one byte after another, as a
// block of them needs.
class PngRows {
public:
    explicit PngRows(const Cells& cells) : cells_(cells) {}

    [[nodiscard]] std::size_t size() const { return (cells_.size().row_bytes() + 1) * cells_.size().height; }

    void copy(unsigned char* to, std::size_t count)
    {
        const std::size_t row_bytes = cells_.size().row_bytes();
        for (; count > 0; --count) {
            *to++ = column_ == 0 ? 0 : static_cast<unsigned char>(~cells_.row(row_)[column_ - 1]);
            if (++column_ > row_bytes) {
                column_ = 0;
                ++row_;
            }
        }
    }

private:
    const Cells& cells_;
    unsigned row_ = 0;
    std::size_t column_ = 0;
};

void draw_png(const Cells& cells, TextOutput& out)
{
    // A zlib stream of stored blocks: nothing to compress in a picture's
    // rows is worth a compressor's code. Each block is an IDAT chunk of its
    // own, the first after the stream's header, the last before its
    // checksum, so that a picture of one block is one chunk.
    constexpr std::size_t ZLIB_HEADER = 2;
    constexpr std::size_t BLOCK_HEADER = 5;
    constexpr std::size_t MOST_BLOCK_BYTES = 0xFFFF;
    constexpr std::size_t ADLER = 4;

    static constexpr unsigned char SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    write_bytes(out, SIGNATURE, sizeof SIGNATURE);

    // Width, height, bit depth 1, greyscale, deflate, no filter, not
    // interlaced.
    unsigned char header[13] = {};
    put_u32(header, cells.size().width);
    put_u32(header + 4, cells.size().height);
    header[8] = 1;
    write_chunk(out, "IHDR", header, sizeof header);

    PngRows rows(cells);
    std::uint32_t adler = ADLER32_START;
    unsigned char data[ZLIB_HEADER + BLOCK_HEADER + MOST_BLOCK_BYTES + ADLER];
    for (std::size_t left = rows.size(), done = 0; left > 0; left -= done) {
        done = std::min(left, MOST_BLOCK_BYTES);
        unsigned char* at = data;
        if (left == rows.size()) {
            *at++ = 0x78;
            *at++ = 0x01;
        }
        const bool last = done == left;
        *at++ = last ? 1 : 0;
        *at++ = static_cast<unsigned char>(done & 0xFF);
        *at++ = static_cast<unsigned char>(done >> 8);
        *at++ = static_cast<unsigned char>(~done & 0xFF);
        *at++ = static_cast<unsigned char>((~done >> 8) & 0xFF);
        rows.copy(at, done);
        adler = adler32(at, done, adler);
        at += done;
        if (last) {
            put_u32(at, adler);
            at += ADLER;
        }
        write_chunk(out, "IDAT", data, static_cast<std::size_t>(at - data));
    }
    write_chunk(out, "IEND", nullptr, 0);
}

void draw_svg(const Cells& cells, TextOutput& out)
{
    const PictureSize size = cells.size();
    // crispEdges keeps a renderer from blurring the cells' edges into grey
    // at sizes that do not fall on whole pixels.
    out.write((FixedText<512>() << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                   "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\""
                                << size.width * SVG_CELL_PIXELS << "\" height=\"" << size.height * SVG_CELL_PIXELS
                                << "\" viewBox=\"0 0 " << size.width << ' ' << size.height
                                << "\" shape-rendering=\"crispEdges\">\n"
                                   "<rect width=\""
                                << size.width << "\" height=\"" << size.height << "\" fill=\"#fff\"/>\n")
                  .view());
    // Each run of set cells in a row is one rectangle, so no seam can show
    // between neighbouring cells.
    bool any = false;
    for (unsigned row = 0; row < size.height; ++row) {
        bool row_has_runs = false;
        for (unsigned column = 0; column < size.width;) {
            if (!cells.at(column, row)) {
                ++column;
                continue;
            }
            const unsigned start = column;
            while (column < size.width && cells.at(column, row))
                ++column;
            if (!any)
                out.write("<path fill=\"#000\" d=\"\n");
            any = row_has_runs = true;
            const unsigned run = column - start;
            out.write((FixedText<48>() << 'M' << start << ' ' << row << 'h' << run << "v1h-" << run << 'z').view());
        }
        if (row_has_runs)
            out.put('\n');
    }
    if (any)
        out.write("\"/>\n");
    out.write("</svg>\n");
}

} // namespace

std::optional<Format> format_named(std::string_view name)
{
    if (name == "text")
        return Format::TEXT;
    if (name == "pbm")
        return Format::PBM;
    if (name == "png")
        return Format::PNG;
    if (name == "svg")
        return Format::SVG;
    return std::nullopt;
}

void draw_bitmap(const Cells& cells, Format format, TextOutput& out)
{
    switch (format) {
    case Format::TEXT:
        draw_text(cells, out);
        break;
    case Format::PBM:
        draw_pbm(cells, out);
        break;
    case Format::PNG:
        draw_png(cells, out);
        break;
    case Format::SVG:
        draw_svg(cells, out);
        break;
    }
}
