#pragma once
#include "chats/types/number_key.h"
#include "screens/form_chat.h"
#include "screens/recipient_picker.h"
#include "screens/screens_fixture.h"
#include "screens/sms_item.h"
#include "widgets/text_box.h"
#include "widgets/text_edit.h"
#include "widgets/vlist.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

// What the chat screen asked of its owner.
class PickerRecorder : public RecipientPicker {
public:
    void pick_recipients(bool multi) override { picks.push_back(multi); }
    std::vector<bool> picks;
};

// Seconds from the fixture's day to a time of May 2025 (the device's clock
// runs in UTC here, so the times read back as written).
inline int may_2025(int day, int hour, int minute)
{
    return 40531200 + (day - 1) * 86400 + hour * 3600 + minute * 60;
}

// The chat screen over a stand-in for the main screen, on the screens' test
// skin, opened the way the main screen opens a chat. The phone's clock runs
// in UTC here.
class ChatScreen : public ScreensTest {
protected:
    ChatScreen()
    {
        make_device([](host::DeviceConfig& config) { config.time_zone = "UTC"; });
    }
    void SetUp() override
    {
        ScreensTest::SetUp();
        load_main_skin(m_properties);
    }
    void TearDown() override
    {
        restore_opener();
        m_events.reset();
        m_form.reset();
        ScreensTest::TearDown();
    }

    // The main skin again from a changed source.
    void reinstall_skin(const std::string& source)
    {
        install_skin("default", source);
        load_main_skin(m_properties);
    }

    FormChat& form()
    {
        if (!m_form) {
            model();
            m_form = std::make_unique<FormChat>(properties(), model(), m_picker);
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

    // Lets the program run for that long in frames of 20 ms.
    void run(double seconds) { run_frames(int(seconds / 0.02 + 0.5)); }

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
    std::filesystem::path opened_file() const { return const_cast<ChatScreen*>(this)->device().root() / "opened.txt"; }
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
    std::optional<std::string> m_saved_opener;
    bool m_opener_set = false;
    PickerRecorder m_picker;
    Form m_main;
    std::unique_ptr<FormChat> m_form;
    std::unique_ptr<EventRecorder> m_events;
};

// The chat screen on a phone whose sent messages wait 30 s in the outbox.
class SlowTransport : public ChatScreen {
protected:
    SlowTransport()
    {
        make_device([](host::DeviceConfig& config) {
            config.time_zone = "UTC";
            config.transport_delay = 30;
        });
    }
};
