/*
 * Gives the backup tests a device with an SMS store, builds small backup texts, imports them and
 * reads back what arrived. The store is open twice: m_admin finds folders and lists messages,
 * while m_bulk is what the importer works on. The folders are looked up once at construction and
 * passed to each import, so a test that adds folders calls find_folders again before it imports.
 * The problems of an import are gathered in m_problems.
 */
#pragma once
#include "host/registry.h"
#include "host/store_admin.h"
#include "host/store_bulk.h"
#include "host/store_connection.h"
#include "host/store_folder.h"
#include "phone/backup/sms_import.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>

// A fresh device with an SMS store, and the backup's import into it.
class BackupTest : public ::testing::Test {
protected:
    BackupTest()
    {
        // The order counts: the file must exist before it is opened, and the SMS store before its
        // folders are looked up.
        std::string error;
        EXPECT_TRUE(host::StoreAdmin::create(m_device.root() / "store.db", error)) << error;
        m_admin = host::StoreAdmin::open(m_device.root() / "store.db", error);
        m_store = m_admin->add_store(u"SMS", error);
        m_bulk = host::StoreBulk::open(m_device.root() / "store.db", error);
        EXPECT_TRUE(m_bulk) << error;
        find_folders();
    }

    void find_folders()
    {
        std::string error;
        EXPECT_TRUE(phone::find_sms_folders(*m_admin, m_folders, error)) << error;
    }

    static std::string backup(const std::string& body)
    {
        return "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<smses count=\"0\">\n" + body + "</smses>\n";
    }

    static std::string sms(const std::string& address, int64_t date, int type, const std::string& body,
        const std::string& extra = "read=\"1\"")
    {
        // Values go in unescaped, so a quote or ampersand must come already written as XML.
        // Passing extra replaces read="1" instead of adding to it.
        return "<sms address=\"" + address + "\" date=\"" + std::to_string(date) + "\" type=\"" + std::to_string(type)
            + "\" body=\"" + body + "\" " + extra + " />\n";
    }

    phone::SmsImportResult import(const std::string& text, int batch = phone::SmsImporter::s_default_batch)
    {
        std::istringstream in(text);
        phone::SmsImporter importer(*m_bulk, m_folders, batch);
        // Leaves only the latest import's problems in the list.
        m_problems.clear();
        return importer.run(in, [&](const phone::BackupProblem& problem) { m_problems.push_back(problem); });
    }

    std::vector<host::MessageListing> messages(host::StandardFolder which)
    {
        return m_admin->messages(*m_admin->standard(m_store, which));
    }

    // The program's own folders, as its first start makes them.
    int64_t make_own_folder(const char16_t* name)
    {
        auto connection = std::make_shared<host::StoreConnection>();
        std::string error;
        connection->database = host::StoreDatabase::open(m_device.root() / "store.db", error);
        host::MapiFolder top(connection, m_store, *m_admin->standard(m_store, host::StandardFolder::Top));
        std::unique_ptr<host::MapiFolder> pellora;
        // OPEN_IF_EXISTS lets a second call, for another name, reuse the Pellora folder.
        top.create_folder(host::FOLDER_GENERIC, u"Pellora", nullptr, host::OPEN_IF_EXISTS, pellora);
        std::unique_ptr<host::MapiFolder> own;
        pellora->create_folder(host::FOLDER_GENERIC, name, nullptr, host::OPEN_IF_EXISTS, own);
        return own->row();
    }

    uint32_t unread_count()
    {
        std::optional<host::RegValue> value = host::Registry::the().query(
            host::RegRoot::CurrentUser, u"System\\State\\Messages\\SMS\\Unread", u"Count");
        // A missing value or one of another type gives 0xFFFFFFFF, which a test can tell from a
        // stored 0.
        return value && value->type == host::RegType::Dword ? value->dword : 0xFFFFFFFF;
    }

    // Declared first and so destroyed last, after the objects that have store.db open.
    TempDevice m_device;
    std::unique_ptr<host::StoreAdmin> m_admin;
    std::unique_ptr<host::StoreBulk> m_bulk;
    int64_t m_store = 0;
    phone::SmsFolders m_folders;
    std::vector<phone::BackupProblem> m_problems;
};
