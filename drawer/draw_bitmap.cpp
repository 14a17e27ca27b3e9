#include "drawer/draw_bitmap.h"

#include <string>

namespace {

constexpr char CLEAR_CELL = '.';
// Large enough to see at once, and the cells stay whole pixels.
constexpr int SVG_CELL_PIXELS = 10;

bool is_set(const Bitmap& bitmap, int row, int column)
{
    const auto byte = bitmap[static_cast<std::size_t>(row * BYTES_PER_ROW + column / CELLS_PER_BYTE)];
    return (byte >> (CELLS_PER_BYTE - 1 - column % CELLS_PER_BYTE) & 1U) != 0;
}

void draw_text(const Bitmap& bitmap, TextOutput& out)
{
    for (int row = 0; row < ROWS; ++row) {
        std::string line;
        for (int column = 0; column < CELLS_PER_ROW; ++column)
            line += is_set(bitmap, row, column) ? static_cast<char>(SET_CELL) : CLEAR_CELL;
        out.write(line + '\n');
    }
}

void draw_pbm(const Bitmap& bitmap, TextOutput& out)
{
    // P4 packs a row into bytes, the leftmost pixel in the top bit and 1 for
    // black, and pads it to whole bytes: exactly the listing's own layout.
    out.write("P4\n" + std::to_string(CELLS_PER_ROW) + ' ' + std::to_string(ROWS) + '\n');
    out.write(std::string(bitmap.begin(), bitmap.end()));
}

void draw_svg(const Bitmap& bitmap, TextOutput& out)
{
    const std::string width = std::to_string(CELLS_PER_ROW);
    const std::string height = std::to_string(ROWS);
    // crispEdges keeps a renderer from blurring the cells' edges into grey
    // at sizes that do not fall on whole pixels.
    out.write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
              std::to_string(CELLS_PER_ROW * SVG_CELL_PIXELS) + "\" height=\"" +
              std::to_string(ROWS * SVG_CELL_PIXELS) + "\" viewBox=\"0 0 " + width + ' ' + height +
              "\" shape-rendering=\"crispEdges\">\n"
              "<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"#fff\"/>\n");
    // Each run of set cells in a row is one rectangle, so no seam can show
    // between neighbouring cells.
    std::string path;
    for (int row = 0; row < ROWS; ++row) {
        for (int column = 0; column < CELLS_PER_ROW;) {
            if (!is_set(bitmap, row, column)) {
                ++column;
                continue;
            }
            const int start = column;
            while (column < CELLS_PER_ROW && is_set(bitmap, row, column))
                ++column;
            const std::string run = std::to_string(column - start);
            path += 'M' + std::to_string(start) + ' ' + std::to_string(row) + 'h' + run + "v1h-" + run + "z";
        }
        if (!path.empty() && path.back() != '\n')
            path += '\n';
    }
    if (!path.empty())
        out.write("<path fill=\"#000\" d=\"\n" + path + "\"/>\n");
    out.write("</svg>\n");
}

} // namespace

std::optional<Format> format_named(std::string_view name)
{
    if (name == "text")
        return Format::TEXT;
    if (name == "pbm")
        return Format::PBM;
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
    case Format::SVG:
        draw_svg(bitmap, out);
        break;
    }
}
