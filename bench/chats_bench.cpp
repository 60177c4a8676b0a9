// The chat model on a phone with 500 chats, 20,000 messages and 1,000
// contacts. Every figure is a ratio to the plain work it cannot avoid: the
// idle update tick to the four row counts it must make, the cache load to
// reading the file and sorting its identifiers, the rebuild without cache to
// reading the same messages straight from SQLite, the contacts load to
// reading the contacts straight from SQLite.
#include "bench_device.h"
#include "bench_support.h"
#include "chats/chat_cache.h"
#include "chats/chat_model.h"
#include "core/registry_access.h"
#include "host/contacts_database.h"
#include "host/device.h"
#include "host/files.h"
#include "host/store_admin.h"
#include "host/text.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int s_chats = 500;
constexpr int s_messages_per_chat = 40;
constexpr int s_contacts = 1000;

std::unique_ptr<bench::BenchDevice> s_device;
std::vector<int64_t> s_message_rows;
std::vector<EntryId> s_cache_ids;

std::u16string number_of(int chat)
{
    std::string digits = std::to_string(1000000 + chat * 7919 % 9000000);
    return u"+7916" + host::to_utf16(digits);
}

bool fill_store(std::string& error)
{
    std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open_device(error);
    if (!admin)
        return false;
    int64_t store = *admin->sms_store();
    std::optional<int64_t> incoming = admin->find_folder(store, u"Pellora/Incoming");
    std::optional<int64_t> sent = admin->find_folder(store, u"Pellora/Sent");
    if (!incoming || !sent) {
        error = "no own folders";
        return false;
    }
    std::vector<host::NewMessage> received;
    std::vector<host::NewMessage> written;
    int64_t time = 133500000000000000LL;
    for (int m = 0; m < s_messages_per_chat; ++m) {
        for (int chat = 0; chat < s_chats; ++chat) {
            host::NewMessage message;
            message.record.subject = u"Сообщение номер " + host::to_utf16(std::to_string(m)) + u" для беседы";
            message.record.modified = time += 10000000;
            message.record.message_class = u"IPM.SMStext";
            if ((m + chat) % 2 == 0) {
                message.record.flags = host::MSGFLAG_READ;
                message.record.sender_name = number_of(chat);
                message.record.sender_address = number_of(chat);
                received.push_back(std::move(message));
            } else {
                message.record.flags = host::MSGFLAG_READ | host::MSGFLAG_FROMME;
                host::RecipientRecord recipient;
                recipient.type = host::MAPI_TO;
                recipient.display_name = number_of(chat);
                recipient.email_address = number_of(chat);
                recipient.address_type = u"SMS";
                message.recipients.push_back(std::move(recipient));
                written.push_back(std::move(message));
            }
        }
    }
    return admin->add_messages(*incoming, received, nullptr, error)
        && admin->add_messages(*sent, written, nullptr, error);
}

bool fill_contacts(std::string& error)
{
    std::unique_ptr<host::ContactsDatabase> contacts = host::ContactsDatabase::open_device(error);
    if (!contacts)
        return false;
    for (int i = 0; i < s_contacts; ++i) {
        host::Contact contact;
        contact.first_name = u"Имя" + host::to_utf16(std::to_string(i));
        contact.last_name = u"Фамилия";
        std::u16string mobile = i < s_chats ? number_of(i) : u"+7903" + host::to_utf16(std::to_string(2000000 + i));
        contact.phones = { { host::PIMPR_MOBILE_TELEPHONE_NUMBER, mobile },
            { host::PIMPR_HOME_TELEPHONE_NUMBER, u"+7495" + host::to_utf16(std::to_string(3000000 + i)) } };
        if (!contacts->add(contact, error))
            return false;
    }
    return true;
}

