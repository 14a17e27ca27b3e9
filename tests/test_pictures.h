#ifndef BITMAP2DB_TESTS_TEST_PICTURES_H
#define BITMAP2DB_TESTS_TEST_PICTURES_H

// The pictures the checker's and the fixer's tests start from, and the ways
// they make mistakes in them.

#include "picture/picture.h"

#include "core_runs.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

constexpr auto WIDTH = static_cast<std::size_t>(CELLS_PER_ROW);
// A line of the clean picture with its LF, for places in the whole text.
constexpr std::size_t LINE = WIDTH + 1;

// A picture with a set pixel in every row, at a place of its own.
inline std::vector<std::string> clean_lines()
{
    std::vector<std::string> lines;
    for (std::size_t row = 0; row < static_cast<std::size_t>(ROWS); ++row) {
        std::string line(WIDTH, '.');
        line[row] = 'o';
        line[WIDTH - 1 - row] = 'o';
        lines.push_back(line);
    }
    return lines;
}

inline std::string joined(const std::vector<std::string>& lines, const std::string& ending = "\n", bool last_newline = true)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += lines[i] + (i + 1 < lines.size() || last_newline ? ending : "");
    return text;
}

// The clean picture with line `line` (counted from 1) changed.
template <typename Change>
std::string with_line(std::size_t line, Change change)
{
    std::vector<std::string> lines = clean_lines();
    change(lines[line - 1]);
    return joined(lines);
}

inline std::string first_lines(std::size_t count)
{
    std::vector<std::string> lines = clean_lines();
    lines.resize(count);
    return joined(lines);
}

inline std::string replaced(std::string text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

inline const std::string CLEAN = joined(clean_lines());

// The clean picture drawn with spaces, each line stripped of the spaces
// that end it, as editors do.
inline std::string stripped_picture()
{
    std::vector<std::string> lines = clean_lines();
    for (std::string& line : lines) {
        std::replace(line.begin(), line.end(), '.', ' ');
        line.erase(line.find_last_not_of(' ') + 1);
    }
    return joined(lines);
}

// Pictures drawn the way people draw them, each now and then with one of
// the mistakes they make.
class Drawings : public Random {
public:
    using Random::Random;

    std::vector<std::string> lines()
    {
        std::vector<std::string> lines;
        for (int row = 0; row < ROWS; ++row) {
            std::string line;
            for (std::size_t cell = 0; cell < WIDTH; ++cell)
                line += number(5) < 2 ? 'o' : ".. -"[number(4)];
            lines.push_back(line);
        }
        lines[number(lines.size())][number(WIDTH)] = 'o';
        return lines;
    }

    // Clean or not: a mix of what must give no warning (CR, line endings,
    // blank lines after, a SUB, unusual bytes) and of mistakes.
    std::string any()
    {
        std::vector<std::string> drawn = lines();
        for (std::string& line : drawn) {
            const std::size_t roll = number(400);
            if (roll < 3)
                line.erase(number(line.size()), 1 + number(3));
            else if (roll < 6)
                line.insert(number(line.size()), 1 + number(2), 'o');
            else if (roll < 9)
                line[number(line.size())] = static_cast<char>(number(256));
            else if (roll < 12)
                line.insert(number(line.size()), 1 + number(3), '\r');
        }
        const bool cut = number(4) == 0;
        if (cut)
            drawn.resize(number(drawn.size()));
        // The end of the input is where a long line is easiest to overlook.
        if (!drawn.empty() && number(8) == 0)
            drawn.back() += std::string(1 + number(4), 'o');
        std::string text = joined(drawn, number(2) == 0 ? "\n" : "\r\n", number(3) != 0);
        // A picture cut short on purpose.
        if (cut && number(2) == 0)
            text += '\x1a';
        if (number(6) == 0)
            text += std::string(number(4), '\n') + (number(2) == 0 ? "  \t" : "o");
        if (number(6) == 0)
            text.insert(number(text.size() + 1), 1, '\x1a');
        if (number(20) == 0)
            text.insert(0, "\xef\xbb\xbf");
        if (number(20) == 0)
            text = replaced(text, 'o', 'O');
        return text;
    }
};

#endif
