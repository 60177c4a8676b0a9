// Bytes from another process on a window socket: the decoder must take
// frames, drop malformed ones and give up on a broken stream without reading
// outside the buffer, and every frame it accepts must encode back to itself.
#include "host/window_frame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace host;

namespace {

std::string encode_again(const WindowFrame& frame)
{
    switch (frame.kind) {
    case FrameKind::Post:
        return encode_post(frame.message, frame.wparam, frame.lparam);
    case FrameKind::Send:
        return encode_send(frame.message, frame.wparam, frame.lparam);
    case FrameKind::CopyData:
        return encode_copy_data(frame.tag, frame.bytes);
    case FrameKind::TextQuery:
        return encode_text_query();
    case FrameKind::Result:
        return encode_result(frame.result);
    case FrameKind::Text: {
        std::u16string text;
        for (size_t i = 0; i + 1 < frame.bytes.size(); i += 2)
            text.push_back(char16_t(uint8_t(frame.bytes[i]) | (uint8_t(frame.bytes[i + 1]) << 8)));
        return encode_text(text);
    }
    }
    return {};
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string stream(reinterpret_cast<const char*>(data), size);
    std::string_view rest(stream);
    for (;;) {
        std::string_view before = rest;
        WindowFrame frame;
        std::string error;
        FrameStatus status = take_frame(rest, frame, error);
        if (status == FrameStatus::Incomplete || status == FrameStatus::Broken)
            break;
        if (status == FrameStatus::Malformed)
            continue;
        std::string_view taken = before.substr(0, before.size() - rest.size());
        if (encode_again(frame) != taken)
            std::abort();
        std::string_view payload = copy_data_payload(frame);
        if (payload.size() % 2 != 0 || payload.size() > frame.bytes.size())
            std::abort();
    }
    return 0;
}
