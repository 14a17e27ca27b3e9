#ifndef BITMAP2DB_TESTS_CONVERTED_LISTING_H
#define BITMAP2DB_TESTS_CONVERTED_LISTING_H

#include "converter/convert_bitmap.h"

#include "scripted_streams.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// bitmap2db's listing of scripted reads, written once for the tests that compare listings.
inline std::string listing_of(std::vector<ScriptedSource::Block> blocks)
{
    ScriptedSource source(std::move(blocks));
    RecordingSink sink;
    auto in = std::make_unique<TextInput>(source);
    auto out = std::make_unique<TextOutput>(sink);
    convert_bitmap(*in, *out);
    out->flush();
    return sink.written;
}

#endif
