#include "phone/backup/sms_backup_reader.h"

#include "host/text.h"
#include "phone/backup/char_ref_filter.h"

#include <charconv>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <memory>
#include <vector>

namespace phone {

namespace {

constexpr size_t s_block_size = 64 * 1024;

struct ContextDeleter {
    void operator()(xmlParserCtxt* context) const
    {
        // A document type in the file makes the parser build a document to
        // hold it, which freeing the parser leaves to its caller.
        if (context->myDoc)
            xmlFreeDoc(context->myDoc);
        xmlFreeParserCtxt(context);
    }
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

// Anything but the separators of a group's numbers.
bool has_number(std::u16string_view address)
{
    return address.find_first_not_of(u"~ \t\r\n") != std::u16string_view::npos;
}

std::optional<std::u16string> contact_name(std::string_view text)
{
    std::string_view name = host::trim_blanks(text);
    if (name.empty() || name == "(Unknown)" || name == "null")
        return std::nullopt;
    return host::to_utf16(name);
}

std::string_view as_text(const xmlChar* text)
{
    return reinterpret_cast<const char*>(text);
}

}

// The parser's callbacks, with what they need between two of them.
struct ReaderEvents {
    explicit ReaderEvents(SmsBackupReader& reader)
        : reader(reader)
    {
    }

    SmsBackupReader& reader;
    xmlParserCtxt* context = nullptr;
    int depth = 0;
    bool root_seen = false;
    bool in_sms = false;
    std::optional<BackupSms> sms; // the element's attributes made sense
    std::optional<BackupProblem> sms_problem;
    std::optional<BackupProblem> stop_reason; // why the reading was stopped
    std::optional<BackupProblem> first_error;

    // The line where the start tag at hand ends.
    int line() const { return context ? xmlSAX2GetLineNumber(context) : 0; }

    void stop(std::string reason)
    {
        if (!stop_reason)
            stop_reason = BackupProblem { line(), std::move(reason) };
        xmlStopParser(context);
    }

    void start(std::string_view name, int count, const xmlChar** attributes)
    {
        ++depth;
        if (depth == 1) {
            root_seen = true;
            if (name != "smses")
                stop("not an SMS backup: its first element is <" + std::string(name) + ">, not <smses>");
            return;
        }
        if (depth != 2)
            return;
        if (name == "mms") {
            ++reader.m_mms;
            return;
        }
        if (name == "sms")
            begin_sms(count, attributes);
    }

    // Attributes come as five pointers each: name, prefix, namespace, and the
    // value's first and one-past-last byte.
    void begin_sms(int count, const xmlChar** attributes)
    {
        in_sms = true;
        sms.reset();
        sms_problem.reset();
        BackupSms message;
        message.line = line();
        bool dated = false;
        bool typed = false;
        for (int i = 0; i < count; ++i) {
            const xmlChar** attribute = attributes + 5 * i;
            std::string_view key = as_text(attribute[0]);
            std::string_view value(reinterpret_cast<const char*>(attribute[3]), size_t(attribute[4] - attribute[3]));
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
        if (message.type != BackupSmsType::Draft && !has_number(message.address))
            return skip("it has no address");
        sms = std::move(message);
    }

    void skip(std::string reason) { sms_problem = BackupProblem { line(), "sms skipped: " + std::move(reason) }; }

    void end()
    {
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

    void error(const xmlError& error)
    {
        if (first_error || error.level < XML_ERR_FATAL)
            return;
        std::string message = error.message ? error.message : "not well-formed";
        message = message.substr(0, message.find('\n'));
        first_error = BackupProblem { error.line, message };
    }

    static void on_start(void* data, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**,
        int count, int, const xmlChar** attributes)
    {
        static_cast<ReaderEvents*>(data)->start(as_text(name), count, attributes);
    }
    static void on_end(void* data, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        static_cast<ReaderEvents*>(data)->end();
    }
    static void on_error(void* data, xmlErrorPtr error)
    {
        if (data && error)
            static_cast<ReaderEvents*>(data)->error(*error);
    }
    // A backup never declares entities; refusing them keeps the parser from
    // expanding or fetching anything the file names.
    static void on_entity(void* data, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
    {
        static_cast<ReaderEvents*>(data)->stop("the file declares entities, which no SMS backup does");
    }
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
    ReaderEvents events(*this);
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = &ReaderEvents::on_start;
    handler.endElementNs = &ReaderEvents::on_end;
    handler.serror = &ReaderEvents::on_error;
    handler.entityDecl = &ReaderEvents::on_entity;
    std::unique_ptr<xmlParserCtxt, ContextDeleter> context(
        xmlCreatePushParserCtxt(&handler, &events, nullptr, 0, nullptr));
    if (!context) {
        m_damage = BackupProblem { 0, "no memory for the XML parser" };
        return false;
    }
    events.context = context.get();
    // Entities are the five XML predefines and nothing else (see on_entity),
    // so "&amp;" arrives as "&". No network, and the parser's own limits on
    // the length of a value stay on.
    xmlCtxtUseOptions(context.get(), XML_PARSE_NOENT | XML_PARSE_NONET);

    // Whether the parser has met damage (or was stopped), and what it was.
    auto damaged = [&](bool at_end) {
        if (events.stop_reason) {
            m_damage = events.stop_reason;
            return true;
        }
        if (context->wellFormed)
            return false;
        BackupProblem problem = events.first_error.value_or(BackupProblem { events.line(), "not well-formed" });
        if (!events.root_seen)
            problem.reason = "not an SMS backup (" + problem.reason + ")";
        else if (at_end)
            problem.reason = "the file ends before the backup does (" + problem.reason + ")";
        m_damage = problem;
        return true;
    };

    CharRefFilter filter;
    std::vector<char> block(s_block_size);
    std::string filtered;
    uint64_t read_bytes = 0;
    for (bool last = false; !last;) {
        in.read(block.data(), std::streamsize(block.size()));
        size_t got = size_t(in.gcount());
        if (in.bad()) {
            m_damage = BackupProblem { events.line(), "the file cannot be read any further" };
            return false;
        }
        last = got < block.size();
        read_bytes += got;
        filtered.clear();
        filter.feed(std::string_view(block.data(), got), filtered);
        if (last)
            filter.finish(filtered);
        xmlParseChunk(context.get(), filtered.data(), int(filtered.size()), 0);
        if (damaged(false))
            return false;
        if (progress)
            progress(read_bytes);
    }
    // The end of the file on its own, so only what it cuts short is told as
    // the file ending early.
    xmlParseChunk(context.get(), nullptr, 0, 1);
    return !damaged(true);
}

}
