#include "drawer/draw_bitmap.h"

#include "checksum/checksum.h"
#include "textio/fixed_text.h"

#include <algorithm>
#include <cstdint>

namespace {

// Large enough to see at once, and the cells stay whole pixels.
constexpr int SVG_CELL_PIXELS = 10;

void draw_pbm(const Bitmap& bitmap, TextOutput& out)
{
    // P4 packs a row into bytes, the leftmost pixel in the top bit and 1 for
    // black, and pads it to whole bytes: exactly the listing's own layout.
    out.write((FixedText<16>() << "P4\n" << CELLS_PER_ROW << ' ' << ROWS << '\n').view());
    out.write(std::string_view(reinterpret_cast<const char*>(bitmap.data()), bitmap.size()));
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

void draw_png(const Bitmap& bitmap, TextOutput& out)
{
    // Each row is a filter byte (none) and the listing's own five bytes,
    // inverted: 1 is white in a greyscale PNG.
    constexpr std::size_t ROW_BYTES = 1 + BYTES_PER_ROW;
    constexpr std::size_t RAW_BYTES = ROWS * ROW_BYTES;
    // A zlib stream of one stored block: nothing to compress in 192 bytes
    // is worth a compressor's code.
    constexpr std::size_t ZLIB_HEADER = 2;
    constexpr std::size_t BLOCK_HEADER = 5;
    constexpr std::size_t IDAT_BYTES = ZLIB_HEADER + BLOCK_HEADER + RAW_BYTES + 4;
    static_assert(RAW_BYTES <= 0xFFFF, "one stored block holds the image");

    static constexpr unsigned char SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    write_bytes(out, SIGNATURE, sizeof SIGNATURE);

    // Width, height, bit depth 1, greyscale, deflate, no filter, not
    // interlaced.
    unsigned char header[13] = {};
    put_u32(header, CELLS_PER_ROW);
    put_u32(header + 4, ROWS);
    header[8] = 1;
    write_chunk(out, "IHDR", header, sizeof header);

    unsigned char data[IDAT_BYTES] = {0x78, 0x01, 0x01, RAW_BYTES & 0xFF, RAW_BYTES >> 8,
                                      ~RAW_BYTES & 0xFF, (~RAW_BYTES >> 8) & 0xFF};
    unsigned char* const raw = data + ZLIB_HEADER + BLOCK_HEADER;
    for (std::size_t row = 0; row < ROWS; ++row) {
        raw[row * ROW_BYTES] = 0;
        for (std::size_t byte = 0; byte < BYTES_PER_ROW; ++byte)
            raw[row * ROW_BYTES + 1 + byte] = static_cast<unsigned char>(~bitmap[row * BYTES_PER_ROW + byte]);
    }
    put_u32(raw + RAW_BYTES, adler32(raw, RAW_BYTES));
    write_chunk(out, "IDAT", data, sizeof data);
    write_chunk(out, "IEND", nullptr, 0);
}

void draw_svg(const Bitmap& bitmap, TextOutput& out)
{
    // crispEdges keeps a renderer from blurring the cells' edges into grey
    // at sizes that do not fall on whole pixels.
    out.write((FixedText<512>() << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                   "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\""
                                << CELLS_PER_ROW * SVG_CELL_PIXELS << "\" height=\"" << ROWS * SVG_CELL_PIXELS
                                << "\" viewBox=\"0 0 " << CELLS_PER_ROW << ' ' << ROWS
                                << "\" shape-rendering=\"crispEdges\">\n"
                                   "<rect width=\""
                                << CELLS_PER_ROW << "\" height=\"" << ROWS << "\" fill=\"#fff\"/>\n")
                  .view());
    // Each run of set cells in a row is one rectangle, so no seam can show
    // between neighbouring cells.
    bool any = false;
    for (int row = 0; row < ROWS; ++row) {
        bool row_has_runs = false;
        for (int column = 0; column < CELLS_PER_ROW;) {
            if (!cell_is_set(bitmap, row, column)) {
                ++column;
                continue;
            }
            const int start = column;
            while (column < CELLS_PER_ROW && cell_is_set(bitmap, row, column))
                ++column;
            if (!any)
                out.write("<path fill=\"#000\" d=\"\n");
            any = row_has_runs = true;
            const int run = column - start;
            out.write((FixedText<32>() << 'M' << start << ' ' << row << 'h' << run << "v1h-" << run << 'z').view());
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

void draw_bitmap(const Bitmap& bitmap, Format format, TextOutput& out)
{
    switch (format) {
    case Format::TEXT:
        draw_text(bitmap, out);
        break;
    case Format::PBM:
        draw_pbm(bitmap, out);
        break;
    case Format::PNG:
        draw_png(bitmap, out);
        break;
    case Format::SVG:
        draw_svg(bitmap, out);
        break;
    }
}