bool make_device()
{
    s_device = std::make_unique<bench::BenchDevice>("chats_bench", bench::BenchDevice::Store::Empty);
    std::string error;
    reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Korvane", u"Log", 0);
    {
        std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open_device(error);
        if (!admin || !admin->add_store(u"SMS", error)) {
            std::fprintf(stderr, "chats_bench: no store: %s\n", error.c_str());
            return false;
        }
    }
    // A first run makes the program's own folders; the messages go there, as
    // after months of use.
    {
        ChatModel first;
    }
    if (!fill_store(error) || !fill_contacts(error)) {
        std::fprintf(stderr, "chats_bench: %s\n", error.c_str());
        return false;
    }
    // A run that rebuilds the chats and writes the cache.
    {
        ChatModel model;
        if (model.chat_count() != s_chats) {
            std::fprintf(stderr, "chats_bench: %d chats built\n", model.chat_count());
            return false;
        }
        for (const auto& chat : model.chats()) {
            for (const Message& message : chat->messages)
                s_cache_ids.push_back(message.id);
        }
    }
    sqlite3* db = nullptr;
    sqlite3_open(host::Device::the().store_path().c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
        "SELECT m.id FROM messages m JOIN folders f ON m.folder = f.id JOIN folders p ON f.parent = p.id "
        "WHERE p.name = 'Pellora' ORDER BY m.folder, m.entered",
        -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        s_message_rows.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return s_message_rows.size() == size_t(s_chats * s_messages_per_chat);
}

void idle_update(benchmark::State& state)
{
    ChatModel model;
    for (auto _ : state)
        benchmark::DoNotOptimize(model.update_chats(true, false, nullptr));
}
BENCHMARK(idle_update);

void four_row_counts(benchmark::State& state)
{
    ChatModel model;
    for (auto _ : state) {
        for (FolderKind kind : { FolderKind::Incoming, FolderKind::Sent, FolderKind::Drafts, FolderKind::Outbox })
            benchmark::DoNotOptimize(get_length(*model.standard_folder(kind)));
    }
}
BENCHMARK(four_row_counts);

void load_cache(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::unique_ptr<Chat>> chats;
        std::array<std::vector<EntryId>, folder_kind_count> pools;
        benchmark::DoNotOptimize(load_cache_file(chats, pools));
    }
}
BENCHMARK(load_cache);

void read_cache_and_sort(benchmark::State& state)
{
    for (auto _ : state) {
        host::File file;
        file.open(cache_path(), host::FileAccess::Read, host::FileCreation::OpenExisting);
        std::vector<uint8_t> bytes(size_t(file.size().value_or(0)));
        file.read(bytes.data(), int64_t(bytes.size()));
        std::vector<EntryId> ids = s_cache_ids;
        std::sort(ids.begin(), ids.end());
        benchmark::DoNotOptimize(ids.data());
    }
}
BENCHMARK(read_cache_and_sort);

void rebuild_without_cache(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        host::delete_file(cache_path());
        state.ResumeTiming();
        ChatModel model;
        benchmark::DoNotOptimize(model.chat_count());
    }
}
BENCHMARK(rebuild_without_cache)->Unit(benchmark::kMillisecond);

void read_messages_sqlite(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(host::Device::the().store_path().c_str(), &db);
    sqlite3_stmt* message = nullptr;
    sqlite3_stmt* recipients = nullptr;
    sqlite3_prepare_v2(db,
        "SELECT flags, subject, modified, sender_name, sender_address, message_class FROM messages WHERE id = ?", -1,
        &message, nullptr);
    sqlite3_prepare_v2(db, "SELECT display_name, email_address FROM recipients WHERE message = ? ORDER BY row", -1,
        &recipients, nullptr);
    for (auto _ : state) {
        size_t units = 0;
        for (int64_t row : s_message_rows) {
            sqlite3_bind_int64(message, 1, row);
            if (sqlite3_step(message) == SQLITE_ROW) {
                for (int column = 1; column < 6; ++column) {
                    if (column == 2)
                        continue;
                    units += std::u16string(static_cast<const char16_t*>(sqlite3_column_text16(message, column))
                            ? static_cast<const char16_t*>(sqlite3_column_text16(message, column))
                            : u"")
                                 .size();
                }
                if (sqlite3_column_int(message, 0) & host::MSGFLAG_FROMME) {
                    sqlite3_bind_int64(recipients, 1, row);
                    while (sqlite3_step(recipients) == SQLITE_ROW)
                        units += sqlite3_column_bytes16(recipients, 1);
                    sqlite3_reset(recipients);
                }
            }
            sqlite3_reset(message);
        }
        benchmark::DoNotOptimize(units);
    }
    sqlite3_finalize(message);
    sqlite3_finalize(recipients);
    sqlite3_close(db);
}
BENCHMARK(read_messages_sqlite)->Unit(benchmark::kMillisecond);

