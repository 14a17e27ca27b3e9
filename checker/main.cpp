#include "checker/check_picture.h"
#include "checker/fix_picture.h"
#include "checker/listing_format.h"
#include "companion/command_line.h"
#include "companion/diagnostics.h"
#include "companion/named_input.h"
#include "companion/named_output.h"
#include "companion/number_pattern.h"
#include "companion/picture_options.h"
#include "picture/layout.h"
#include "platform/output_file.h"
#include "platform/standard_streams.h"
#include "textio/byte_buffer.h"
#include "textio/fixed_text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

namespace {

constexpr const char* USAGE =
    "Usage: bitmap2db-check [-q] [--size=WxH] [--fix | --diff] [--tab-size=N]\n"
    "                       [FILE...]\n"
    "   or: bitmap2db-check [-q] [--size=WxH] -o LISTING [-f FORMAT]\n"
    "                       [--layout=NAME] [--label=NAME] [--remove=MADE]... [FILE]\n"
    "   or: bitmap2db-check [-q] [--size=WxH] -o LISTING [-f FORMAT]\n"
    "                       [--layout=NAME] --label=PATTERN [--remove=MADE]...\n"
    "                       FILE...\n"
    "Says where bitmap2db will misread each picture FILE, in the form\n"
    "FILE:LINE:COLUMN: warning: TEXT. With no FILE, or when FILE is -,\n"
    "reads standard input.\n"
    "\n"
    "  -q, --quiet           print no messages; only the exit status tells\n"
    "      --size=WxH        pictures of W x H cells, each side 1 to 4096 (40x32)\n"
    "      --fix             mend in place what has one meaning, then say what is\n"
    "                        left; a picture from standard input goes to\n"
    "                        standard output, the messages to standard error\n"
    "      --diff            change nothing: print what --fix would change, as a\n"
    "                        unified diff, and what it would leave on standard error\n"
    "      --tab-size=N      tab stops every N cells for --fix and --diff (8), N at\n"
    "                        most W\n"
    "  -o, --output=LISTING  when no FILE has a warning, write bitmap2db's listing\n"
    "                        of each to LISTING; when one has, leave LISTING be\n"
    "  -f, --format=FORMAT   with -o: db (the default), byte, acme, gas, z80, c,\n"
    "                        xbm, bin\n"
    "      --layout=NAME     the order of the bytes -o writes: rows (the default),\n"
    "                        rows-lsb, pages or tiles; -f xbm: rows-lsb alone\n"
    "      --label=NAME      with -o: label the bytes NAME (-f c and xbm: LISTING's\n"
    "                        stem); --label=PATTERN labels each FILE by its number\n"
    "                        from 0 in PATTERN's one %d (or %Nd, %0Nd): walk%d;\n"
    "                        -f bin takes none, and writes each FILE's bytes in turn\n"
    "      --remove=MADE     with -o: when no listing is written, remove MADE too,\n"
    "                        a file made from an older LISTING, such as its image\n"
    "  -h, --help            print this help and exit\n"
    "      --version         print the version and exit\n"
    "\n"
    "Exit status: 0 when no picture has a warning, 1 when one has, or with\n"
    "--diff when there is something to change, 2 on trouble: a usage error,\n"
    "a file that cannot be opened, read or written, output that cannot be\n"
    "written.\n";

// --fix and --diff: what is done with what can be mended.
enum class Mending { NONE, FIX, DIFF };

// The long options of this program alone, beyond any character.
constexpr int FIX = 0x200;
constexpr int DIFF = 0x201;
constexpr int TAB_SIZE = 0x202;
constexpr int LABEL = 0x203;
constexpr int SIZE = 0x204;
constexpr int LAYOUT = 0x205;

// Where what is said of the pictures goes.
struct Outputs {
    TextOutput& messages; // standard output, as text for people
    TextOutput& data;     // standard output, byte for byte: pictures, diffs
    TextOutput& aside;    // standard error, as text for people
};

// A usage error's reason, put together without printf, whose Windows
// version alone would make the program half as big again.
using Text = FixedText<512>;

// The status a check ends in, what went wrong said first.
int status_of(CheckResult result, std::string_view name, const TextInput& in, Diagnostics& diagnostics)
{
    switch (result) {
    case CheckResult::CLEAN:
        return EXIT_FINE;
    case CheckResult::WARNED:
        return EXIT_PROBLEM;
    case CheckResult::READ_FAILED:
        diagnostics.error(name, in.error());
        return EXIT_TROUBLE;
    case CheckResult::OUT_OF_MEMORY:
        diagnostics.error(name, ENOMEM);
        return EXIT_TROUBLE;
    }
    return EXIT_TROUBLE;
}

// Checks one operand, into cells when given, which the listing is then made
// of; what is said of it goes out before any error, so the two streams keep
// their order where they meet.
int check(const char* path, PictureSize size, Cells* cells, TextOutput& out, bool quiet, Diagnostics& diagnostics)
{
    NamedInput input(path);
    if (!input.is_open()) {
        diagnostics.error(input.name(), input.open_error());
        return EXIT_TROUBLE;
    }
    if (cells != nullptr && !cells->allocate(size)) {
        diagnostics.error(input.name(), ENOMEM);
        return EXIT_TROUBLE;
    }
    TextInput in(input.source());
    const CheckResult result = check_picture(in, input.name(), quiet ? nullptr : &out, size, cells);
    out.flush();
    return status_of(result, input.name(), in, diagnostics);
}

// Where -o writes the listing and how, and the files made from an older
// one, which go with it.
struct Listing {
    const char* path = nullptr;
    MadeFiles made;
    const ListingFormat* format = LISTING_FORMATS;
    Layout layout = Layout::ROWS;
    // One picture's label, or, numbered, the listing's name, the pattern's
    // with its number left out.
    Label label;
    bool numbered = false;
    NumberPattern pattern;
};

// The pictures of a listing, each kept until every one is checked, with its
// label: the C library's memory, so that too little of it is told.
class Pictures {
public:
    explicit Pictures(std::size_t count)
        : count_(count), cells_(static_cast<Cells*>(std::malloc(count * sizeof(Cells)))),
          listed_(static_cast<ListedPicture*>(std::malloc(count * sizeof(ListedPicture)))),
          labels_(static_cast<char*>(std::malloc(count * LABEL_ROOM)))
    {
        if (allocated()) {
            for (std::size_t picture = 0; picture < count; ++picture)
                new (&cells_[picture]) Cells;
        }
    }
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;
    ~Pictures()
    {
        if (allocated()) {
            for (std::size_t picture = 0; picture < count_; ++picture)
                cells_[picture].~Cells();
        }
        std::free(cells_);
        std::free(listed_);
        std::free(labels_);
    }
    [[nodiscard]] bool allocated() const { return cells_ != nullptr && listed_ != nullptr && labels_ != nullptr; }
    Cells& cells(std::size_t picture) { return cells_[picture]; }
    // The pictures, each labelled as the listing says.
    const ListedPicture* listed(const Listing& listing)
    {
        for (std::size_t picture = 0; picture < count_; ++picture) {
            char* const label = labels_ + picture * LABEL_ROOM;
            if (listing.numbered)
                listing.pattern.name(picture, label);
            listed_[picture] = {listing.numbered ? std::string_view(label) : listing.label.view(), &cells_[picture]};
        }
        return listed_;
    }

