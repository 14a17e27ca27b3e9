// libFuzzer target for the inflater, against zlib's: the fuzzer's bytes as a
// zlib stream, inflated into exactly as many bytes as zlib makes of them,
// one fewer and one more. Whole exactly when zlib ends there, to zlib's
// bytes, its checksum where zlib stopped reading; otherwise long or short
// as the count zlib made says, or damaged where zlib found a fault. Where
// zlib wants more, only whole is wrong: a stored block too long for the
// room left is long, and zlib reads the lengths of a block's codes from a
// code of none, which is damaged at once here.

#include "checksum/checksum.h"
#include "scanner/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

enum class Ending { END, FAULT, NO_MORE_INPUT, FULL };

// What zlib's raw inflater made of the stream after its header, no more
// than cap bytes.
struct ZlibInflation {
    Ending ending = Ending::FAULT;
    std::vector<unsigned char> out;
    std::size_t end = 0;
};

constexpr std::size_t MOST_INFLATED = std::size_t{1} << 20;

bool header_holds(const unsigned char* data, std::size_t size)
{
    return size >= 2 && (data[0] << 8 | data[1]) % 31 == 0 && (data[0] & 15) == 8 && data[0] >> 4 <= 7 &&
           (data[1] & 0x20) == 0;
}

ZlibInflation zlib_inflate(const unsigned char* data, std::size_t size)
{
    // Kept from run to run: clearing a new one each time would be most of
    // a run's time.
    static const std::unique_ptr<unsigned char[]> made(new unsigned char[MOST_INFLATED]);
    ZlibInflation result;
    z_stream inflater{};
    check(inflateInit2(&inflater, -MAX_WBITS) == Z_OK);
    inflater.next_in = const_cast<unsigned char*>(data) + 2;
    inflater.avail_in = static_cast<uInt>(size - 2);
    inflater.next_out = made.get();
    inflater.avail_out = static_cast<uInt>(MOST_INFLATED);
    const int status = inflate(&inflater, Z_FINISH);
    if (status == Z_STREAM_END)
        result.ending = Ending::END;
    else if (status == Z_DATA_ERROR)
        result.ending = Ending::FAULT;
    else if (inflater.avail_out == 0)
        result.ending = Ending::FULL;
    else
        result.ending = Ending::NO_MORE_INPUT;
    result.end = 2 + inflater.total_in;
    result.out.assign(made.get(), made.get() + inflater.total_out);
    inflateEnd(&inflater);
    return result;
}

// The stream inflated into memory of exactly out_size bytes, so that a
// write past it is a fault the sanitizers see.
void check_inflation(const unsigned char* data, std::size_t size, std::size_t out_size, const ZlibInflation& zlib)
{
    const std::unique_ptr<unsigned char[]> out(new unsigned char[out_size]);
    const Inflation inflation = inflate_exactly(data, size, out.get(), out_size);
    const std::size_t made = zlib.out.size();
    const bool whole = zlib.ending == Ending::END && made == out_size;
    check((inflation.result == Inflated::WHOLE) == whole);
    if (whole) {
        check(std::equal(zlib.out.begin(), zlib.out.end(), out.get()));
        check(inflation.end == zlib.end);
        check(adler32(out.get(), out_size) == ::adler32(1, out.get(), static_cast<uInt>(out_size)));
    } else if (made > out_size) {
        // Every byte up to the fault or the end is made before it is seen.
        check(inflation.result == Inflated::LONG);
    } else if (zlib.ending == Ending::END) {
        check(inflation.result == Inflated::SHORT);
    } else if (zlib.ending == Ending::FAULT) {
        check(inflation.result == Inflated::DAMAGED);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!header_holds(data, size)) {
        const std::unique_ptr<unsigned char[]> out(new unsigned char[1]);
        check(inflate_exactly(data, size, out.get(), 1).result == (size < 2 ? Inflated::SHORT : Inflated::DAMAGED));
        return 0;
    }
    const ZlibInflation zlib = zlib_inflate(data, size);
    if (zlib.ending == Ending::FULL)
        return 0;
    const std::size_t made = zlib.out.size();
    check_inflation(data, size, made, zlib);
    check_inflation(data, size, made + 1, zlib);
    if (made > 0)
        check_inflation(data, size, made - 1, zlib);
    return 0;
}
