#ifndef BITMAP2DB_CHECKER_KEPT_PICTURE_H
#define BITMAP2DB_CHECKER_KEPT_PICTURE_H

#include "checker/listing_format.h"
#include "picture/picture.h"
#include "textio/byte_stream.h"
#include "textio/text_output.h"

#include <array>
#include <cstddef>
#include <string_view>

// A source read through by the check, keeping aside the picture in it: the
// characters bitmap2db converts. So the listing is made of the very bytes
// that were checked, standard input too, and the input is read once.
class KeptPicture final : public ByteSource {
public:
    explicit KeptPicture(ByteSource& source) : source_(source) {}

    std::ptrdiff_t read_block(unsigned char* buffer, std::size_t size) override;
    // The listing of what was kept, once the check has read it: bitmap2db's
    // unless another format is asked for, after a label's line if given.
    void write_listing(TextOutput& out, const ListingFormat& format = LISTING_FORMATS[0],
                       std::string_view label = {}) const;

private:
    ByteSource& source_;
    // CR bytes are nothing to bitmap2db, so none is kept: however many the
    // input holds, the characters that its conversion reads fit.
    std::array<unsigned char, PICTURE_LENGTH> kept_{};
    std::size_t size_ = 0;
};

#endif
