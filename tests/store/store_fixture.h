#pragma once
#include "core/log.h"
#include "host/faults.h"
#include "host/registry.h"
#include "host/store_admin.h"
#include "host/text.h"
#include "support/program_log.h"
#include "support/temp_device.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

// A fresh device with a store of one SMS store (more when a test adds them),
// the program's log switched on and read back line by line, and no faults.
class StoreTest : public ::testing::Test {
protected:
    StoreTest() { make_device({}); }
    ~StoreTest() override { host::clear_faults(); }

    // Makes a new device; `time_zone` empty keeps the default.
    void make_device(const std::string& time_zone, bool with_sms_store = true)
    {
        host::clear_faults();
        m_admin.reset();
        m_device.reset();
        m_device = std::make_unique<TempDevice>([&](host::DeviceConfig& config) {
            if (!time_zone.empty())
                config.time_zone = time_zone;
        });
        std::string error;
        ASSERT_TRUE(host::StoreAdmin::create(m_device->root() / "store.db", error)) << error;
        m_admin = host::StoreAdmin::open(m_device->root() / "store.db", error);
        ASSERT_TRUE(m_admin) << error;
        if (with_sms_store) {
            m_sms_store = m_admin->add_store(u"SMS", error);
            ASSERT_NE(m_sms_store, 0) << error;
        }
        m_log.restart();
    }

    host::StoreAdmin& admin() { return *m_admin; }
    int64_t sms_store() const { return m_sms_store; }
    int64_t standard(host::StandardFolder which) { return m_admin->standard(m_sms_store, which).value_or(0); }

    // An SMS filed into the inbox as the radio does.
    host::EntryBytes deliver(
        std::u16string number, std::u16string text, int64_t time = 133500000000000000LL, bool read = false)
    {
        host::NewMessage message;
        message.record.flags = read ? host::MSGFLAG_READ : 0;
        message.record.subject = std::move(text);
        message.record.modified = time;
        message.record.sender_name = number;
        message.record.sender_address = number;
        message.record.message_class = u"IPM.SMStext";
        std::vector<host::EntryBytes> ids;
        std::string error;
        EXPECT_TRUE(m_admin->add_messages(standard(host::StandardFolder::Inbox), { message }, &ids, error)) << error;
        return ids.empty() ? host::EntryBytes() : ids.front();
    }

    // The log written since the last call, as UTF-8.
    std::string take_log() { return m_log.take(log_file()); }

    uint32_t unread_count()
    {
        std::optional<host::RegValue> value = host::Registry::the().query(
            host::RegRoot::CurrentUser, u"System\\State\\Messages\\SMS\\Unread", u"Count");
        return value && value->type == host::RegType::Dword ? value->dword : 0xFFFFFFFF;
    }

    TempDevice& device() { return *m_device; }

private:
    // The first text file in the device's Temp folder (empty when there is none).
    std::filesystem::path log_file() const
    {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(m_device->files() / "Temp", ignored)) {
            if (entry.path().extension() == ".txt")
                return entry.path();
        }
        return {};
    }

    std::unique_ptr<TempDevice> m_device;
    std::unique_ptr<host::StoreAdmin> m_admin;
    int64_t m_sms_store = 0;
    ProgramLog m_log;
};
