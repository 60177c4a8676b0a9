/*
 * Gives each test a temporary device with an SMS store, and a model that works on it. Tests first
 * file messages straight into the store through the admin handle, then call model(), which builds
 * the ChatModel on first use, so whatever must be in place at program start goes before that call.
 * The recorders and keys_of turn what the model sends or holds into values a test can compare in
 * one line.
 */
#pragma once
#include "chats/chat_event.h"
#include "chats/chat_model.h"
#include "core/log.h"
#include "host/contacts_database.h"
#include "host/faults.h"
#include "host/registry.h"
#include "host/store_admin.h"
#include "host/text.h"
#include "support/program_log.h"
#include "support/temp_device.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// A device with an SMS store and the program's log switched on; messages are
// filed as the phone's radio and the phone itself would file them, and the
// model under test is made and dropped like the program does at start and
// exit.
class ChatsTest : public ::testing::Test {
protected:
    using Configure = std::function<void(host::DeviceConfig&)>;

    ChatsTest() { make_device({}); }
    ~ChatsTest() override
    {
        m_model.reset();
        host::clear_faults();
    }

    // Can be called again within a test to swap in a differently configured device. Row numbers,
    // entry ids and model references taken earlier belong to the old one. It returns void because
    // the ASSERT macros leave the function with a plain return.
    void make_device(const Configure& configure)
    {
        host::clear_faults();
        // Torn down from user to used: the model, then the store handle, then the device under
        // both.
        m_model.reset();
        m_admin.reset();
        m_device.reset();
        // The wrapper lets an empty configure through; calling an empty std::function would throw.
        m_device = std::make_unique<TempDevice>([&](host::DeviceConfig& config) {
            if (configure)
                configure(config);
        });
        std::string error;
        ASSERT_TRUE(host::StoreAdmin::create(m_device->root() / "store.db", error)) << error;
        m_admin = host::StoreAdmin::open(m_device->root() / "store.db", error);
        ASSERT_TRUE(m_admin) << error;
        m_sms_store = m_admin->add_store(u"SMS", error);
        ASSERT_NE(m_sms_store, 0) << error;
        m_log.restart();
    }

    // Made on demand, so a test can add contacts or arm a fault that the constructor is meant to
    // meet.
    ChatModel& model()
    {
        if (!m_model)
            m_model = std::make_unique<ChatModel>();
        return *m_model;
    }
    // The program ends and starts again.
    ChatModel& restart()
    {
        // The old model is gone before the new one is built, so two never overlap. References and
        // listeners tied to the old one must be finished with by then.
        m_model.reset();
        return model();
    }
    void drop_model() { m_model.reset(); }

    // A folder that isn't found comes back as row 0, not as a test failure.
    int64_t folder(host::StandardFolder which) { return m_admin->standard(m_sms_store, which).value_or(0); }
    int64_t own_folder(std::u16string_view path) { return m_admin->find_folder(m_sms_store, path).value_or(0); }
    size_t count_in(int64_t folder_row) { return m_admin->messages(folder_row).size(); }

    // Seconds from a fixed day, as file time (UTC).
    static int64_t at(int seconds) { return 133500000000000000LL + int64_t(seconds) * 10000000LL; }

    host::EntryBytes file_in(int64_t folder_row, host::NewMessage message)
    {
        std::vector<host::EntryBytes> ids;
        std::string error;
        EXPECT_TRUE(m_admin->add_messages(folder_row, { message }, &ids, error)) << error;
        // A failed add is a soft failure: the test goes on with empty entry bytes.
        return ids.empty() ? host::EntryBytes() : ids.front();
    }

    // An SMS received from the network, unread unless said otherwise.
    host::EntryBytes deliver(std::u16string number, std::u16string text, int seconds, bool read = false,
        std::u16string name = {}, std::u16string message_class = u"IPM.SMStext")
    {
        host::NewMessage message;
        message.record.flags = read ? host::MSGFLAG_READ : 0;
        message.record.subject = std::move(text);
        // File time counts 100-nanosecond ticks, so at(10) is 133500000100000000 and a larger
        // number of seconds is a newer message.
        message.record.modified = at(seconds);
        // Must come before the next line, which moves number away. Without a name the sender is
        // shown by number.
        message.record.sender_name = name.empty() ? number : name;
        message.record.sender_address = std::move(number);
        message.record.message_class = std::move(message_class);
        return file_in(folder(host::StandardFolder::Inbox), std::move(message));
    }

