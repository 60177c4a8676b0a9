#pragma once
#include "chats/types/chat.h"
#include "chats/types/shared_bytes.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// The chat cache: the chat list between program runs, in %app_path%/cache.
// Per chat the name, number and unread count; per message only its folder
// kind and store identifier (the rest is read from the store again).
//
//     int32 version (1), then chat records to the end of the file:
//     string name, string number, int32 unread, int32 message count (1...20000),
//     and per message: int16 kind (0...3), int16 identifier length (> 0), the bytes.

// The device path of the cache file.
std::u16string cache_path();

// Writes the chats that have messages, in list order, or deletes the file
// for an empty list. The new file is written beside the old one, flushed to
// the disk and renamed over it, so a crash leaves the old cache or the new
// one, never a part. When the new one cannot be written completely the old
// one is deleted too: the update moves the new messages out of the standard
// folders right after saving, so an old cache would hide them for good,
// while no cache makes the next start rebuild the chats from the own folders.
// Answers whether a complete cache (or none, for an empty list) is on disk.
bool write_cache_file(const std::vector<std::unique_ptr<Chat>>& chats);

// The whole cache file; false when it cannot be opened or read in full.
bool read_cache_file(SharedBytes& image);

// Parses a cache image into chats appended to `chats` (with their keys, as
// a new message of that number would get). False at the first thing that is
// not a cache; the chats read before it stay in `chats`.
bool parse_cache(const SharedBytes& image, std::vector<std::unique_ptr<Chat>>& chats);

// The whole load: reads and parses the file into `chats` and, when that
// succeeded, fills the per-kind identifier pools (sorted) from them.
bool load_cache_file(
    std::vector<std::unique_ptr<Chat>>& chats, std::array<std::vector<EntryId>, folder_kind_count>& pools);
