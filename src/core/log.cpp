#include "core/log.h"

#include "core/disk_file.h"
#include "core/paths.h"
#include "core/registry_access.h"
#include "host/clock.h"
#include "host/registry.h"
#include "host/text.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

namespace {

class NullLogStream final : public LogStream {
public:
    NullLogStream()
        : LogStream(true)
    {
    }
    void write(const char16_t*, size_t) override { }
    void flush() override { }
};

// Writes every insertion straight to the file: a line must be on disk before
// the program can crash on the next one.
class FileLogStream final : public LogStream {
public:
    explicit FileLogStream(std::u16string_view path)
        : LogStream(false)
    {
        if (!m_file.open(path, FileMode::Write))
            return;
        if (m_file.size() == 0) {
            const uint8_t byte_order_mark[] = { 0xFF, 0xFE };
            m_file.write(byte_order_mark, sizeof(byte_order_mark));
        }
    }

    void write(const char16_t* text, size_t length) override
    {
        std::lock_guard lock(m_mutex);
        if constexpr (std::endian::native == std::endian::little) {
            m_file.write(text, length * sizeof(char16_t));
            return;
        }
        std::string bytes;
        bytes.reserve(length * 2);
        for (size_t i = 0; i < length; ++i) {
            bytes.push_back(char(text[i] & 0xFF));
            bytes.push_back(char(text[i] >> 8));
        }
        m_file.write(bytes.data(), bytes.size());
    }

    void flush() override
    {
        std::lock_guard lock(m_mutex);
        m_file.flush();
    }

private:
    DiskFile m_file;
    std::mutex m_mutex;
};

// The sink outlives every other object of the process: code that logs from a
// destructor at exit still finds it. The system closes the file at the end.
std::unique_ptr<LogStream>& sink()
{
    static auto* s_sink = new std::unique_ptr<LogStream>;
    return *s_sink;
}

bool s_switch = false;

// The program logs every key press and update tick, so with logging off a
// line must cost no system call. The switch is read again at once after
// anything in this process changed the registry (or opened another device);
// a change made by another process (the phone tool, an edited file) is seen
// when the file is looked at again, at most this long after the last look.
constexpr uint64_t s_switch_recheck_ms = 100;

struct SwitchReading {
    uint64_t change_count = 0;
    uint64_t read_at_ms = 0;
};

SwitchReading s_reading;

bool log_switch()
{
    uint32_t value = 0;
    if (!reg_read_dword(u"HKEY_CURRENT_USER\\Software\\Korvane", u"Log", value))
        return false;
    return value != 0;
}

bool switch_known()
{
    return host::Registry::change_count() == s_reading.change_count
        && host::coarse_real_ms() - s_reading.read_at_ms < s_switch_recheck_ms;
}

std::u16string log_file_path()
{
    return u"/Temp/" + expand_path(u"%app_name%.txt");
}

void write_ascii(LogStream& stream, const char* text, size_t length)
{
    char16_t units[512];
    if (length > std::size(units))
        length = std::size(units);
    for (size_t i = 0; i < length; ++i)
        units[i] = char16_t(static_cast<unsigned char>(text[i]));
    stream.write(units, length);
}

// Texts reach the log from outside too (a message, a sender's name, a file
// name): a line break in one would forge a log line, and an escape sequence
// would act on the terminal that shows the log. Their control characters are
// written as visible escapes, still in one write; the program's own literals
// (the pointer forms) keep their line ends.
void write_text(LogStream& stream, std::u16string_view text)
{
    if (std::none_of(text.begin(), text.end(), host::is_escaped_control)) {
        stream.write(text.data(), text.size());
        return;
    }
    std::u16string escaped = host::escape_controls(text);
    stream.write(escaped.data(), escaped.size());
}

void write_utf8(LogStream& stream, std::string_view text, bool escape)
{
    bool plain = text.size() <= 512;
    for (size_t i = 0; plain && i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        plain = byte < 0x80 && !(escape && host::is_escaped_control(byte));
    }
    if (plain) {
        write_ascii(stream, text.data(), text.size());
        return;
    }
    std::u16string units = host::to_utf16(text);
    if (escape) {
        write_text(stream, units);
        return;
    }
    stream.write(units.data(), units.size());
}

template<typename... Args> LogStream& write_formatted(LogStream& stream, const char* format, Args... args)
{
    if (stream.is_null())
        return stream;
    char text[400];
    int length = std::snprintf(text, sizeof(text), format, args...);
    if (length < 0)
        return stream;
    write_ascii(stream, text, std::min(size_t(length), sizeof(text) - 1));
    return stream;
}

}

LogStream& log()
{
    std::unique_ptr<LogStream>& current = sink();
    if (current && switch_known())
        return *current;
    bool on = log_switch();
    // Read after the switch: the read itself may move the count (the file
    // read again), and that change is the one just seen.
    s_reading = { host::Registry::change_count(), host::coarse_real_ms() };
    if (current && s_switch == on)
        return *current;
    // The old file is closed before the new one opens: off, then on again,
    // starts an empty log.
    current.reset();
    s_switch = on;
    if (on)
        current = std::make_unique<FileLogStream>(log_file_path());
    else
        current = std::make_unique<NullLogStream>();
    return *current;
}

void report_fatal(std::u16string_view where, std::u16string_view message)
{
    LogStream& stream = log();
    stream << u"Gluck: " << message << u" @ " << where << u"\n";
    stream.flush();
    // A fatal error must not look like success to whatever started us.
    std::_Exit(EXIT_FAILURE);
}

LogStream& operator<<(LogStream& stream, std::u16string_view text)
{
    if (!stream.is_null() && !text.empty())
        write_text(stream, text);
    return stream;
}

LogStream& operator<<(LogStream& stream, const char16_t* text)
{
    if (stream.is_null() || !text)
        return stream;
    std::u16string_view literal(text);
    if (!literal.empty())
        stream.write(literal.data(), literal.size());
    return stream;
}

LogStream& operator<<(LogStream& stream, std::string_view text)
{
    if (!stream.is_null() && !text.empty())
        write_utf8(stream, text, true);
    return stream;
}

LogStream& operator<<(LogStream& stream, const char* text)
{
    if (!stream.is_null() && text && *text)
        write_utf8(stream, text, false);
    return stream;
}

LogStream& operator<<(LogStream& stream, char16_t unit)
{
    if (!stream.is_null())
        stream.write(&unit, 1);
    return stream;
}

LogStream& operator<<(LogStream& stream, char unit)
{
    if (!stream.is_null())
        write_ascii(stream, &unit, 1);
    return stream;
}

LogStream& operator<<(LogStream& stream, int32_t number)
{
    return write_formatted(stream, "%d", number);
}

LogStream& operator<<(LogStream& stream, uint32_t number)
{
    return write_formatted(stream, "%d", static_cast<int32_t>(number));
}

LogStream& operator<<(LogStream& stream, long number)
{
    return write_formatted(stream, "%ld", number);
}

LogStream& operator<<(LogStream& stream, unsigned long number)
{
    return write_formatted(stream, "%lu", number);
}

LogStream& operator<<(LogStream& stream, double number)
{
    return write_formatted(stream, "%f", number);
}

LogStream& operator<<(LogStream& stream, LogBool value)
{
    if (value.value == 1)
        return stream << u"true";
    if (value.value == 0)
        return stream << u"false";
    return stream;
}
