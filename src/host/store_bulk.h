#pragma once
#include "host/store_rows.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Filing many messages at once and reading whole folders back, for the phone
// tool's import and export of SMS backups. Neither keeps more than one batch
// or one message in memory, whatever the size of the store or the backup.
namespace host {

class StoreDatabase;

// Where new messages of one kind go, and every folder whose messages are of
// that kind (`folder` among them): the phone files a received SMS into the
// inbox, a program may move it into a folder of its own afterwards, and it is
// the same message there.
struct BulkFolder {
    int64_t folder = 0;
    std::vector<int64_t> kin;
};

struct BulkMessage {
    const BulkFolder* folder = nullptr;
    MessageRecord record;
    std::vector<RecipientRecord> recipients;
};

struct BulkCounts {
    int added = 0;
    int present = 0; // already in the store, not added again
    int unread_inbox = 0; // of the added, unread ones in an inbox
};

// A message as a folder's reading hands it out.
struct BulkListing {
    int64_t row = 0;
    MessageRecord record;
    std::vector<RecipientRecord> recipients;
};

class StoreBulk {
public:
    static std::unique_ptr<StoreBulk> open(const std::filesystem::path& file, std::string& error);
    // The current device's store.
    static std::unique_ptr<StoreBulk> open_device(std::string& error);

    ~StoreBulk();
    StoreBulk(const StoreBulk&) = delete;
    StoreBulk& operator=(const StoreBulk&) = delete;

    // Files the messages of `batch` at the end of their folders in one
    // transaction, in order. A message is
    // left out when a folder of its kin already holds one with the same time,
    // number (the sender's, or the recipients' in order) and text; one filed
    // earlier in the same batch counts too. When anything fails nothing of
    // the batch is filed and `error` says why.
    bool file(const std::vector<BulkMessage>& batch, BulkCounts& counts, std::string& error);

    // Makes the phone's unread SMS count agree with the inboxes again: once
    // after the last batch, not after every one, since the count reads the
    // whole inbox and its registry value is written to disk each time.
    void sync_unread_count();

    // Reads between begin_reading and end_reading see the store as it was
    // at begin_reading, whatever other processes move meanwhile, so a message
    // moved from one folder to another is read once.
    bool begin_reading(std::string& error);
    void end_reading();

    // The messages of `folder`; `reports` false leaves out delivery and
    // non-delivery reports. nullopt when the store cannot be read.
    std::optional<int64_t> count(int64_t folder, bool reports);
    // Hands every message of `folder` to `visit` in the folder's order, with
    // its recipients. False with `error` when the store cannot be read.
    bool each_message(int64_t folder, const std::function<void(const BulkListing&)>& visit, std::string& error);

private:
    explicit StoreBulk(std::unique_ptr<StoreDatabase> database);
    bool prepare_time_index();
    std::optional<bool> is_present(const BulkMessage& message);
    // Whether the store holds a message of a time from `first` to `last`.
    std::optional<bool> holds_times(int64_t first, int64_t last);
    // Whether a message repeats one filed before it in the same batch.
    bool repeats(const BulkMessage& message, const std::unordered_multimap<int64_t, const BulkMessage*>& filed) const;

    std::unique_ptr<StoreDatabase> m_database;
    bool m_time_index = false;
    bool m_reading = false;
};

// A delivery or non-delivery report, by its message class.
bool is_report_class(const std::optional<std::u16string>& message_class);

}
