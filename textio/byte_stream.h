#ifndef BITMAP2DB_TEXTIO_BYTE_STREAM_H
#define BITMAP2DB_TEXTIO_BYTE_STREAM_H

#include <cstddef>

// Where bytes come from and go to. TextInput and TextOutput know only these
// two interfaces, so tests can script every block boundary and failure; the
// platform folder implements them over the process's streams and files.

class ByteSource {
public:
    // Reads up to size bytes into buffer. Returns how many arrived, 0 at end
    // of file, -1 when the read failed, with errno saying why.
    virtual std::ptrdiff_t read_block(unsigned char* buffer, std::size_t size) = 0;

protected:
    ~ByteSource() = default;
};

class ByteSink {
public:
    // Writes some of the size bytes at data. Returns how many went out, which
    // may be fewer than asked, or -1 when the write failed, with errno
    // saying why.
    virtual std::ptrdiff_t write_bytes(const char* data, std::size_t size) = 0;
    virtual bool is_character_device() = 0;
    // Ends the output, once everything has been written. Returns false, with
    // errno saying why, when that failed: some file systems report only then
    // that data was lost.
    virtual bool close() { return true; }

protected:
    ~ByteSink() = default;
};

#endif
