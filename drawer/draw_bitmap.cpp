#include "drawer/draw_bitmap.h"

#include "textio/fixed_text.h"

namespace {

// Large enough to see at once, and the cells stay whole pixels.
constexpr int SVG_CELL_PIXELS = 10;

bool is_set(const Bitmap& bitmap, int row, int column)
{
    const std::size_t at = static_cast<std::size_t>(row) * BYTES_PER_ROW + static_cast<std::size_t>(column / CELLS_PER_BYTE);
    return (bitmap[at] >> (CELLS_PER_BYTE - 1 - column % CELLS_PER_BYTE) & 1) != 0;
}

void draw_text(const Bitmap& bitmap, TextOutput& out)
{
    for (int row = 0; row < ROWS; ++row) {
        char line[CELLS_PER_ROW + 1];
        for (int column = 0; column < CELLS_PER_ROW; ++column)
            line[column] = static_cast<char>(is_set(bitmap, row, column) ? SET_CELL : CLEAR_CELL);
        line[CELLS_PER_ROW] = '\n';
        out.write(std::string_view(line, sizeof line));
    }
}

void draw_pbm(const Bitmap& bitmap, TextOutput& out)
{
    // P4 packs a row into bytes, the leftmost pixel in the top bit and 1 for
    // black, and pads it to whole bytes: exactly the listing's own layout.
    out.write((FixedText<16>() << "P4\n" << CELLS_PER_ROW << ' ' << ROWS << '\n').view());
    out.write(std::string_view(reinterpret_cast<const char*>(bitmap.data()), bitmap.size()));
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
            if (!is_set(bitmap, row, column)) {
                ++column;
                continue;
            }
            const int start = column;
            while (column < CELLS_PER_ROW && is_set(bitmap, row, column))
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
