#include "phone/backup/sms_backup_reader.h"

#include "host/text.h"
#include "phone/backup/char_ref_filter.h"

#include <charconv>
#include <cstring>
#include <expat.h>
#include <memory>
#include <vector>

namespace phone {

namespace {

constexpr size_t s_block_size = 64 * 1024;
// Far longer than any message's element; a longer one means the file is not
// what it claims to be, and reading on would hold all of it in memory.
constexpr uint64_t s_longest_element = 16 * 1024 * 1024;

struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

bool parse_date(std::string_view text, int64_t& date)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), date);
    return error == std::errc() && end == text.data() + text.size() && date >= 0 && date <= s_latest_backup_date;
}

bool parse_type(std::string_view text, BackupSmsType& type)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 6)
        return false;
    type = BackupSmsType(value);
    return true;
}

std::optional<std::u16string> contact_name(std::string_view text)
{
    std::string_view name = host::trim_blanks(text);
    if (name.empty() || name == "(Unknown)" || name == "null")
        return std::nullopt;
    return host::to_utf16(name);
}

}

// The parser's callbacks, with what they need between two of them.
struct ReaderEvents {
    ReaderEvents(SmsBackupReader& reader, XML_Parser parser)
        : reader(reader)
        , parser(parser)
    {
    }

    SmsBackupReader& reader;
    XML_Parser parser;
    int depth = 0;
    bool in_sms = false;
    std::optional<BackupSms> sms; // the element's attributes made sense
    std::optional<BackupProblem> sms_problem;
    std::optional<BackupProblem> stop_reason; // why the reading was stopped
    uint64_t last_event_byte = 0;

    void note_position() { last_event_byte = uint64_t(XML_GetCurrentByteIndex(parser)); }
    int line() const { return int(XML_GetCurrentLineNumber(parser)); }

    void stop(std::string reason)
    {
        stop_reason = BackupProblem { line(), std::move(reason) };
        XML_StopParser(parser, XML_FALSE);
    }

    void start(const char* name, const char** attributes)
    {
        note_position();
        ++depth;
        if (depth == 1) {
            if (std::strcmp(name, "smses") != 0)
                stop(std::string("not an SMS backup: its first element is <") + name + ">, not <smses>");
            return;
        }
        if (depth != 2)
            return;
        if (std::strcmp(name, "mms") == 0) {
            ++reader.m_mms;
            return;
        }
        if (std::strcmp(name, "sms") == 0)
            begin_sms(attributes);
    }

    void begin_sms(const char** attributes)
    {
        in_sms = true;
        sms.reset();
        sms_problem.reset();
        BackupSms message;
        message.line = line();
        bool dated = false;
        bool typed = false;
        for (const char** attribute = attributes; attribute[0]; attribute += 2) {
            std::string_view key = attribute[0];
            std::string_view value = attribute[1];
            if (key == "address") {
                std::string_view address = host::trim_blanks(value);
                message.address = address == "null" ? u"" : host::to_utf16(address);
            } else if (key == "date") {
                if (!parse_date(value, message.date))
                    return skip("its date " + quote_value(host::to_utf16(value)) + " is not a time in milliseconds");
                dated = true;
            } else if (key == "type") {
                if (!parse_type(value, message.type))
                    return skip(
                        "its type " + quote_value(host::to_utf16(value)) + " is none of 1 (received) to 6 (queued)");
                typed = true;
            } else if (key == "body") {
                message.body = host::to_utf16(value);
            } else if (key == "read") {
                // Anything but 0 is read: a stray value must not make a
                // years-old message call for attention.
                message.read = value != "0";
            } else if (key == "contact_name") {
                message.contact_name = contact_name(value);
            }
        }
        if (!dated)
            return skip("it has no date");
        if (!typed)
            return skip("it has no type");
        bool needs_number = message.type != BackupSmsType::Draft;
        if (needs_number && split_address(message.address).empty())
            return skip("it has no address");
        sms = std::move(message);
    }

    void skip(std::string reason) { sms_problem = BackupProblem { line(), "sms skipped: " + std::move(reason) }; }

    void end()
    {
        note_position();
        if (depth == 2 && in_sms) {
            in_sms = false;
            if (sms_problem) {
                if (reader.m_on_skipped)
                    reader.m_on_skipped(*sms_problem);
            } else if (sms && !reader.m_on_sms(std::move(*sms))) {
                stop("the store took no more messages");
            }
            sms.reset();
        }
        --depth;
    }

    static void on_start(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<ReaderEvents*>(data)->start(name, attributes);
    }
    static void on_end(void* data, const XML_Char*) { static_cast<ReaderEvents*>(data)->end(); }
    static void on_text(void* data, const XML_Char*, int) { static_cast<ReaderEvents*>(data)->note_position(); }
};

SmsBackupReader::SmsBackupReader(SmsSink on_sms, ProblemSink on_skipped)
    : m_on_sms(std::move(on_sms))
    , m_on_skipped(std::move(on_skipped))
{
}

bool SmsBackupReader::read(std::istream& in, const ProgressSink& progress)
{
    m_damage.reset();
    m_mms = 0;
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser) {
        m_damage = BackupProblem { 0, "no memory for the XML parser" };
        return false;
    }
    ReaderEvents events(*this, parser.get());
    XML_SetUserData(parser.get(), &events);
    XML_SetElementHandler(parser.get(), &ReaderEvents::on_start, &ReaderEvents::on_end);
    XML_SetCharacterDataHandler(parser.get(), &ReaderEvents::on_text);

    CharRefFilter filter;
    std::vector<char> block(s_block_size);
    std::string filtered;
    uint64_t read_bytes = 0;
    uint64_t fed_bytes = 0;
    bool final = false;
    while (!final) {
        in.read(block.data(), std::streamsize(block.size()));
        size_t got = size_t(in.gcount());
        final = got == 0 || in.eof();
        if (in.bad()) {
            m_damage = BackupProblem { events.line(), "the file cannot be read any further" };
            return false;
        }
        read_bytes += got;
        filtered.clear();
        filter.feed(std::string_view(block.data(), got), filtered);
        if (final)
            filter.finish(filtered);
        fed_bytes += filtered.size();
        if (XML_Parse(parser.get(), filtered.data(), int(filtered.size()), final) != XML_STATUS_OK) {
            if (events.stop_reason) {
                m_damage = events.stop_reason;
                return false;
            }
            XML_Error code = XML_GetErrorCode(parser.get());
            std::string reason = XML_ErrorString(code);
            if (final
                && (code == XML_ERROR_NO_ELEMENTS || code == XML_ERROR_UNCLOSED_TOKEN || code == XML_ERROR_PARTIAL_CHAR
                    || code == XML_ERROR_UNCLOSED_CDATA_SECTION))
                reason = "the file ends before the backup does (" + reason + ")";
            m_damage = BackupProblem { int(XML_GetCurrentLineNumber(parser.get())), reason };
            return false;
        }
        if (fed_bytes - events.last_event_byte > s_longest_element) {
            m_damage = BackupProblem { events.line(), "an element runs on for more than 16 MiB" };
            return false;
        }
        if (progress)
            progress(read_bytes);
    }
    return true;
}

}
