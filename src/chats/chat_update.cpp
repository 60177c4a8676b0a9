// The chat model following the store: listing the folders, reading what is
// new, filing it into chats and moving what was read out of the standard
// folders, so that the next listing of those holds only new messages.
#include "chats/chat_model.h"
#include "chats/types/chat_for_message.h"
#include "core/log.h"
#include "host/clock.h"
#include "store/message_operations.h"

#include <algorithm>
#include <unordered_map>

namespace {

constexpr size_t s_move_batch = 50;

// Milliseconds since the previous reading, for the timing lines.
class Stopwatch {
public:
    Stopwatch()
        : m_last(host::tick_count())
    {
    }
    int32_t lap()
    {
        uint32_t now = host::tick_count();
        int32_t elapsed = int32_t(now - m_last);
        m_last = now;
        return elapsed;
    }

private:
    uint32_t m_last;
};

void report(ProgressListener* progress, double fraction)
{
    if (progress)
        progress->on_progress(fraction);
}

}

void ChatModel::scan_folder(FolderKind kind, bool standard, std::vector<EntryId>& ids)
{
    StoreFolder* folder = standard ? standard_folder(kind) : own_folder(kind);
    if (!folder || !folder->is_open()) {
        log() << "no folder " << int32_t(kind) << " " << LogBool(standard) << "\n";
        return;
    }
    int count = get_length(*folder);
    if (count <= 0)
        return;
    log() << "scan_folder " << int32_t(kind) << " " << LogBool(standard) << " size:" << count << "\n";
    ids.reserve(ids.size() + size_t(count));
    for (int position = 0; position < count; ++position) {
        EntryId id = get_id(*folder, position);
        if (!id.empty())
            ids.push_back(std::move(id));
    }
}

void ChatModel::refresh_outbox(const std::vector<EntryId>& scanned, bool notify)
{
    std::vector<EntryId> listed = scanned;
    std::sort(listed.begin(), listed.end());
    std::vector<EntryId>& pool = id_pool(FolderKind::Outbox);
    pool.clear();
    pool.reserve(listed.size());
    for (int position = chat_count() - 1; position >= 0; --position) {
        Chat* chat = m_chats[size_t(position)].get();
        for (int index = int(chat->messages.size()) - 1; index >= 0; --index) {
            const Message& message = chat->messages[size_t(index)];
            if (message.kind != FolderKind::Outbox)
                continue;
            if (std::binary_search(listed.begin(), listed.end(), message.id)) {
                pool.push_back(message.id);
                continue;
            }
            // Sent or given up by the system; a sent one comes back from
            // sent items as a new message. The listeners hear of it once it
            // is gone, so a row bound again at its index shows the next one.
            chat->messages.erase(chat->messages.begin() + index);
            if (notify)
                broadcast({ ChatEventKind::MessageRemoved, index, chat });
        }
    }
    std::sort(pool.begin(), pool.end());
}

void ChatModel::move_to_own_folders(
    const std::array<std::vector<EntryId>, folder_kind_count>& scanned, int total, ProgressListener* progress)
{
    size_t moved = 0;
    for (FolderKind kind : { FolderKind::Incoming, FolderKind::Sent, FolderKind::Drafts }) {
        StoreFolder* own = own_folder(kind);
        StoreFolder* standard = standard_folder(kind);
        if (!own || !own->is_open() || !standard || !standard->is_open())
            continue;
        const std::vector<EntryId>& ids = scanned[size_t(kind_index(kind))];
        for (size_t first = 0; first < ids.size(); first += s_move_batch) {
            size_t count = std::min(s_move_batch, ids.size() - first);
            std::vector<EntryId> batch(ids.begin() + long(first), ids.begin() + long(first + count));
            move_sms(*standard, batch, *own);
            moved += count;
            if (progress)
                progress->on_progress(0.8 * double(moved) / double(total) + 0.2);
        }
    }
}

