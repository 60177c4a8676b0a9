#pragma once
#include "chats/chats_fixture.h"
#include "host/clock.h"
#include "host/headless_kit.h"
#include "host/message_queue.h"
#include "host/text.h"
#include "screen_layer/application.h"
#include "skin/properties.h"
#include "support/test_skins.h"
#include "widgets/text_box.h"
#include "widgets/vlist.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

// The screens on a headless phone of 480 x 640 at 192 dpi with an SMS store,
// the real screen layer in direct mode on the virtual clock, and the test
// skins of tests/screens/data compiled into the program's skins/bin, where
// the program looks for its skins.
class ScreensTest : public ChatsTest {
protected:
    void SetUp() override
    {
        host::MessageQueue::the().reset();
        host::use_virtual_clock(true);
        auto kit = std::make_unique<host::HeadlessKit>();
        m_kit = kit.get();
        host::install_kit(std::move(kit));
        install_skin("default", skin_source("default"));
        install_skin("splash", skin_source("splash"));
        install_skin("alert", skin_source("alert"));
        m_application = std::make_unique<Application>(u"Pellora");
        m_application->set_game_keys(false);
        m_application->set_windowed_mode(false);
        m_application->set_direct_mode(m_application->screen_metrics().orientation);
    }
    void TearDown() override
    {
        m_application.reset();
        host::install_kit(nullptr);
        host::use_virtual_clock(false);
        host::MessageQueue::the().reset();
    }

    static std::string skin_source(const std::string& name) { return test_skin_source(name); }
    // The source text with one line (its first occurrence) left out.
    static std::string without(std::string source, const std::string& line)
    {
        size_t at = source.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        if (at != std::string::npos)
            source.erase(at, line.size());
        return source;
    }
    std::filesystem::path app_folder() { return device().files() / "Program Files" / "Pellora"; }

    // Compiles a skin source into the program's skins/bin/<name>.skin.
    void install_skin(const std::string& name, const std::string& source)
    {
        std::string error;
        ASSERT_TRUE(::install_skin(app_folder(), device().root() / "sources", name, source, error)) << error;
    }

    // A language file of the program folder, UTF-16LE with its mark.
    void put_language(const std::string& name, std::u16string_view text)
    {
        std::string bytes = "\xFF\xFE";
        for (char16_t unit : text) {
            bytes += char(unit & 0xFF);
            bytes += char(unit >> 8);
        }
        device().write_file(app_folder() / (name + ".lng"), bytes);
    }

    // Loads the program's default.skin into a property set.
    void load_main_skin(Properties& skin)
    {
        ASSERT_TRUE(skin.load_skin(u"%app_path%/skins/bin/default.skin", m_application->screen_metrics()));
    }

    // Lets the program run: each step moves the clock and draws a frame.
    void run_frames(int count, uint32_t step_ms = 20)
    {
        for (int i = 0; i < count; ++i) {
            host::advance_clock(step_ms);
            m_application->pump();
        }
    }

    // A tap at the middle of an element, through the window as the stylus
    // would give it.
    void tap(const Element& element)
    {
        int x = element.x() + element.width() / 2;
        int y = element.y() + element.height() / 2;
        m_kit->stylus_down(x, y);
        run_frames(1);
        m_kit->stylus_up(x, y);
        run_frames(1);
    }
    // The list's row at index, which must be on screen.
    template<typename Row> Row& row(VList& list, int32_t index)
    {
        auto* row = dynamic_cast<Row*>(list.item_for(index));
        EXPECT_NE(row, nullptr) << "row " << index;
        return *row;
    }
    // A tap on a list's row at index, at the row's place on the screen.
    void tap_row(VList& list, int32_t index)
    {
        for (int32_t position = 0; position < list.item_count(); ++position) {
            if (list.index_at(position) != index)
                continue;
            int y = list.item_top(position) + int(list.shown_height_at(position)) / 2;
            int x = list.x() + list.width() / 2;
            m_kit->stylus_down(x, y);
            run_frames(1);
            m_kit->stylus_up(x, y);
            run_frames(1);
            return;
        }
        ADD_FAILURE() << "row " << index << " is not on screen";
    }
    void key(uint32_t virtual_key)
    {
        m_kit->key(virtual_key, true, false);
        run_frames(1);
        m_kit->key(virtual_key, false, false);
        run_frames(1);
    }

    // Whether the program asked to end; the queue's messages are taken.
    bool quit_posted()
    {
        host::Message message;
        while (host::peek_message(message, 0, 0, 0, host::PM_REMOVE)) {
            if (message.message == host::WM_QUIT)
                return true;
        }
        return false;
    }

    static std::string text_of(const TextBox& box) { return host::to_utf8(box.text()); }

    host::HeadlessKit* m_kit = nullptr;
    std::unique_ptr<Application> m_application;
};
