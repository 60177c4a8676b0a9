#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The frames that travel over a window's socket (DEVICE/run/<class>.sock)
// between processes. Every frame is a little-endian u32 body length followed
// by the body: a one-byte kind and its fields.
//
//     Post      u32 message, u64 wParam, i64 lParam        (no answer)
//     Send      u32 message, u64 wParam, i64 lParam        -> Result
//     CopyData  u64 tag, u32 byte count, the bytes          -> Result
//     TextQuery (nothing)                                   -> Text
//     Result    i64 value
//     Text      UTF-16LE code units of the window's title
//
// The answer to a Send or CopyData is sent after the receiving window has
// handled it, so a sender that waits for it knows the message was taken.
namespace host {

enum class FrameKind : uint8_t { Post = 1, Send = 2, CopyData = 3, TextQuery = 4, Result = 5, Text = 6 };

struct WindowFrame {
    FrameKind kind = FrameKind::Post;
    uint32_t message = 0;
    uint64_t wparam = 0;
    int64_t lparam = 0;
    uint64_t tag = 0;
    int64_t result = 0;
    // CopyData bytes or Text units (as bytes), pointing into the buffer that
    // was decoded; valid until that buffer changes.
    std::string_view bytes;
};

// Larger bodies are not frames of this protocol: the stream is given up.
constexpr uint32_t s_max_frame_body = 1u << 20;

enum class FrameStatus {
    Incomplete, // more bytes are needed; nothing was taken
    Complete, // `frame` holds the frame, its bytes were taken
    Malformed, // a frame of a sound length but bad content: taken and to be dropped
    Broken, // the length itself is impossible: the stream cannot be read on
};

// Takes the first frame off the front of `buffer`. On Malformed and Broken
// `error` says why, for the log line.
FrameStatus take_frame(std::string_view& buffer, WindowFrame& frame, std::string& error);

std::string encode_post(uint32_t message, uint64_t wparam, int64_t lparam);
std::string encode_send(uint32_t message, uint64_t wparam, int64_t lparam);
std::string encode_copy_data(uint64_t tag, std::string_view bytes);
std::string encode_text_query();
std::string encode_result(int64_t value);
std::string encode_text(std::u16string_view text);

// The bytes a CopyData frame hands to the window. The phone's copy-data
// carries UTF-16 text, so an odd byte count drops its last byte.
std::string_view copy_data_payload(const WindowFrame& frame);

}