bool ChatModel::update_chats(bool full, bool notify, ProgressListener* progress)
{
    Stopwatch watch;
    log() << "update_chats " << LogBool(full) << " " << LogBool(notify) << "\n";
    m_pending_alert.reset();

    std::array<std::vector<EntryId>, folder_kind_count> scanned;
    if (full) {
        for (FolderKind kind : { FolderKind::Incoming, FolderKind::Sent, FolderKind::Drafts, FolderKind::Outbox })
            scan_folder(kind, true, scanned[size_t(kind_index(kind))]);
    } else {
        for (FolderKind kind : { FolderKind::Incoming, FolderKind::Sent, FolderKind::Drafts })
            scan_folder(kind, false, scanned[size_t(kind_index(kind))]);
    }
    int total = 0;
    for (const std::vector<EntryId>& ids : scanned)
        total += int(ids.size());
    log() << " find new ids id_pul_size:" << total << " time:" << watch.lap() << "\n";

    if (full && !id_pool(FolderKind::Outbox).empty())
        refresh_outbox(scanned[size_t(kind_index(FolderKind::Outbox))], notify);
    log() << " refresh outbox:" << watch.lap() << "\n";

    if (total == 0)
        return false;

    // Read what is new.
    std::vector<Message> pool;
    pool.reserve(size_t(total));
    bool store_stale = false;
    int processed = 0;
    for (int k = 0; k < folder_kind_count; ++k) {
        FolderKind kind = FolderKind(k);
        std::vector<EntryId> fresh_ids;
        for (const EntryId& id : scanned[size_t(k)]) {
            Message message;
            message.kind = kind;
            message.id = id;
            if (pool_contains(kind, id)) {
                // Filed before: a stale row cache, or a message still
                // waiting in the outbox.
                log() << " read again" << int32_t(k) << "\n";
                store_stale = true;
            } else if (ensure_loaded(message)) {
                fresh_ids.push_back(id);
                if (message.unread() && m_store)
                    set_sms_read(*m_store, id, 1);
                if (k > 0 && message.recipients.size() > 1) {
                    log() << " recipients:" << int32_t(message.recipients.size()) << "\n";
                    std::vector<Address> others(message.recipients.begin() + 1, message.recipients.end());
                    message.recipients.resize(1);
                    pool.push_back(message);
                    for (Address& other : others) {
                        Message copy = message;
                        copy.recipients = { std::move(other) };
                        pool.push_back(std::move(copy));
                    }
                } else {
                    pool.push_back(std::move(message));
                }
                if (full)
                    report(progress, 0.1 * double(processed) / double(total));
            } else {
                log() << " can't read" << int32_t(k) << "\n";
            }
            ++processed;
        }
        std::vector<EntryId>& known = id_pool(kind);
        known.insert(known.end(), fresh_ids.begin(), fresh_ids.end());
        std::sort(known.begin(), known.end());
    }

    if (store_stale)
        open_store();
    if (pool.empty())
        return false;

    log() << " read sms sms_pul_size:" << int32_t(pool.size()) << " time:" << watch.lap() << "\n";
    std::sort(pool.begin(), pool.end());

    // File the messages: a chat that receives some leaves the list, gets them
    // and comes back at the top.
    std::vector<std::unique_ptr<Chat>> chat_pool;
    // Each key is looked up in the chat list once, when its first message
    // comes; the chat then waits in the pool for the rest.
    std::unordered_map<std::u16string, Chat*> pooled;
    std::optional<size_t> alert_index;
    size_t count = pool.size();
    for (size_t j = 0; j < count; ++j) {
        const Message& message = pool[j];
        Chat candidate = chat_for_message(message);
        Chat* receiver = nullptr;
        if (auto found = pooled.find(candidate.key); found != pooled.end()) {
            receiver = found->second;
        } else if (int position = find_chat(candidate.key); position >= 0) {
            std::unique_ptr<Chat> taken = remove_chat(position);
            if (notify)
                broadcast({ ChatEventKind::ChatRemoved, position, nullptr });
            receiver = taken.get();
            chat_pool.push_back(std::move(taken));
            pooled.emplace(receiver->key, receiver);
        } else {
            chat_pool.push_back(std::make_unique<Chat>(std::move(candidate)));
            receiver = chat_pool.back().get();
            pooled.emplace(receiver->key, receiver);
        }
        log() << " push_back:" << int32_t(message.kind) << " " << message.text << "\n";
        receiver->messages.push_back(message);
        if (message.kind == FolderKind::Incoming && message.unread()) {
            alert_index = j;
            receiver->unread += 1;
        }
        if (notify)
            broadcast({ ChatEventKind::MessageAppended, int32_t(receiver->messages.size() - 1), receiver });
        if (full)
            report(progress, 0.1 * double(j) / double(count) + 0.1);
    }

    log() << " fill chat_pul time:" << watch.lap() << "\n";
    std::sort(chat_pool.begin(), chat_pool.end(),
        [](const std::unique_ptr<Chat>& a, const std::unique_ptr<Chat>& b) { return chat_before(*a, *b); });
    for (size_t p = 0; p < chat_pool.size(); ++p) {
        insert_chat(int(p), std::move(chat_pool[p]));
        if (notify)
            broadcast({ ChatEventKind::ChatInserted, int32_t(p), nullptr });
    }

    if (alert_index)
        set_pending_alert(pool[*alert_index]);
    write_unread_total();
    save_cache();
    log() << " modify chats time:" << watch.lap() << "\n";

    if (full)
        move_to_own_folders(scanned, total, progress);
    log() << " move sms time:" << watch.lap() << "\n";
    return true;
}

void ChatModel::start(ProgressListener* progress)
{
    Stopwatch watch;
    bool removed = false;
    for (int position = chat_count() - 1; position >= 0; --position) {
        Chat* chat = m_chats[size_t(position)].get();
        // From the newest message down to the first one the store still
        // has; that one is read now, so the chat list can show it.
        int index = int(chat->messages.size()) - 1;
        while (index >= 0 && !ensure_loaded(chat->messages[size_t(index)]))
            --index;
        size_t keep = size_t(index + 1);
        if (keep < chat->messages.size()) {
            chat->messages.erase(chat->messages.begin() + long(keep), chat->messages.end());
            removed = true;
        }
        if (chat->messages.empty())
            remove_chat(position);
    }
    if (removed)
        save_cache();
    log() << "сохранность чатов:" << watch.lap() << "\n";

    update_chats(true, false, progress);
    log() << "update_chats:" << watch.lap() << "\n";

    m_contacts->load_contacts();
    log() << "load_contacts:" << watch.lap() << "\n";
}
