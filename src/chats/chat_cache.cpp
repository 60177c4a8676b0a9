/*
 * Saves the chat list to one file and rebuilds it from there. Saving streams the chats through a
 * BinaryWriter into a temporary file, which replaces the cache only after every step succeeded.
 * Loading reads the whole file into one block, parses it, and then derives the identifier pools
 * from the parsed chats. The writing and parsing halves must agree field by field, and a change of
 * the format needs a new version number.
 */
#include "chats/chat_cache.h"

#include "chats/binary_reader.h"
#include "chats/binary_writer.h"
#include "chats/types/number_key.h"
#include "core/disk_file.h"
#include "core/file_services.h"
#include "core/log.h"
#include "core/paths.h"
#include "host/files.h"

#include <algorithm>
#include <cstring>

namespace {

// A file with any other version is refused as a whole, and the model then rebuilds its chats.
constexpr int32_t s_cache_version = 1;
// Checked before the message list is sized, so that a damaged count cannot ask for a huge
// allocation.
constexpr int32_t s_most_messages = 20000;

bool write_chat(BinaryWriter& writer, const Chat& chat)
{
    if (!writer.write_string(chat.name) || !writer.write_string(chat.number) || !writer.write_int32(chat.unread)
        || !writer.write_int32(int32_t(chat.messages.size())))
        return false;
    for (const Message& message : chat.messages) {
        // Kind, length and identifier in one write when the identifier is
        // short, as the store's are: the same bytes in the same order, a
        // third of the calls for the cache's largest part.
        size_t length = message.id.size();
        uint8_t record[4 + 60];
        // Identifiers of up to 60 bytes fit the 64-byte record; longer ones take the three
        // separate writes below, which must produce the same layout.
        if (length <= sizeof record - 4) {
            record[0] = uint8_t(message.kind);
            record[1] = uint8_t(uint32_t(message.kind) >> 8);
            record[2] = uint8_t(length);
            record[3] = uint8_t(length >> 8);
            std::memcpy(record + 4, message.id.data(), length);
            if (!writer.write_bytes(record, 4 + length))
                return false;
            continue;
        }
        if (!writer.write_int16(int32_t(message.kind)) || !writer.write_int16(int32_t(length))
            || !writer.write_bytes(message.id.data(), length))
            return false;
    }
    return true;
}

bool write_chats(host::File& file, const std::vector<std::unique_ptr<Chat>>& chats)
{
    BinaryWriter writer(file);
    if (!writer.write_int32(s_cache_version))
        return false;
    for (const std::unique_ptr<Chat>& chat : chats) {
        // A chat without messages is left out because parse_cache() refuses a count of 0, and one
        // such record would make the whole cache unreadable.
        if (!chat->messages.empty() && !write_chat(writer, *chat))
            return false;
    }
    // The buffered rest has to reach the file before write_cache_file() syncs it to the disk.
    return writer.finish();
}

// The same key a new message of this number or name would give its chat.
std::u16string cache_key(const std::u16string& name, const std::u16string& number)
{
    // A number that yields no key stands for itself, and the name serves only when there is no
    // number. With both empty the key is empty, which parse_cache() treats as damage.
    std::u16string key = number_key(number);
    if (!key.empty())
        return key;
    return number.empty() ? name : number;
}

}

std::u16string cache_path()
{
    return expand_path(u"%app_path%/cache");
}

bool write_cache_file(const std::vector<std::unique_ptr<Chat>>& chats)
{
    log() << "save cache:" << int32_t(chats.size()) << " chats\n";
    std::u16string path = cache_path();
    if (chats.empty()) {
        remove_file(path);
        return true;
    }
    std::u16string temporary = path + u".new";
    host::File file;
    // The steps run in this order and stop at the first failure, so the rename below is tried only
    // for a complete, synced file.
    bool saved = file.open(temporary, host::FileAccess::Write, host::FileCreation::CreateAlways)
        && write_chats(file, chats) && host::sync_file(file);
    // Closed before the rename or the deletion, since Windows can refuse both while a file is
    // open.
    file.close();
    if (saved && host::rename_replace(temporary, path))
        return true;
    host::delete_file(temporary);
    host::delete_file(path);
    return false;
}

bool read_cache_file(SharedBytes& image)
{
    DiskFile file;
    if (!file.open(cache_path(), FileMode::Read))
        return false;
    int64_t size = file.size();
    if (size < 0)
        return false;
    SharedBytes bytes { size_t(size) };
    // A short read is a failure. An empty file passes here with an empty image and fails later,
    // when parse_cache() finds no version.
    if (size > 0 && file.read(bytes.writable_data(), size_t(size)) != size_t(size))
        return false;
    image = std::move(bytes);
    return true;
}

bool parse_cache(const SharedBytes& image, std::vector<std::unique_ptr<Chat>>& chats)
{
    BinaryReader reader(image);
    int32_t version = 0;
    if (!reader.read_int32(version) || version != s_cache_version)
        return false;
    while (!reader.at_end()) {
        auto chat = std::make_unique<Chat>();
        if (!reader.read_string(chat->name) || !reader.read_string(chat->number))
            return false;
        // The key is not in the file; it is worked out again from the name and number.
        chat->key = cache_key(chat->name, chat->number);
        if (chat->key.empty())
            return false;
        int32_t count = 0;
        if (!reader.read_int32(chat->unread))
            return false;
        // The read's result is kept apart so that the log line shows 0 when there was no count to
        // read.
        bool counted = reader.read_int32(count);
        if (!counted || count <= 0 || count > s_most_messages) {
            log() << "load_cache counter:" << (counted ? count : 0) << "\n";
            return false;
        }
        chat->messages.resize(size_t(count));
        for (Message& message : chat->messages) {
            int32_t kind = 0;
            int32_t length = 0;
            // The kind later selects a pool by index, so a value out of range must not get past
            // this point.
            if (!reader.read_int16(kind) || kind < 0 || kind >= folder_kind_count)
                return false;
            if (!reader.read_int16(length) || length <= 0)
                return false;
            // The identifier is a slice of the image, so the image's block stays in memory as long
            // as one of these identifiers does.
            if (!reader.read_bytes(size_t(length), message.id))
                return false;
            message.kind = FolderKind(kind);
        }
        // A chat joins the list only once all its messages were read, so a failure leaves no
        // half-filled chat behind.
        chats.push_back(std::move(chat));
    }
    return true;
}

bool load_cache_file(
    std::vector<std::unique_ptr<Chat>>& chats, std::array<std::vector<EntryId>, folder_kind_count>& pools)
{
    SharedBytes image;
    // On failure the pools are untouched, though `chats` may hold what was parsed before the
    // error; the caller clears it.
    if (!read_cache_file(image) || !parse_cache(image, chats))
        return false;
    // Counting first lets each pool grow once instead of repeatedly while the identifiers are
    // added.
    std::array<size_t, folder_kind_count> counts {};
    for (const std::unique_ptr<Chat>& chat : chats) {
        for (const Message& message : chat->messages)
            ++counts[size_t(kind_index(message.kind))];
    }
    for (int kind = 0; kind < folder_kind_count; ++kind)
        pools[size_t(kind)].reserve(pools[size_t(kind)].size() + counts[size_t(kind)]);
    for (const std::unique_ptr<Chat>& chat : chats) {
        for (const Message& message : chat->messages)
            pools[size_t(kind_index(message.kind))].push_back(message.id);
    }
    // ChatModel::pool_contains() searches by halves and needs this order.
    for (std::vector<EntryId>& pool : pools)
        sort_in_order(pool);
    log() << "load cache:" << int32_t(chats.size()) << " chats\n";
    return true;
}
