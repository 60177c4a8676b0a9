#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// The diagnostic log. Every line goes through log(), which follows the switch
// `Log` under HKEY_CURRENT_USER\Software\Korvane without a restart: a change
// made by this program takes effect at the next line, one made by another
// process (the phone tool, an edited registry file) within 100 ms.
class LogStream {
public:
    virtual ~LogStream() = default;
    virtual void write(const char16_t* text, size_t length) = 0;
    virtual void flush() = 0;

    // The off path must cost next to nothing: the insertion operators ask
    // this before they format anything.
    bool is_null() const { return m_null; }

protected:
    explicit LogStream(bool null)
        : m_null(null)
    {
    }

private:
    bool m_null;
};

// The current sink: a file sink while `Log` is not 0, otherwise a null sink.
LogStream& log();

// Logs "Gluck: " + message + " @ " + where, flushes and ends the process at
// once with a failure status; no destructor runs.
[[noreturn]] void report_fatal(std::u16string_view where, std::u16string_view message);

// An integer printed as a boolean: 1 "true", 0 "false", anything else nothing.
struct LogBool {
    explicit LogBool(int value)
        : value(value)
    {
    }
    int value;
};

// Texts, which may come from outside, have their control characters other
// than tab written as visible escapes (\n, \r, \x1b), so that no text can
// break a line of the log or act on a terminal. The pointer forms are for the
// program's own literals and are written as they stand, line ends included.
LogStream& operator<<(LogStream& stream, std::u16string_view text);
LogStream& operator<<(LogStream& stream, const char16_t* text);
// The same for UTF-8 text.
LogStream& operator<<(LogStream& stream, std::string_view text);
LogStream& operator<<(LogStream& stream, const char* text);
LogStream& operator<<(LogStream& stream, char16_t unit);
LogStream& operator<<(LogStream& stream, char unit);
LogStream& operator<<(LogStream& stream, int32_t number);
// Unsigned values (flags, result codes) print as the signed 32-bit number
// they hold, as every number of the log does.
LogStream& operator<<(LogStream& stream, uint32_t number);
LogStream& operator<<(LogStream& stream, long number);
LogStream& operator<<(LogStream& stream, unsigned long number);
LogStream& operator<<(LogStream& stream, double number);
LogStream& operator<<(LogStream& stream, LogBool value);
// A bool (or a pointer turning into one) would print as a number: say
// LogBool(...) instead.
LogStream& operator<<(LogStream& stream, bool value) = delete;
