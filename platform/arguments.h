#ifndef BITMAP2DB_PLATFORM_ARGUMENTS_H
#define BITMAP2DB_PLATFORM_ARGUMENTS_H

// The command line in UTF-8, whatever the system's code page: on Windows
// taken from the UTF-16 one, so that every name can be shown and opened; on
// other systems main's own arguments.
class Arguments {
public:
    Arguments(int argc, char* argv[]);
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    [[nodiscard]] int count() const { return count_; }
    [[nodiscard]] char** values() const { return values_; }

private:
    int count_;
    char** values_;
};

#endif