    // An SMS written on the phone and sent, in sent items.
    host::EntryBytes sent(std::vector<std::u16string> numbers, std::u16string text, int seconds)
    {
        host::NewMessage message;
        message.record.flags = host::MSGFLAG_READ | host::MSGFLAG_FROMME;
        message.record.subject = std::move(text);
        message.record.modified = at(seconds);
        message.record.message_class = u"IPM.SMStext";
        for (std::u16string& number : numbers) {
            host::RecipientRecord recipient;
            recipient.type = host::MAPI_TO;
            // Copied first, since the next line moves the same string out.
            recipient.display_name = number;
            recipient.email_address = std::move(number);
            recipient.address_type = u"SMS";
            message.recipients.push_back(std::move(recipient));
        }
        return file_in(folder(host::StandardFolder::SentItems), std::move(message));
    }

    // The log written since the last call, as UTF-8.
    std::string take_log() { return m_log.take(m_device->files() / "Temp" / "Pellora.exe.txt"); }

    // Gives nullopt both for a missing value and for one of another type.
    std::optional<uint32_t> registry_dword(host::RegRoot root, std::u16string_view key, std::u16string_view value)
    {
        std::optional<host::RegValue> data = host::Registry::the().query(root, key, value);
        if (!data || data->type != host::RegType::Dword)
            return std::nullopt;
        return data->dword;
    }

    std::filesystem::path cache_file() const { return m_device->files() / "Program Files" / "Pellora" / "cache"; }
    bool cache_exists() const { return std::filesystem::exists(cache_file()); }
    std::string cache_bytes() const { return m_device->read_file(cache_file()); }
    void write_cache(std::string_view bytes) const { m_device->write_file(cache_file(), bytes); }

    TempDevice& device() { return *m_device; }
    host::StoreAdmin& admin() { return *m_admin; }

private:
    // Members are destroyed in reverse order, so the device, declared first, outlasts the store
    // handle and the model.
    std::unique_ptr<TempDevice> m_device;
    std::unique_ptr<host::StoreAdmin> m_admin;
    std::unique_ptr<ChatModel> m_model;
    int64_t m_sms_store = 0;
    ProgramLog m_log;
};

// Records every event the model sends, as "kind@index" words.
class EventRecorder : public ChatListener {
public:
    // Attaches itself to the model and detaches in the destructor, so it must be destroyed before
    // the model is dropped or restarted.
    explicit EventRecorder(ChatModel& model)
        : m_model(model)
    {
        model.add_listener(this);
    }
    ~EventRecorder() override { m_model.remove_listener(this); }

    void on_chat_event(const ChatEvent& event) override
    {
        m_events.push_back(event);
        // An event of kind 2 at index 1 reads "2@1"; later events follow after a space, in the
        // order sent.
        m_text += (m_text.empty() ? "" : " ") + std::to_string(int(event.kind)) + "@" + std::to_string(event.index);
    }

    const std::string& text() const { return m_text; }
    const std::vector<ChatEvent>& events() const { return m_events; }
    void clear()
    {
        m_text.clear();
        m_events.clear();
    }

private:
    ChatModel& m_model;
    std::string m_text;
    std::vector<ChatEvent> m_events;
};

// Unlike EventRecorder it attaches to nothing; the test passes it to the call whose progress it
// wants.
class ProgressRecorder : public ProgressListener {
public:
    void on_progress(double fraction) override { values.push_back(fraction); }
    std::vector<double> values;
};

// Joins the keys in list order, so one comparison checks both which chats exist and how they are
// sorted.
inline std::string keys_of(const ChatModel& model)
{
    std::string text;
    for (const auto& chat : model.chats())
        text += (text.empty() ? "" : " ") + host::to_utf8(chat->key);
    return text;
}
