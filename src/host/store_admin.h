#pragma once
#include "host/store_props.h"
#include "host/store_rows.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The store as the phone tool sees it: making stores and their standard
// folders, filing messages as the phone's radio would, and listing what is
// there. The program never uses this; it goes through the session objects.
namespace host {

class StoreDatabase;

struct FolderListing {
    int64_t row = 0;
    int depth = 0; // the top folder of the message tree is 0
    std::u16string name;
    std::u16string path; // below the top folder, joined by '/'; empty for the top folder
    uint32_t count = 0;
    uint32_t unread = 0;
};

struct StoreListing {
    int64_t row = 0;
    std::u16string display_name;
    EntryBytes entry_id;
    std::vector<FolderListing> folders; // the tree, depth first, names in creation order
};

struct MessageListing {
    EntryBytes entry_id;
    std::u16string folder_path;
    MessageRecord record;
    std::vector<RecipientRecord> recipients;
};

struct NewMessage {
    MessageRecord record;
    std::vector<RecipientRecord> recipients;
};

class StoreAdmin {
public:
    // A new store file with no message stores yet.
    static bool create(const std::filesystem::path& file, std::string& error);
    static std::unique_ptr<StoreAdmin> open(const std::filesystem::path& file, std::string& error);
    // The current device's store.
    static std::unique_ptr<StoreAdmin> open_device(std::string& error);

    ~StoreAdmin();

    // A message store with its top folder and the standard folders Inbox,
    // Outbox, Sent Items, Drafts and Deleted Items. Answers its row, 0 on
    // failure.
    int64_t add_store(std::u16string_view display_name, std::string& error);
    // The first store whose display name contains "SMS".
    std::optional<int64_t> sms_store();
    std::optional<int64_t> standard(int64_t store, StandardFolder which);
    // A folder by its path below the top folder ("Inbox", "Pellora/Incoming",
    // '\' also separates); names compare ignoring case. An empty path is the
    // top folder.
    std::optional<int64_t> find_folder(int64_t store, std::u16string_view path);
    std::u16string folder_path(int64_t folder);

    // Files messages at the end of a folder in one transaction, keeping the
    // unread count of the inbox in the registry.
    bool add_messages(int64_t folder, const std::vector<NewMessage>& messages, std::vector<EntryBytes>* entry_ids,
        std::string& error);

    std::vector<StoreListing> stores();
    std::vector<MessageListing> messages(int64_t folder);
    // Runs the transport; answers the number of messages sent.
    int run_transport();

private:
    explicit StoreAdmin(std::unique_ptr<StoreDatabase> database);

    std::unique_ptr<StoreDatabase> m_database;
};

}
