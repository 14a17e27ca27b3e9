/*
 * Turns the text of an option's argument into a PictureSize or a Layout. Both functions read the
 * argument of the option next() has just returned, and may dereference the result at the end only
 * because usage_error() does not come back.
 */
#include "companion/picture_options.h"

#include "textio/fixed_text.h"

#include <iterator>
#include <optional>

namespace {

using Text = FixedText<512>;

} // namespace

PictureSize size_argument(CommandLine& command_line)
{
    const std::optional<PictureSize> size = parse_picture_size(command_line.argument());
    if (!size)
        command_line.usage_error((Text() << "--size takes WxH, each side a number of cells from 1 to " << MAX_PICTURE_SIDE
                                         << ", not '" << command_line.argument() << '\'')
                                     .view());
    return *size;
}

Layout layout_argument(CommandLine& command_line)
{
    const std::optional<Layout> layout = layout_named(command_line.argument());
    if (!layout) {
        Text reason;
        reason << "unknown layout '" << command_line.argument() << "': the layouts are ";
        // Joins the names as a sentence does: nothing before the first, " and " before the last, a
        // comma before the others.
        for (const LayoutName& known : LAYOUT_NAMES)
            reason << (&known == LAYOUT_NAMES ? "" : &known == std::end(LAYOUT_NAMES) - 1 ? " and " : ", ") << known.name;
        command_line.usage_error(reason.view());
    }
    return *layout;
}