    // Room for a label the pattern makes, which is one only when it fits.
    static constexpr std::size_t LABEL_ROOM = 128;

private:
    std::size_t count_;
    Cells* cells_;
    ListedPicture* listed_;
    char* labels_;
};

// Checks each picture and, only when none has a warning, writes the listing
// of them all to output, once, whole; otherwise leaves an older one as it
// was, and takes away what --remove names, so that a rule written by hand
// leaves nothing made from it either. Each picture is checked, that every
// warning is said.
int check_into(const char* const* paths, std::size_t count, PictureSize size, const Listing& listing,
               NamedOutput& output, TextOutput& out, bool quiet, Diagnostics& diagnostics)
{
    for (std::size_t picture = 0; picture < count; ++picture) {
        if (names_the_input(paths[picture], output, listing.made, diagnostics))
            return EXIT_TROUBLE;
    }
    Pictures pictures(count);
    if (!pictures.allocated()) {
        diagnostics.error("not enough memory for the pictures");
        return EXIT_TROUBLE;
    }
    int status = EXIT_FINE;
    for (std::size_t picture = 0; picture < count; ++picture)
        status = std::max(status, check(paths[picture], size, &pictures.cells(picture), out, quiet, diagnostics));
    if (status != EXIT_FINE)
        return listing.made.remove(diagnostics, status);
    if (!output.opened(diagnostics))
        return EXIT_TROUBLE;
    if (!write_listing(*listing.format, listing.label.view(), pictures.listed(listing), count, listing.layout,
                       output.text())) {
        diagnostics.error(output.name(), ENOMEM);
        return EXIT_TROUBLE;
    }
    return output.finish(diagnostics, EXIT_FINE);
}

// What the command line asks for.
struct Settings {
    bool quiet = false;
    PictureSize size = DEFAULT_PICTURE_SIZE;
    Mending mending = Mending::NONE;
    std::size_t tab_size = DEFAULT_TAB_SIZE;
    Listing listing;
};

// What options were given whose meaning waits for the others: the format,
// the label and the layout -o takes, and the tab size, at most the width.
struct Given {
    bool format = false;
    const char* label = nullptr;
    std::optional<Layout> layout;
    const char* tab_size = nullptr;
};

// Mends one operand, or shows how, then says what is left. A file is taken
// whole, then closed, so that it can be replaced.
int mend(const char* path, const Settings& settings, Outputs outputs, Diagnostics& diagnostics)
{
    const bool standard_input = std::strcmp(path, "-") == 0;
    const std::string_view name = standard_input ? NamedInput::STANDARD_INPUT_NAME : path;
    const Mending mending = settings.mending;
    const bool quiet = settings.quiet;
    const std::size_t most = most_mended_bytes(settings.size);
    ByteBuffer picture;
    {
        NamedInput input(path);
        const int error = input.is_open() ? picture.read_all(input.source(), most) : input.open_error();
        if (error == EFBIG) {
            diagnostics.error(name, (Text() << "larger than the " << (most >> 20) << " MiB that --fix and --diff read")
                                        .view());
            return EXIT_PROBLEM;
        }
        if (error != 0) {
            diagnostics.error(name, error);
            return EXIT_TROUBLE;
        }
    }
    ByteBuffer mended;
    if (!fix_picture(picture.view(), settings.size, settings.tab_size, mended)) {
        diagnostics.error(name, ENOMEM);
        return EXIT_TROUBLE;
    }
    const bool changed = mended.view() != picture.view();
    if (mending == Mending::FIX && standard_input) {
        outputs.data.write(mended.view());
        outputs.data.flush();
    } else if (mending == Mending::FIX && changed) {
        NamedOutput output(path, LineEnding::LF);
        if (!output.opened(diagnostics))
            return EXIT_TROUBLE;
        output.text().write(mended.view());
        if (output.finish(diagnostics, EXIT_FINE) != EXIT_FINE)
            return EXIT_TROUBLE;
    } else if (mending == Mending::DIFF && changed && !quiet) {
        write_diff(name, picture.view(), mended.view(), outputs.data);
        outputs.data.flush();
    }
    // Beside a picture or a diff on standard output, the messages keep out
    // of its way.
    TextOutput& said = mending == Mending::DIFF || standard_input ? outputs.aside : outputs.messages;
    MemorySource source(mended.view());
    TextInput in(source);
    const CheckResult result = check_picture(in, name, quiet ? nullptr : &said, settings.size);
    said.flush();
    const int status = status_of(result, name, in, diagnostics);
    return mending == Mending::DIFF && changed ? std::max(status, EXIT_PROBLEM) : status;
}

// The tab size --tab-size gives, from 1 to the width; a usage error else.
std::size_t tab_size_of(CommandLine& command_line, const char* text, unsigned width)
{
    const std::string_view given = text;
    std::size_t size = 0;
    const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), size);
    if (error != std::errc() || end != given.data() + given.size() || size < 1 || size > width)
        command_line.usage_error(
            (Text() << "--tab-size takes a number of cells from 1 to " << width << ", not '" << given << '\'').view());
    return size;
}

