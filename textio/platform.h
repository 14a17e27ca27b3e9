#ifndef BITMAP2DB_TEXTIO_PLATFORM_H
#define BITMAP2DB_TEXTIO_PLATFORM_H

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The only place where the program meets the operating system. TextInput and
// TextOutput talk to these two interfaces, so tests can script every block
// boundary and failure, and each platform supplies one file that implements
// them over the process's standard input and output.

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

class StandardInput final : public ByteSource {
public:
    std::ptrdiff_t read_block(unsigned char* buffer, std::size_t size) override;
};

class StandardOutput final : public ByteSink {
public:
    StandardOutput();
    std::ptrdiff_t write_bytes(const char* data, std::size_t size) override;
    bool is_character_device() override;
    bool close() override;
};

// Standard output for UTF-8 text meant for people: at a Windows console
// every character shows as itself, not as bytes in the console's code page;
// anywhere else the bytes go out as they are.
class StandardTextOutput final : public ByteSink {
public:
    std::ptrdiff_t write_bytes(const char* data, std::size_t size) override;
    bool is_character_device() override { return bytes_.is_character_device(); }
    bool close() override { return bytes_.close(); }

private:
    StandardOutput bytes_;
};

// A file that takes the place of any file of its name only once it has been
// written whole: the bytes go to a new file beside it, which replace() then
// renames into place. Until then, and when that fails, the file of that
// name stays as it was, and the new one goes when this object does.
class ReplacingFile final : public ByteSink {
public:
    explicit ReplacingFile(const char* path);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();

    // Why the new file could not be made, as an errno value; 0 if it was.
    [[nodiscard]] int open_error() const { return open_error_; }
    std::ptrdiff_t write_bytes(const char* data, std::size_t size) override;
    bool is_character_device() override { return false; }
    bool close() override;
    // Puts the closed file in place. Returns 0, or why that failed as an
    // errno value.
    int replace();

private:
    // The longest path taken; the new file's name is the path and a suffix.
    static constexpr std::size_t MAX_PATH_SIZE = 4096;
    static constexpr std::size_t MAX_SUFFIX_SIZE = 16;

    // Puts the path where the new file's name is made, beside the file so
    // that the rename stays on its file system; returns where the suffix
    // goes, or nullptr, with open_error_ set, for a path too long.
    char* name_beside_path()
    {
        const std::size_t size = std::strlen(path_);
        if (size >= MAX_PATH_SIZE) {
            open_error_ = ENAMETOOLONG;
            return nullptr;
        }
        std::memcpy(temporary_, path_, size);
        return temporary_ + size;
    }

    const char* path_;
    char temporary_[MAX_PATH_SIZE + MAX_SUFFIX_SIZE] = {};
    // The descriptor, or on Windows the handle: -1 for none on both.
    std::intptr_t file_ = -1;
    int open_error_ = 0;
    bool replaced_ = false;
};

// Where the companion programs say what went wrong.
class StandardError final : public ByteSink {
public:
    std::ptrdiff_t write_bytes(const char* data, std::size_t size) override;
    bool is_character_device() override;
};

#endif
