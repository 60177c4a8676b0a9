/*
 * Turns window messages into length-prefixed byte frames and back. The encode functions build
 * their fields and pass them to frame_of, which adds length and kind; take_frame cuts one frame
 * off a stream buffer and has read_fields check and decode it. Decoding copies no payload, so a
 * decoded frame's bytes still belong to the caller's buffer.
 */
#include "host/window_frame.h"

namespace host {

namespace {

constexpr size_t s_length_size = 4;
constexpr size_t s_message_fields = 4 + 8 + 8;

void put_u32(std::string& out, uint32_t value)
{
    // Lowest byte first, whatever the machine's own order: 0x0113 becomes 13 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(char((value >> shift) & 0xFF));
}

void put_u64(std::string& out, uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8)
        out.push_back(char((value >> shift) & 0xFF));
}

uint32_t get_u32(std::string_view bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

uint64_t get_u64(std::string_view bytes, size_t at)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= uint64_t(uint8_t(bytes[at + i])) << (8 * i);
    return value;
}

std::string frame_of(FrameKind kind, const std::string& fields)
{
    std::string out;
    out.reserve(s_length_size + 1 + fields.size());
    // The length counts the kind byte but not itself: a Post has 20 bytes of fields, so it
    // announces 21 and takes 25 on the wire.
    put_u32(out, uint32_t(1 + fields.size()));
    out.push_back(char(kind));
    out += fields;
    return out;
}

std::string message_fields(uint32_t message, uint64_t wparam, int64_t lparam)
{
    std::string fields;
    put_u32(fields, message);
    put_u64(fields, wparam);
    put_u64(fields, uint64_t(lparam));
    return fields;
}

bool read_fields(FrameKind kind, std::string_view fields, WindowFrame& frame, std::string& error)
{
    // Clears what an earlier frame left behind, so fields this kind does not carry read as their
    // defaults.
    frame = WindowFrame {};
    frame.kind = kind;
    switch (kind) {
    case FrameKind::Post:
    case FrameKind::Send:
        if (fields.size() != s_message_fields) {
            error = "message frame of " + std::to_string(fields.size()) + " bytes";
            return false;
        }
        frame.message = get_u32(fields, 0);
        frame.wparam = get_u64(fields, 4);
        frame.lparam = int64_t(get_u64(fields, 12));
        return true;
    case FrameKind::CopyData: {
        if (fields.size() < 12) {
            error = "copy-data frame of " + std::to_string(fields.size()) + " bytes";
            return false;
        }
        uint32_t count = get_u32(fields, 8);
        // The size check above keeps this subtraction from wrapping. Three payload bytes make 15
        // bytes of fields, and the count must then be 3.
        if (count != fields.size() - 12) {
            error = "copy-data frame announces " + std::to_string(count) + " bytes and carries "
                + std::to_string(fields.size() - 12);
            return false;
        }
        frame.tag = get_u64(fields, 0);
        frame.bytes = fields.substr(12);
        return true;
    }
    case FrameKind::TextQuery:
        if (!fields.empty()) {
            error = "text query with " + std::to_string(fields.size()) + " bytes";
            return false;
        }
        return true;
    case FrameKind::Result:
        if (fields.size() != 8) {
            error = "result frame of " + std::to_string(fields.size()) + " bytes";
            return false;
        }
        frame.result = int64_t(get_u64(fields, 0));
        return true;
    case FrameKind::Text:
        if (fields.size() % 2 != 0) {
            error = "text frame of an odd byte count";
            return false;
        }
        frame.bytes = fields;
        return true;
    }
    // Reached only by a kind byte outside the enum, since each case returns.
    error = "unknown frame kind " + std::to_string(int(kind));
    return false;
}

}

FrameStatus take_frame(std::string_view& buffer, WindowFrame& frame, std::string& error)
{
    if (buffer.size() < s_length_size)
        return FrameStatus::Incomplete;
    uint32_t length = get_u32(buffer, 0);
    // Zero is impossible because a body has at least its kind byte; this also makes reading
    // body[0] below valid.
    if (length == 0 || length > s_max_frame_body) {
        error = "frame length " + std::to_string(length);
        return FrameStatus::Broken;
    }
    // Subtracting from the buffer size, known to be at least 4, avoids an overflow that adding to
    // the length could risk.
    if (buffer.size() - s_length_size < length)
        return FrameStatus::Incomplete;
    std::string_view body = buffer.substr(s_length_size, length);
    // Taken before the fields are decoded, so a malformed frame is skipped and the next call
    // starts at the following one. Only the view moves; body still points at the same bytes.
    buffer.remove_prefix(s_length_size + length);
    if (!read_fields(FrameKind(uint8_t(body[0])), body.substr(1), frame, error))
        return FrameStatus::Malformed;
    return FrameStatus::Complete;
}

std::string encode_post(uint32_t message, uint64_t wparam, int64_t lparam)
{
    return frame_of(FrameKind::Post, message_fields(message, wparam, lparam));
}

std::string encode_send(uint32_t message, uint64_t wparam, int64_t lparam)
{
    return frame_of(FrameKind::Send, message_fields(message, wparam, lparam));
}

std::string encode_copy_data(uint64_t tag, std::string_view bytes)
{
    std::string fields;
    put_u64(fields, tag);
    put_u32(fields, uint32_t(bytes.size()));
    fields += bytes;
    return frame_of(FrameKind::CopyData, fields);
}

std::string encode_text_query()
{
    return frame_of(FrameKind::TextQuery, {});
}

std::string encode_result(int64_t value)
{
    std::string fields;
    put_u64(fields, uint64_t(value));
    return frame_of(FrameKind::Result, fields);
}

std::string encode_text(std::u16string_view text)
{
    std::string fields;
    fields.reserve(text.size() * 2);
    // Units go out low byte first, so U+0041 becomes 41 00; a surrogate pair travels as two units.
    for (char16_t unit : text) {
        fields.push_back(char(unit & 0xFF));
        fields.push_back(char(unit >> 8));
    }
    return frame_of(FrameKind::Text, fields);
}

std::string_view copy_data_payload(const WindowFrame& frame)
{
    // Clearing the lowest bit rounds down to an even count: 5 bytes give 4, and 1 gives an empty
    // view.
    return frame.bytes.substr(0, frame.bytes.size() & ~size_t(1));
}

}