// The format -f names; an unknown one ends the program, its one line
// naming the formats there are.
const ListingFormat* format_of(const CommandLine& command_line, Diagnostics& diagnostics)
{
    const std::string_view name = command_line.argument();
    const ListingFormat* const format = listing_format_named(name);
    if (format == nullptr) {
        Text reason;
        reason << "unknown format '" << name << "': the formats are ";
        for (const ListingFormat& known : LISTING_FORMATS)
            reason << (&known == LISTING_FORMATS ? "" : &known == std::end(LISTING_FORMATS) - 1 ? " and " : ", ")
                   << known.name;
        diagnostics.error(reason.view());
        std::exit(EXIT_TROUBLE);
    }
    return format;
}

// What a label must be, as a usage error says it.
constexpr std::string_view LABEL_RULE = "a letter, then at most 30 letters, digits and '_'";
static_assert(MOST_LABEL_LENGTH == 31, "LABEL_RULE says 30");

// Each picture's label by the pattern, from 0: each one that every
// assembler takes, or a usage error that names the first that is not.
void number_labels(CommandLine& command_line, Listing& listing, const char* pattern, std::size_t pictures)
{
    Text reason;
    if (!listing.pattern.read(pattern, {"label", "walk%d or walk%02d"}, reason))
        command_line.usage_error(reason.view());
    char label[Pictures::LABEL_ROOM];
    const bool fits = listing.pattern.most_size() <= sizeof label;
    for (std::size_t picture = 0; picture < pictures; ++picture) {
        if (fits)
            listing.pattern.name(picture, label);
        if (!fits || !is_label(label))
            command_line.usage_error((Text() << "--label=" << pattern << " labels picture " << picture << " '"
                                             << (fits ? std::string_view(label) : std::string_view(pattern))
                                             << "', where a label takes " << LABEL_RULE)
                                         .view());
    }
    listing.numbered = true;
    listing.pattern.stem(label);
    listing.label << label;
}

