#pragma once
#include "chats/chats_fixture.h"
#include "chats/types/number_key.h"
#include "host/clock.h"
#include "host/headless_kit.h"
#include "host/message_queue.h"
#include "host/soft_keyboard.h"
#include "screen_layer/application.h"
#include "screens/form_chat.h"
#include "screens/recipient_picker.h"
#include "screens/sms_item.h"
#include "skin/properties.h"
#include "support/child_process.h"
#include "widgets/text_box.h"
#include "widgets/vlist.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A small skin with every node the chat screen and the link screen bind,
// laid out as a user would see them: a header with close, title and menu,
// the line of copies, the messages, and the reply box with its counter and
// the send button at the bottom.
inline const char* const s_screens_skin = R"(
FormChat {
    vtable {
        htable header {
            design_size = 0 24
            button btnClose { design_size = 40 0; color "#normal" { color = #404040 } }
            text title { font = 10 Tahoma; table_ratio = 1 }
            button btnMenu { design_size = 40 0; color "#normal" { color = #404040 } }
        }
        htable copies {
            design_size = 0 16
            button btnCopy { design_size = 16 0; color "#normal" { color = #808080 } }
            text copy_label { font = 8 Tahoma; grow = 1 }
            text copy_list { font = 8 Tahoma; halign = LEFT; table_ratio = 1 }
        }
        vlist list { table_ratio = 1 }
        htable reply {
            design_size = 0 30
            edit edit { font = 10 Tahoma; halign = LEFT; table_ratio = 1 }
            text symbols { font = 8 Tahoma; design_size = 50 0 }
            button btnSend { design_size = 40 0; color "#normal" { color = #20A020 } }
        }
    }
}
SMSItem {
    vtable {
        node day_node { design_size = 0 14; text day { font = 8 Tahoma } }
        htable {
            node incoming { design_size = 8 8; anchor_y = MIN_SIDE }
            node sent { design_size = 8 8; anchor_y = MIN_SIDE }
            node drafts { design_size = 8 8; anchor_y = MIN_SIDE }
            node outbox { design_size = 8 8; anchor_y = MIN_SIDE }
            text body { font = 10 Tahoma; wrap = 1; grow = 1; halign = LEFT; table_ratio = 1 }
            text time { font = 8 Tahoma; design_size = 40 0 }
        }
    }
}
FormLink {
    border_min = 20 100
    border_max = 20 100
    vtable {
        text text { font = 10 Tahoma; wrap = 1; grow = 1 }
        button btnInstall { design_size = 0 30; text "#text" { font = 10 Tahoma } }
        button btnAbout { design_size = 0 30; text "#text" { font = 10 Tahoma } }
        button btnCancel { design_size = 0 30; text "#text" { font = 10 Tahoma; text = "Cancel" } }
    }
}
cursor_color { color = #E01010 }
)";

// What the chat screen asked of its owner.
class PickerRecorder : public RecipientPicker {
public:
    void pick_recipients(bool multi) override { picks.push_back(multi); }
    std::vector<bool> picks;
};

// The chats' device with the screen layer on the headless phone's virtual
// clock and a skin compiled by skinc from source: what the screens need to
// bind, draw and be pushed.
class ScreensTest : public ChatsTest {
protected:
    void SetUp() override
    {
        host::MessageQueue::the().reset();
        host::use_virtual_clock(true);
        host::install_kit(std::make_unique<host::HeadlessKit>());
        m_application = std::make_unique<Application>(u"Pellora");
        m_application->set_direct_mode(m_application->screen_metrics().orientation);
        compile_skin(s_screens_skin);
        ScreenMetrics metrics = m_application->screen_metrics();
        m_surface.recreate({ metrics.client_width, metrics.client_height });
    }
    void TearDown() override
    {
        restore_opener();
        m_application.reset();
        host::install_kit(nullptr);
        host::SoftKeyboard::the().set_shown(false);
        host::use_virtual_clock(false);
        host::MessageQueue::the().reset();
    }

    // The source compiled into \Temp\skins\test.skin and loaded.
    void compile_skin(const std::string& source_text)
    {
        std::filesystem::path source = device().root() / "test.skin.txt";
        device().write_file(source, source_text);
        std::filesystem::path bin = device().native("\\Temp\\skins");
        std::filesystem::create_directories(bin);
        ProgramResult built = run_program(
            { PELLORA_BINARY_DIR "/tools/skinc/skinc", "build", source.string(), bin.string(), "--name", "test" });
        ASSERT_TRUE(built.end.ok()) << built.err;
        ScreenMetrics metrics = m_application->screen_metrics();
        ASSERT_TRUE(m_properties.load_skin(u"\\Temp\\skins\\test.skin", metrics));
    }

    // Lets the screen layer run for that long in frames of 20 ms.
    void run(double seconds)
    {
        for (int frame = 0; frame < int(seconds / 0.02 + 0.5); ++frame) {
            m_application->advance(0.02);
            m_application->paint(m_surface);
        }
    }

    // Documents and links the program opens go to a recorder that writes
    // its argument to opened.txt.
    void record_opener()
    {
        const char* before = std::getenv("PELLORA_OPEN");
        m_saved_opener = before ? std::optional<std::string>(before) : std::nullopt;
        m_opener_set = true;
        std::filesystem::path opener = device().root() / "opener.sh";
        device().write_file(opener,
            "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + opened_file().string() + ".part'\nmv '" + opened_file().string()
                + ".part' '" + opened_file().string() + "'\n");
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        ::setenv("PELLORA_OPEN", opener.c_str(), 1);
    }
    std::filesystem::path opened_file() const { return const_cast<ScreensTest*>(this)->device().root() / "opened.txt"; }
    // What the recorder was given, once it has run (within a generous bound).
    std::string wait_opened()
    {
        for (int i = 0; i < 500 && !std::filesystem::exists(opened_file()); ++i)
            ::usleep(10000);
        return std::filesystem::exists(opened_file()) ? device().read_file(opened_file()) : std::string();
    }
    void restore_opener()
    {
        if (!m_opener_set)
            return;
        m_saved_opener ? ::setenv("PELLORA_OPEN", m_saved_opener->c_str(), 1) : ::unsetenv("PELLORA_OPEN");
        m_opener_set = false;
    }

    Application& application() { return *m_application; }
    Properties& properties() { return m_properties; }

    Properties m_properties;
    std::unique_ptr<Application> m_application;
    RenderSurface m_surface;
    std::optional<std::string> m_saved_opener;
    bool m_opener_set = false;
};

// Seconds from the fixture's day to a time of May 2025 (the device's clock
// runs in UTC here, so the times read back as written).
inline int may_2025(int day, int hour, int minute)
{
    return 40531200 + (day - 1) * 86400 + hour * 3600 + minute * 60;
}

// The chat screen over a stand-in for the main screen, opened the way the
// main screen opens a chat.
class ChatScreen : public ScreensTest {
protected:
    ChatScreen() { make_device([](host::DeviceConfig& config) { config.time_zone = "UTC"; }); }
    // A new device whose sent messages wait 30 s in the outbox.
    void use_slow_transport()
    {
        make_device([](host::DeviceConfig& config) {
            config.time_zone = "UTC";
            config.transport_delay = 30;
        });
    }
    void TearDown() override
    {
        m_events.reset();
        m_form.reset();
        ScreensTest::TearDown();
    }

    FormChat& form()
    {
        if (!m_form) {
            model();
            m_form = std::make_unique<FormChat>(properties(), m_picker);
        }
        return *m_form;
    }

    // The program ends and starts again: the screen goes before the model.
    ChatModel& restart_program()
    {
        m_events.reset();
        m_form.reset();
        return restart();
    }

    // The model brought up to date with the store, as the update ticks do:
    // the first listing after messages were moved out of a folder may be
    // stale and only reopens the store, so the ticks run a few times.
    void update()
    {
        for (int tick = 0; tick < 3; ++tick)
            model().update_chats(true, true, nullptr);
    }

    Chat& chat_for(std::u16string_view number)
    {
        int position = model().find_chat(number_key(number));
        EXPECT_GE(position, 0) << "no chat for " << host::to_utf8(number);
        return *model().chat(std::max(position, 0));
    }

    // What the main screen does to open a chat: its number in the number
    // list, selected, and the chat screen shown over the main screen.
    void open(Chat& chat)
    {
        NumberEntry entry;
        entry.name = chat.name;
        entry.number = chat.number;
        entry.key = chat.key;
        entry.contact_id = chat.contact_id;
        model().numbers().find_or_add(entry);
        if (!model().selection_key().empty())
            application().remove_form(&form());
        model().select_by_key(chat.key);
        form().set_chat(chat);
        if (application().form_count() == 0)
            application().push_form(&m_main, false);
        application().push_form(&form(), false);
        run(0.1);
    }
    // A number added to the copies of the open chat.
    void add_copy(std::u16string name, std::u16string number, std::u16string label = {})
    {
        NumberEntry entry { std::move(name), number, std::move(label), number_key(number), -1, 0 };
        model().numbers().add(entry);
        for (int position = 0; position < model().numbers().size(); ++position) {
            if (model().numbers().at(position).key == entry.key)
                model().numbers().set_selected(position, true);
        }
    }

    void type(std::u16string_view text)
    {
        form().edit().focus();
        application().on_char(text);
    }
    void click(Button& button)
    {
        PointerEvent press;
        press.x = button.x() + button.width() / 2;
        press.y = button.y() + button.height() / 2;
        press.pressed = true;
        PointerEvent release = press;
        release.pressed = false;
        button.on_pointer_button(press);
        button.on_pointer_button(release);
    }

    SMSItem* row(int32_t index) { return dynamic_cast<SMSItem*>(form().list().item_for(index)); }
    // The markers each row on screen shows: i(ncoming), s(ent), d(rafts), o(utbox).
    std::string markers()
    {
        std::string shown;
        for (int32_t index = 0; index < form().list().count(); ++index) {
            SMSItem* item = row(index);
            if (!item) {
                shown += "-";
                continue;
            }
            std::string kinds;
            for (int kind = 0; kind < 4; ++kind) {
                if (item->marker(kind).visible())
                    kinds += "isdo"[kind];
            }
            shown += kinds.size() == 1 ? kinds : "(" + kinds + ")";
        }
        return shown;
    }
    std::string bodies()
    {
        std::string text;
        for (int32_t index = 0; index < form().list().count(); ++index) {
            SMSItem* item = row(index);
            text += (text.empty() ? "" : "|") + (item ? host::to_utf8(item->body().text()) : std::string("-"));
        }
        return text;
    }
    std::vector<MenuItem> menu(std::u16string_view command)
    {
        std::vector<MenuItem> entries;
        form().fill_menu(command, entries);
        return entries;
    }
    static std::string commands(const std::vector<MenuItem>& entries)
    {
        std::string text;
        for (const MenuItem& entry : entries)
            text += (text.empty() ? "" : " ") + host::to_utf8(entry.command)
                + (entry.style.empty() ? "" : "@" + host::to_utf8(entry.style));
        return text;
    }
    EventRecorder& events()
    {
        if (!m_events)
            m_events = std::make_unique<EventRecorder>(model());
        return *m_events;
    }

    PickerRecorder m_picker;
    Form m_main;
    std::unique_ptr<FormChat> m_form;
    std::unique_ptr<EventRecorder> m_events;
};
