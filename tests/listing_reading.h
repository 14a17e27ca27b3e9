#ifndef BITMAP2DB_TESTS_LISTING_READING_H
#define BITMAP2DB_TESTS_LISTING_READING_H

#include "drawer/read_listing.h"

#include "scripted_streams.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What db2bitmap reads from scripted reads, shared by its tests and its fuzz target.
struct Reading {
    std::optional<ListingError> error;
    Bitmap bitmap{};
};

inline Reading read(std::vector<ScriptedSource::Block> blocks)
{
    ScriptedSource source(std::move(blocks));
    auto in = std::make_unique<TextInput>(source);
    Reading reading;
    reading.error = read_listing(*in, reading.bitmap);
    return reading;
}

inline Reading read(const std::string& text)
{
    return read(std::vector<ScriptedSource::Block>{text});
}

#endif