// The label -o writes, given or, for a format that needs one, made; several
// pictures take a pattern, that labels each.
void label_listing(CommandLine& command_line, Listing& listing, const char* label)
{
    const ListingFormat& format = *listing.format;
    const auto pictures = static_cast<std::size_t>(std::max(command_line.operand_count(), 1));
    // An XBM is one picture, which image tools read; C arrays hold several.
    if (format.rows_lsb && pictures > 1)
        command_line.usage_error(
            (Text() << "-f " << format.name << " holds one picture: give several -f c --layout=rows-lsb").view());
    if (label != nullptr && *format.label == '\0')
        command_line.usage_error((Text() << "-f " << format.name << " takes no --label").view());
    if (label != nullptr && std::strchr(label, '%') != nullptr) {
        number_labels(command_line, listing, label, pictures);
        return;
    }
    if (pictures > 1 && *format.label != '\0')
        command_line.usage_error(
            (label == nullptr ? Text() << "several pictures take --label=PATTERN, each labelled by its number, as "
                                          "--label=walk%d"
                              : Text() << "--label=" << label << " labels one picture: label several by a pattern, "
                                       << "as --label=" << label << "%d")
                .view());
    if (label != nullptr && !is_label(label))
        command_line.usage_error((Text() << "--label takes " << LABEL_RULE << ", not '" << label << '\'').view());
    if (label != nullptr)
        listing.label << label;
    else if (format.named && std::strcmp(listing.path, "-") == 0)
        command_line.usage_error((Text() << "-f " << format.name << " -o - needs --label, the "
                                         << (format.rows_lsb ? "bitmap's" : "array's") << " name")
                                     .view());
    else if (format.named)
        listing.label = label_of_file(listing.path);
}

// The layout -o writes: the one asked for, which a format of its own layout
// takes only when it is that one.
void lay_out_listing(CommandLine& command_line, Listing& listing, const std::optional<Layout>& layout)
{
    const ListingFormat& format = *listing.format;
    if (format.rows_lsb && layout && *layout != Layout::ROWS_LSB)
        command_line.usage_error((Text() << "-f " << format.name << " is always in rows-lsb, not " << name_of(*layout))
                                     .view());
    listing.layout = format.rows_lsb ? Layout::ROWS_LSB : layout.value_or(Layout::ROWS);
}

// What -o asks for, once every option is read: the options of -o without
// it, and with it what does not go with it, are usage errors. The layout
// goes with any call, so that one set of options serves a build's every
// step: only -o writes bytes that it orders.
void settle_listing(CommandLine& command_line, Settings& settings, const Given& given)
{
    Listing& listing = settings.listing;
    const bool format_given = given.format;
    const char* const label = given.label;
    // Tab stops stand within the width, as no cell stands past it.
    settings.tab_size = given.tab_size != nullptr ? tab_size_of(command_line, given.tab_size, settings.size.width)
                                                  : std::min<std::size_t>(DEFAULT_TAB_SIZE, settings.size.width);
    if (listing.path == nullptr) {
        if (!listing.made.empty() || format_given || label != nullptr)
            command_line.usage_error(
                (Text() << (format_given ? "--format" : label != nullptr ? "--label" : "--remove") << " goes with -o")
                    .view());
        return;
    }
    if (settings.mending != Mending::NONE)
        command_line.usage_error("-o does not go with --fix or --diff");
    const char* const* const operands = command_line.operands();
    if (std::count_if(operands, operands + command_line.operand_count(),
                      [](const char* operand) { return std::strcmp(operand, "-") == 0; }) > 1)
        command_line.usage_error("'-' given more than once: standard input is one picture, read once");
    label_listing(command_line, listing, label);
    lay_out_listing(command_line, listing, given.layout);
}

