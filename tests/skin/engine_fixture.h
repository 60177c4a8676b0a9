#pragma once
#include "core/log.h"
#include "core/registry_access.h"
#include "host/text.h"
#include "shell/screen_metrics.h"
#include "skin/clip_element.h"
#include "skin/color_element.h"
#include "skin/element.h"
#include "skin/element_registry.h"
#include "skin/form.h"
#include "skin/image_element.h"
#include "skin/old_text_element.h"
#include "skin/properties.h"
#include "skin/table_element.h"
#include "skin_bytes.h"
#include "support/log_capture.h"
#include "support/temp_device.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// What the skin engine's tests share: a temporary phone to keep skins and
// pictures on, the log read back, 16-bit bitmaps made in memory, and
// elements that record the input they receive.

// The program's log switched on for the life of the object.
using EngineLog = LogCapture;

inline size_t count_of(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A bottom-up 16-bit bitmap of one colour, as load_565 reads it.
inline std::string bitmap_bytes(int width, int height, uint16_t pixel)
{
    int row = ((16 * width + 31) / 32) * 4;
    std::vector<uint8_t> bytes(54 + size_t(row) * height, 0);
    auto put = [&](size_t at, uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            bytes[at + i] = uint8_t(value >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, uint32_t(bytes.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(width), 4);
    put(22, uint32_t(height), 4);
    put(26, 1, 2);
    put(28, 16, 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            put(54 + size_t(y) * row + 2 * x, pixel, 2);
    }
    return std::string(bytes.begin(), bytes.end());
}

inline ScreenMetrics metrics_at(int dpi)
{
    ScreenMetrics metrics;
    metrics.screen_width = metrics.client_width = 480;
    metrics.screen_height = metrics.client_height = 640;
    metrics.dpi = dpi;
    return metrics;
}

// The kinds the skin engine itself defines; the layers above register every
// kind through one table of their own.
inline void register_skin_kinds()
{
    ElementRegistry::register_element_type(u"node", [](Element* parent) { return new Element(parent); });
    ElementRegistry::register_element_type(
        u"color", [](Element* parent) -> Element* { return new ColorElement(parent); });
    ElementRegistry::register_element_type(
        u"image", [](Element* parent) -> Element* { return new ImageElement(parent); });
    ElementRegistry::register_element_type(u"htable", [](Element* parent) -> Element* { return new HTable(parent); });
    ElementRegistry::register_element_type(u"vtable", [](Element* parent) -> Element* { return new VTable(parent); });
    ElementRegistry::register_element_type(
        u"oldtext", [](Element* parent) -> Element* { return new OldTextElement(parent); });
    ElementRegistry::register_element_type(
        u"clip", [](Element* parent) -> Element* { return new ClipElement(parent); });
}

inline void unregister_skin_kinds()
{
    for (const char16_t* name : { u"clip", u"oldtext", u"vtable", u"htable", u"image", u"color", u"node" })
        ElementRegistry::unregister_element_type(name);
}

// A temporary phone with the element kinds registered; skins are written to
// \Temp\skins. Tests of the layers above replace the kinds with all of them.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { register_kinds(); }
    void TearDown() override { unregister_kinds(); }
    virtual void register_kinds() { register_skin_kinds(); }
    virtual void unregister_kinds() { unregister_skin_kinds(); }

    // Writes the skin as \Temp\skins\<name>.skin and answers its device path.
    std::u16string write_skin(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        m_device.write_file(
            m_device.native("\\Temp\\skins\\" + name + ".skin"), std::string(bytes.begin(), bytes.end()));
        return host::to_utf16("\\Temp\\skins\\" + name + ".skin");
    }
    // Writes \Temp\skins\<name>.bmp, a picture the skins there can name.
    void write_picture(const std::string& name, int width, int height, uint16_t pixel = 0x1234)
    {
        m_device.write_file(m_device.native("\\Temp\\skins\\" + name + ".bmp"), bitmap_bytes(width, height, pixel));
    }
    std::u16string build_skin(const std::string& name, const TestSkin& skin)
    {
        return write_skin(name, SkinBuilder().build(skin).bytes);
    }

    TempDevice m_device;
};

// An element that takes input and writes down what reached it.
class Probe : public Element {
public:
    Probe(Element* parent, std::string name, std::vector<std::string>& journal, bool takes = true)
        : Element(parent)
        , m_name(std::move(name))
        , m_journal(journal)
        , m_takes(takes)
    {
        register_input();
    }

    void on_pointer_move(const PointerMove& move) override
    {
        m_journal.push_back(m_name + " move " + std::to_string(move.x) + "," + std::to_string(move.y));
    }
    bool on_pointer_button(const PointerEvent& event) override
    {
        std::string what = event.cancelled ? " cancel " : event.pressed ? " press " : " release ";
        m_journal.push_back(m_name + what + std::to_string(event.x) + "," + std::to_string(event.y));
        return m_takes;
    }
    bool on_key(const KeyEvent& event) override
    {
        m_journal.push_back(m_name + " key " + std::to_string(event.key_code));
        return m_takes;
    }
    bool on_char(char16_t character) override
    {
        m_journal.push_back(m_name + " char " + std::string(1, char(character)));
        return m_takes;
    }

private:
    std::string m_name;
    std::vector<std::string>& m_journal;
    bool m_takes;
};

// A form laid out at 0, 0 in a screen of 480 x 640 and shown.
inline void show_form(Form& form, Point size = { 480, 640 })
{
    form.place_x(0, size.x);
    form.place_y(0, size.y);
    form.set_visible(true);
}

// Places an element absolutely, as a parent's layout would.
inline void put(Element& element, int x, int y, int width, int height)
{
    element.place_x(x, width);
    element.place_y(y, height);
}
