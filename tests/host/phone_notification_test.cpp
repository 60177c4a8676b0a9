// The unread notification as the phone tool runs it around its commands,
// with the program's side (marking messages read, sending) done through the
// store's session objects as the program does it.
#include "host/device.h"
#include "host/notification.h"
#include "host/registry.h"
#include "host/store_folder.h"
#include "host/store_message.h"
#include "host/store_session.h"
#include "host/store_table.h"
#include "support/phone_tool_test.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char16_t* const s_unread_key = u"System\\State\\Messages\\SMS\\Unread";

size_t lines(const std::string& text)
{
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// The SMS store of the open device, logged on as the program does.
class ProgramStore {
public:
    ProgramStore()
    {
        EXPECT_EQ(host::mapi_initialize(), host::S_OK);
        EXPECT_EQ(host::StoreSession::logon(0, nullptr, nullptr, 0, m_session), host::S_OK);
        if (!m_session)
            return;
        std::unique_ptr<host::MapiTable> stores;
        EXPECT_EQ(m_session->get_msg_stores_table(0, stores), host::S_OK);
        host::RowSet rows;
        EXPECT_EQ(stores->query_rows(10, 0, rows), host::S_OK);
        for (const host::PropRow& row : rows) {
            const host::PropValue* name = host::find_prop(row, host::PR_DISPLAY_NAME);
            const host::PropValue* id = host::find_prop(row, host::PR_ENTRYID);
            if (name && id && name->text == u"SMS") {
                EXPECT_EQ(m_session->open_msg_store(0, id->bytes, 0, m_store), host::S_OK);
            }
        }
    }
    ~ProgramStore()
    {
        m_store.reset();
        m_session.reset();
        host::mapi_uninitialize();
    }

    std::unique_ptr<host::MapiFolder> folder(uint32_t tag)
    {
        std::vector<host::PropValue> values;
        std::unique_ptr<host::MapiFolder> opened;
        if (!m_store || m_store->get_props({ tag }, host::MAPI_UNICODE, values) != host::S_OK)
            return opened;
        EXPECT_EQ(m_store->open_folder(values.at(0).bytes, 0, opened), host::S_OK);
        return opened;
    }

    // Marks every message of the inbox read; answers how many it marked.
    int mark_inbox_read()
    {
        std::unique_ptr<host::MapiFolder> inbox = folder(host::PR_CE_IPM_INBOX_ENTRYID);
        std::unique_ptr<host::MapiTable> table;
        if (!inbox || inbox->get_contents_table(0, table) != host::S_OK)
            return -1;
        host::RowSet rows;
        if (table->query_rows(100, 0, rows) != host::S_OK)
            return -1;
        int marked = 0;
        for (const host::PropRow& row : rows) {
            std::unique_ptr<host::MapiMessage> message;
            if (m_store->open_message(row.at(0).bytes, 0, message) != host::S_OK)
                return -1;
            std::vector<host::PropValue> values;
            if (message->get_props({ host::PR_MESSAGE_FLAGS }, host::MAPI_UNICODE, values) != host::S_OK)
                return -1;
            uint32_t flags = values.at(0).number | host::MSGFLAG_READ;
            if (message->set_props({ host::PropValue::long_value(host::PR_MESSAGE_FLAGS, flags) }) != host::S_OK)
                return -1;
            ++marked;
        }
        return marked;
    }

    // Sends an SMS from the drafts, as the program's send does.
    bool submit(std::u16string number, std::u16string text)
    {
        std::unique_ptr<host::MapiFolder> drafts = folder(host::PR_CE_IPM_DRAFTS_ENTRYID);
        std::unique_ptr<host::MapiMessage> message;
        if (!drafts || drafts->create_message(0, message) != host::S_OK)
            return false;
        host::RowSet recipients { { host::PropValue::long_value(host::PR_RECIPIENT_TYPE, host::MAPI_TO),
            host::PropValue::unicode(host::PR_ADDRTYPE, u"SMS"),
            host::PropValue::unicode(host::PR_EMAIL_ADDRESS, std::move(number)) } };
        return message->modify_recipients(host::MODRECIP_ADD, recipients) == host::S_OK
            && message->set_props({ host::PropValue::unicode(host::PR_SUBJECT, std::move(text)),
                   host::PropValue::long_value(host::PR_MESSAGE_FLAGS, host::MSGFLAG_UNSENT | host::MSGFLAG_FROMME) })
            == host::S_OK
            && message->submit_message(0) == host::S_OK;
    }

private:
    std::unique_ptr<host::StoreSession> m_session;
    std::unique_ptr<host::MsgStore> m_store;
};

// A device made by `phone init` whose Pellora.exe is a script noting each
// start, registered for the unread count as the program registers itself.
class PhoneNotification : public PhoneToolTest {
protected:
    PhoneNotification()
        : PhoneToolTest("pellora-phone-notification")
    {
        EXPECT_TRUE(phone({ "init", "--headless" }).end.ok());
        fs::path program = m_device / "files" / "Program Files" / "Pellora" / "Pellora.exe";
        {
            std::ofstream script(program);
            script << "#!/bin/sh\necho \"$@\" >> " << starts_file().string() << "\n";
        }
        fs::permissions(program, fs::perms::owner_all);
        open_device();
        host::NotificationCondition condition { host::RegComparison::Greater, 0xFFFFFFFF, 0 };
        EXPECT_EQ(
            host::registry_notify_app(host::RegRoot::CurrentUser, s_unread_key, u"Count", u"Korvane.Pellora.message",
                u"\"\\Program Files\\Pellora\\Pellora.exe\" message", u"", 0, 0, host::RNAF_NONAMEONCMDLINE, condition),
            host::S_OK);
        host::Device::close();
    }
    ~PhoneNotification() override { host::Device::close(); }

    void open_device()
    {
        std::string error;
        ASSERT_TRUE(host::Device::open(m_device, error)) << error;
    }

    std::optional<uint32_t> unread_count()
    {
        std::optional<host::RegValue> value
            = host::Registry::the().query(host::RegRoot::CurrentUser, s_unread_key, u"Count");
        if (!value || value->type != host::RegType::Dword)
            return std::nullopt;
        return value->dword;
    }

    fs::path starts_file() const { return m_base / "starts.txt"; }

    // The starts noted so far, waiting for `count` of them (20 s at most,
    // which a loaded machine meets with room to spare).
    std::string starts(size_t count)
    {
        for (int i = 0; i < 2000 && lines(read_text(starts_file())) < count; ++i)
            ::usleep(10000);
        return read_text(starts_file());
    }
};

TEST_F(PhoneNotification, AnSmsAfterTheProgramMarkedAllReadStartsItAgain)
{
    ProgramResult first = phone({ "sms", "receive", "--from", "+79161234567", "one" });
    ASSERT_TRUE(first.end.ok()) << first.err;
    ASSERT_EQ(starts(1), "message\n");

    // The program reads the message: the store brings the count back to 0,
    // while the phone last saw 1.
    open_device();
    {
        ProgramStore store;
        ASSERT_EQ(store.mark_inbox_read(), 1);
    }
    EXPECT_EQ(unread_count(), 0u);
    host::Device::close();

    ProgramResult second = phone({ "sms", "receive", "--from", "+79161234567", "two" });
    ASSERT_TRUE(second.end.ok()) << second.err;
    open_device();
    EXPECT_EQ(unread_count(), 1u) << "the value the phone saw at its previous run";
    host::Device::close();
    EXPECT_EQ(starts(2), "message\nmessage\n");

    // A command that changes nothing starts nothing. The delivery after it
    // does start the program: once that start is noted, a start by the
    // listing, which came earlier, would have been noted too.
    ASSERT_TRUE(phone({ "sms", "list" }).end.ok());
    ProgramResult third = phone({ "sms", "receive", "--from", "+79161234567", "three" });
    ASSERT_TRUE(third.end.ok()) << third.err;
    EXPECT_EQ(starts(3), "message\nmessage\nmessage\n");
}

TEST_F(PhoneNotification, ADeliveryReportFiledAfterTheCommandStartsTheProgramInTheSameRun)
{
    {
        std::string ini = read_text(m_device / "device.ini");
        size_t line = ini.find("transport_delay = ");
        ASSERT_NE(line, std::string::npos);
        ini.replace(line, ini.find('\n', line) - line, "transport_delay = 0");
        std::ofstream(m_device / "device.ini", std::ios::binary) << ini;
    }
    open_device();
    host::Registry::the().set(host::RegRoot::LocalMachine, u"SOFTWARE\\Microsoft\\Inbox\\Settings",
        u"SMSDeliveryNotify", host::RegValue::number(1));
    {
        ProgramStore store;
        ASSERT_TRUE(store.submit(u"+79161234567", u"hello"));
    }
    host::Device::close();

    // The command itself changes nothing; the transport after it sends the
    // message and files the report, and the notifications look after that.
    ProgramResult listed = phone({ "sms", "list", "--folder", "Inbox" });
    ASSERT_TRUE(listed.end.ok()) << listed.err;
    EXPECT_EQ(listed.out, "") << "the report is filed after the command";
    EXPECT_EQ(starts(1), "message\n");
    ProgramResult inbox = phone({ "sms", "list", "--folder", "Inbox" });
    EXPECT_NE(inbox.out.find("\tdelivery-report\t"), std::string::npos) << inbox.out;
}

}
