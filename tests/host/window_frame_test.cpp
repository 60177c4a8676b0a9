/*
 * Checks the byte format in which window messages travel: a four-byte length, lowest byte first,
 * then a body that begins with the kind. The encoders produce frames and take_frame() removes them
 * from the front of a string view, so repeated calls walk through a stream. The tests separate
 * four outcomes: a complete frame, one that needs more bytes, one with bad content that can be
 * skipped, and a stream that cannot be read on.
 */
#include "host/window_frame.h"

#include <gtest/gtest.h>
#include <string>

using namespace host;

namespace {

// Gives a hand-made body a correct length, which counts the body alone: five bytes get the prefix
// 05 00 00 00.
std::string with_length(std::string body)
{
    std::string frame;
    uint32_t length = uint32_t(body.size());
    for (int i = 0; i < 4; ++i)
        frame.push_back(char((length >> (8 * i)) & 0xFF));
    return frame + body;
}

}

TEST(WindowFrame, EncodedFramesDecodeToTheirFields)
{
    // Four frames share one buffer, so each must consume exactly its own bytes. The wparam needs
    // 40 bits and would not survive a 32-bit field, and the zero inside the copy-data bytes must
    // not end them.
    std::string stream = encode_post(0x0400 + 7, 0xFFFFFFFFFFull, -5) + encode_copy_data(3, std::string("a\0b", 3))
        + encode_result(-1) + encode_text(u"Пелл");
    std::string_view rest(stream);
    WindowFrame frame;
    std::string error;

    ASSERT_EQ(take_frame(rest, frame, error), FrameStatus::Complete);
    EXPECT_EQ(frame.kind, FrameKind::Post);
    EXPECT_EQ(frame.message, 0x0407u);
    EXPECT_EQ(frame.wparam, 0xFFFFFFFFFFull);
    EXPECT_EQ(frame.lparam, -5);

    ASSERT_EQ(take_frame(rest, frame, error), FrameStatus::Complete);
    EXPECT_EQ(frame.kind, FrameKind::CopyData);
    EXPECT_EQ(frame.tag, 3u);
    EXPECT_EQ(frame.bytes, std::string_view("a\0b", 3));

    ASSERT_EQ(take_frame(rest, frame, error), FrameStatus::Complete);
    EXPECT_EQ(frame.result, -1);

    ASSERT_EQ(take_frame(rest, frame, error), FrameStatus::Complete);
    EXPECT_EQ(frame.kind, FrameKind::Text);
    // Text travels as UTF-16, so four letters take eight bytes.
    EXPECT_EQ(frame.bytes.size(), 8u);
    EXPECT_TRUE(rest.empty());
}

TEST(WindowFrame, APartialFrameWaitsForTheRest)
{
    std::string whole = encode_copy_data(0, "hello");
    // The cuts include an empty buffer and ones inside the length prefix, and stop one byte short
    // of the whole frame.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        std::string_view part(whole.data(), cut);
        WindowFrame frame;
        std::string error;
        EXPECT_EQ(take_frame(part, frame, error), FrameStatus::Incomplete) << cut;
        EXPECT_EQ(part.size(), cut) << "nothing may be taken from a partial frame";
    }
}

TEST(WindowFrame, BadContentIsTakenAsMalformedAndTheNextFrameStillReads)
{
    struct Case {
        const char* what;
        std::string body;
    };
    // The length prefix is right in these cases and only the body is wrong. Three bytes of text,
    // for example, cannot be made up of whole UTF-16 units.
    const Case cases[] = {
        { "unknown kind", std::string("\x09", 1) },
        { "short post", std::string("\x01\x00\x04\x00\x00", 5) },
        { "copy-data count larger than its bytes", std::string("\x03", 1) + std::string(8, '\0') + "\x09\0\0\0ab" },
        { "copy-data without its header", std::string("\x03\x01\x02", 3) },
        { "text query with a payload", std::string("\x04x", 2) },
        { "odd text", std::string("\x06xyz", 4) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The correct length lets the reader step over the bad body, so the post behind it must
        // still decode.
        std::string stream = with_length(c.body) + encode_post(0x10, 0, 0);
        std::string_view rest(stream);
        WindowFrame frame;
        std::string error;
        EXPECT_EQ(take_frame(rest, frame, error), FrameStatus::Malformed);
        EXPECT_FALSE(error.empty());
        ASSERT_EQ(take_frame(rest, frame, error), FrameStatus::Complete);
        EXPECT_EQ(frame.message, 0x10u);
    }
}

TEST(WindowFrame, AnImpossibleLengthBreaksTheStream)
{
    // Zero leaves no room for the kind, and the others exceed the limit. Without a usable length
    // the start of the next frame is unknown, so the result is Broken and not Malformed.
    for (uint32_t length : { 0u, s_max_frame_body + 1, 0xFFFFFFFFu }) {
        std::string stream;
        for (int i = 0; i < 4; ++i)
            stream.push_back(char((length >> (8 * i)) & 0xFF));
        stream += "\x01rest";
        std::string_view rest(stream);
        WindowFrame frame;
        std::string error;
        EXPECT_EQ(take_frame(rest, frame, error), FrameStatus::Broken) << length;
    }
}

TEST(WindowFrame, CopyDataOfAnOddByteCountDropsItsLastByte)
{
    std::string stream = encode_copy_data(0, "abc");
    std::string_view rest(stream);
    WindowFrame frame;
    std::string error;
    ASSERT_EQ(take_frame(rest, frame, error), FrameStatus::Complete);
    // The frame itself is complete with three bytes; the cut to an even count is made in
    // copy_data_payload().
    EXPECT_EQ(copy_data_payload(frame), "ab");
}