void load_contacts(benchmark::State& state)
{
    ChatModel model;
    for (auto _ : state) {
        model.numbers().clear();
        model.contacts().load_contacts();
        benchmark::DoNotOptimize(model.numbers().size());
    }
}
BENCHMARK(load_contacts)->Unit(benchmark::kMillisecond);

void read_contacts_sqlite(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(host::Device::the().store_path().c_str(), &db);
    sqlite3_stmt* names = nullptr;
    sqlite3_stmt* phones = nullptr;
    sqlite3_prepare_v2(
        db, "SELECT oid, first_name, last_name, other_name FROM contacts ORDER BY oid", -1, &names, nullptr);
    sqlite3_prepare_v2(db, "SELECT oid, tag, value FROM contact_phones ORDER BY oid", -1, &phones, nullptr);
    for (auto _ : state) {
        std::vector<std::u16string> texts;
        while (sqlite3_step(names) == SQLITE_ROW) {
            for (int column = 1; column < 4; ++column) {
                const void* text = sqlite3_column_text16(names, column);
                texts.emplace_back(text ? static_cast<const char16_t*>(text) : u"");
            }
        }
        while (sqlite3_step(phones) == SQLITE_ROW)
            texts.emplace_back(static_cast<const char16_t*>(sqlite3_column_text16(phones, 2)));
        sqlite3_reset(names);
        sqlite3_reset(phones);
        benchmark::DoNotOptimize(texts.data());
    }
    sqlite3_finalize(names);
    sqlite3_finalize(phones);
    sqlite3_close(db);
}
BENCHMARK(read_contacts_sqlite)->Unit(benchmark::kMillisecond);

// Resident memory of a process that started the model, in megabytes; asked
// of a child so that the benchmarks' own allocations do not count.
double memory_after_start()
{
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0)
        return NAN;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_ends[0]);
        double megabytes = NAN;
        {
            ChatModel model;
            model.start(nullptr);
            std::ifstream status("/proc/self/status");
            std::string line;
            while (std::getline(status, line)) {
                if (line.rfind("VmRSS:", 0) == 0)
                    megabytes = std::stod(line.substr(6)) / 1024.0;
            }
        }
        [[maybe_unused]] ssize_t written = ::write(pipe_ends[1], &megabytes, sizeof megabytes);
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    double megabytes = NAN;
    if (::read(pipe_ends[0], &megabytes, sizeof megabytes) != sizeof megabytes)
        megabytes = NAN;
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return megabytes;
}

}

int main(int argc, char** argv)
{
    if (!make_device())
        return 1;
    double megabytes = memory_after_start();
    auto times = bench::run_all(argc, argv);
    bench::figure("idle update tick / four row counts", bench::ratio(times, "idle_update", "four_row_counts"), "x", 2);
    bench::figure(
        "load_cache / read file + sort ids", bench::ratio(times, "load_cache", "read_cache_and_sort"), "x", 3);
    bench::figure("rebuild without cache / read messages from SQLite",
        bench::ratio(times, "rebuild_without_cache", "read_messages_sqlite"), "x", 3);
    bench::figure("load_contacts + rematch / read contacts from SQLite",
        bench::ratio(times, "load_contacts", "read_contacts_sqlite"), "x", 3);
    bench::figure("resident memory after start", megabytes, "MB", 40);
    s_device.reset();
    return 0;
}