Settings settings_of(CommandLine& command_line, Diagnostics& diagnostics)
{
    Settings settings;
    Listing& listing = settings.listing;
    Given given;
    for (int option = 0; (option = command_line.next()) != CommandLine::DONE;) {
        if (option == 'q') {
            settings.quiet = true;
        } else if (option == 'o') {
            listing.path = command_line.argument();
        } else if (option == 'r') {
            listing.made.add(command_line);
        } else if (option == 'f') {
            listing.format = format_of(command_line, diagnostics);
            given.format = true;
        } else if (option == LABEL) {
            given.label = command_line.argument();
        } else if (option == TAB_SIZE) {
            given.tab_size = command_line.argument();
        } else if (option == SIZE) {
            settings.size = size_argument(command_line);
        } else if (option == LAYOUT) {
            given.layout = layout_argument(command_line);
        } else {
            const Mending asked = option == FIX ? Mending::FIX : Mending::DIFF;
            if (settings.mending != Mending::NONE && settings.mending != asked)
                command_line.usage_error("--fix and --diff do not go together");
            settings.mending = asked;
        }
    }
    settle_listing(command_line, settings, given);
    return settings;
}

} // namespace

int main(int argc, char* argv[])
{
    static const option OPTIONS[] = {{"quiet", no_argument, nullptr, 'q'},
                                     {"fix", no_argument, nullptr, FIX},
                                     {"diff", no_argument, nullptr, DIFF},
                                     {"tab-size", required_argument, nullptr, TAB_SIZE},
                                     {"output", required_argument, nullptr, 'o'},
                                     {"remove", required_argument, nullptr, 'r'},
                                     {"format", required_argument, nullptr, 'f'},
                                     {"label", required_argument, nullptr, LABEL},
                                     {"size", required_argument, nullptr, SIZE},
                                     {"layout", required_argument, nullptr, LAYOUT},
                                     {nullptr, 0, nullptr, 0}};
    StandardError standard_error;
    Diagnostics diagnostics("bitmap2db-check", standard_error);
    CommandLine command_line(argc, argv, diagnostics, {USAGE, "bitmap2db-check " BITMAP2DB_VERSION "\n"}, "qo:f:", OPTIONS);
    const Settings settings = settings_of(command_line, diagnostics);
    const bool quiet = settings.quiet;

    StandardTextOutput standard_output;
    if (settings.listing.path != nullptr) {
        const Listing& listing = settings.listing;
        NamedOutput output(listing.path, listing.format->raw ? LineEnding::LF : LineEnding::CR_LF);
        // The messages keep clear of a listing on standard output, by any
        // name.
        const bool listing_on_standard_output = output.file().kind() == OutputKind::STANDARD_OUTPUT;
        ByteSink* const messages = listing_on_standard_output ? static_cast<ByteSink*>(&standard_error) : &standard_output;
        TextOutput out(*messages, PEOPLE_LINE_ENDING);
        // No operand is standard input.
        const char* const standard_input = "-";
        const int operands = command_line.operand_count();
        const char* const* const paths = operands > 0 ? command_line.operands() : &standard_input;
        const int status = check_into(paths, static_cast<std::size_t>(std::max(operands, 1)), settings.size, listing,
                                      output, out, quiet, diagnostics);
        return listing_on_standard_output ? status : diagnostics.close(out, STANDARD_OUTPUT_NAME, status);
    }
    TextOutput out(standard_output, PEOPLE_LINE_ENDING);
    StandardOutput standard_bytes;
    TextOutput data(standard_bytes, LineEnding::LF);
    StandardError standard_aside;
    TextOutput aside(standard_aside, PEOPLE_LINE_ENDING);
    auto one = [&](const char* path) {
        if (settings.mending == Mending::NONE)
            return check(path, settings.size, nullptr, out, quiet, diagnostics);
        return mend(path, settings, {out, data, aside}, diagnostics);
    };
    int status = command_line.operand_count() == 0 ? one("-") : EXIT_FINE;
    for (int operand = 0; operand < command_line.operand_count(); ++operand)
        status = std::max(status, one(command_line.operand(operand)));
    if (data.failed()) {
        // Said once, though the messages failed as well.
        out.close();
        diagnostics.error(STANDARD_OUTPUT_NAME, data.error());
        return EXIT_TROUBLE;
    }
    return diagnostics.close(out, STANDARD_OUTPUT_NAME, status);
}
