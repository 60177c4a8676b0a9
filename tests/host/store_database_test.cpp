/*
 * Checks how a store file is created, opened, refused and rolled back. The refusal test builds a
 * series of bad files, some from scratch and some by altering a valid store through plain SQLite,
 * and compares the bytes before and after the attempt to open them. The transaction test writes
 * through StoreDatabase itself and counts the rows that remain.
 */
#include "host/store_admin.h"
#include "host/store_database.h"
#include "support/temp_device.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// A file that cannot be opened reads as an empty string, which lets the missing-file case use the
// same comparison as the others.
std::string read_all(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// Works on a connection of its own, so the change reaches the file without StoreDatabase taking
// part, and closes it before the test opens the store.
void run_sql(const std::filesystem::path& file, const char* sql)
{
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &connection), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(connection, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(connection);
    sqlite3_close(connection);
}

TEST(StoreDatabase, CreatesAStoreThatOpens)
{
    TempDevice device;
    std::filesystem::path file = device.root() / "store.db";
    std::string error;
    ASSERT_TRUE(host::StoreDatabase::create(file, error)) << error;
    EXPECT_FALSE(host::StoreDatabase::create(file, error));
    EXPECT_NE(error.find("already exists"), std::string::npos);

    std::unique_ptr<host::StoreDatabase> database = host::StoreDatabase::open(file, error);
    ASSERT_TRUE(database) << error;
    // Both connections stay open together, so the second open must not be kept out by the first.
    std::unique_ptr<host::StoreDatabase> second = host::StoreDatabase::open(file, error);
    ASSERT_TRUE(second) << error;
    // The identity every entry identifier carries is the file's, not the
    // connection's.
    EXPECT_EQ(database->uid(), second->uid());
}

// Every store that is not one this build understands is refused with one
// line naming the reason, and the file is left byte for byte as it was.
TEST(StoreDatabase, RefusesWhatItDoesNotUnderstandAndLeavesItAlone)
{
    // One bad file: make puts it at the given path, and reason is a fragment the error text must
    // contain.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* reason;
    };
    const Case cases[] = {
        { "missing", [](const std::filesystem::path&) {}, "no message store" },
        { "empty file", [](const std::filesystem::path& file) { std::ofstream(file).flush(); }, "damaged" },
        { "garbage",
            [](const std::filesystem::path& file) { std::ofstream(file, std::ios::binary) << std::string(8192, 'x'); },
            "damaged" },
        { "another database",
            [](const std::filesystem::path& file) { run_sql(file, "CREATE TABLE notes (text TEXT)"); },
            "another kind" },
        { "newer layout",
            [](const std::filesystem::path& file) {
                std::string error;
                ASSERT_TRUE(host::StoreDatabase::create(file, error));
                // The tables stay valid and only the version number changes, so the refusal must
                // come from the number, which the error repeats.
                run_sql(file, "PRAGMA user_version = 7");
            },
            "layout 7, newer" },
        { "missing table",
            [](const std::filesystem::path& file) {
                std::string error;
                ASSERT_TRUE(host::StoreDatabase::create(file, error));
                run_sql(file, "DROP TABLE recipients");
            },
            "table recipients is missing" },
        { "truncated store",
            [](const std::filesystem::path& file) {
                std::string error;
                ASSERT_TRUE(host::StoreDatabase::create(file, error));
                std::string bytes = read_all(file);
                // 1500 bytes keep SQLite's 100-byte header but end in the middle of a page, since
                // page sizes are powers of two from 512 up.
                std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes.substr(0, 1500);
            },
            "damaged" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDevice device;
        std::filesystem::path file = device.root() / "store.db";
        c.make(file);
        // Taken after make and before open, so a difference later can only come from the attempt
        // to open.
        std::string before = read_all(file);
        std::string error;
        EXPECT_FALSE(host::StoreDatabase::open(file, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_EQ(read_all(file), before);
    }
}

TEST(StoreDatabase, AFailedTransactionLeavesNothing)
{
    TempDevice device;
    std::filesystem::path file = device.root() / "store.db";
    std::string error;
    ASSERT_TRUE(host::StoreDatabase::create(file, error));
    std::unique_ptr<host::StoreDatabase> database = host::StoreDatabase::open(file, error);
    // The insert itself succeeds; the failure result returned by the callback is what must undo
    // it, and write hands that result on to the caller.
    host::HResult result = database->write([&] {
        database->prepare("INSERT INTO stores (display_name) VALUES ('half')").run();
        return host::MAPI_E_CALL_FAILED;
    });
    EXPECT_EQ(result, host::MAPI_E_CALL_FAILED);
    // The same connection would also see its own uncommitted rows, so a count of 0 means the
    // insert was really rolled back.
    host::StoreStatement count = database->prepare("SELECT count(*) FROM stores");
    ASSERT_EQ(count.step(), host::StoreStatement::Step::Row);
    EXPECT_EQ(count.integer(0), 0);
}

}
