// The chat model following the store: listing the folders, reading what is
// new, filing it into chats and moving what was read out of the standard
// folders, so that the next listing of those holds only new messages.
#include "chats/chat_model.h"
#include "chats/types/chat_for_message.h"
#include "core/log.h"
#include "host/clock.h"
#include "store/message_operations.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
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

// The messages one update read, grouped by the key of the chat each goes
// to. A chat the update makes while nobody is told of changes (the rebuild
// and the first start) takes its group whole: the messages are never held
// twice, however many there are.
class Arrivals {
public:
    struct Group {
        std::u16string key;
        std::vector<Message> messages;
        Chat* receiver = nullptr;
        bool taken_whole = false;
    };
    // A message by its group and its index there.
    struct Place {
        uint32_t group;
        uint32_t index;
    };

    void add(Message message)
    {
        auto [found, fresh] = m_by_key.try_emplace(chat_key_for_message(message), uint32_t(m_groups.size()));
        if (fresh)
            m_groups.push_back({ found->first, {} });
        std::vector<Message>& messages = m_groups[found->second].messages;
        // A quarter more at a time: what is reserved and not used stays small.
        if (messages.size() == messages.capacity())
            messages.reserve(messages.size() + messages.size() / 4 + 4);
        m_order.push_back({ found->second, uint32_t(messages.size()) });
        messages.push_back(std::move(message));
    }

    size_t size() const { return m_order.size(); }
    bool empty() const { return m_order.empty(); }
    Group& group(uint32_t index) { return m_groups[index]; }
    // After sort(): the j-th message in message order.
    const Place& place(size_t j) const { return m_order[j]; }

    // Message order, oldest first. The order (of equal identifiers too) is
    // the one std::sort gives the messages themselves in reading order: it
    // makes the same comparisons on what is kept beside the places. Then
    // every group is put in that order, with no room to spare.
    void sort()
    {
        // What message_order looks at, beside each place, so that comparing
        // seldom reaches into the messages: identifiers that differ in
        // length or in their first bytes are not equal.
        struct Sorted {
            uint64_t time;
            uint64_t head;
            size_t length;
            const EntryId* id;
            Place place;

            bool same_id(const Sorted& other) const
            {
                return length == other.length && head == other.head && *id == *other.id;
            }
        };
        std::vector<Sorted> sorted;
        sorted.reserve(m_order.size());
        for (const Place& place : m_order) {
            const EntryId& id = at(place).id;
            uint64_t head = 0;
            std::memcpy(&head, id.data(), std::min(id.size(), sizeof head));
            sorted.push_back({ at(place).time.value(), head, id.size(), &id, place });
        }
        std::sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) {
            if (a.same_id(b))
                return false;
            if (a.time != b.time)
                return a.time < b.time;
            return *a.id < *b.id;
        });
        for (size_t j = 0; j < sorted.size(); ++j)
            m_order[j] = sorted[j].place;
        sorted = {};
        std::vector<std::vector<uint32_t>> sequence(m_groups.size());
        for (Place& place : m_order) {
            std::vector<uint32_t>& taken = sequence[place.group];
            taken.push_back(place.index);
            place.index = uint32_t(taken.size() - 1);
        }
        for (size_t g = 0; g < m_groups.size(); ++g) {
            std::vector<Message>& messages = m_groups[g].messages;
            std::vector<Message> ordered;
            ordered.reserve(messages.size());
            for (uint32_t index : sequence[g])
                ordered.push_back(std::move(messages[index]));
            messages = std::move(ordered);
        }
    }

private:
    const Message& at(const Place& place) const { return m_groups[place.group].messages[place.index]; }

    std::vector<Group> m_groups;
    std::unordered_map<std::u16string, uint32_t> m_by_key;
    std::vector<Place> m_order;
};

// The pool stays sorted: the few new identifiers of an update each go to
// their place, many are merged in; the whole pool is never sorted again.
void add_to_pool(std::vector<EntryId>& pool, std::vector<EntryId> fresh)
{
    constexpr size_t s_few = 16;
    if (fresh.size() <= s_few) {
        for (EntryId& id : fresh)
            pool.insert(std::upper_bound(pool.begin(), pool.end(), id), std::move(id));
        return;
    }
    sort_in_order(fresh);
    if (pool.empty()) {
        pool = std::move(fresh);
        return;
    }
    size_t known = pool.size();
    pool.insert(pool.end(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    std::inplace_merge(pool.begin(), pool.begin() + long(known), pool.end());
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
    m_listing_was_stale = false;

    // The listings and the messages they name are read as one pass over
    // one state of the store; the read flags set on the way still go
    // through at once.
    std::optional<StoreReadPass> reads(std::in_place, m_store.get());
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
    Arrivals arrivals;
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
                // A message waiting in the outbox is met again on purpose.
                if (kind != FolderKind::Outbox)
                    m_listing_was_stale = true;
            } else if (ensure_loaded(message)) {
                fresh_ids.push_back(id);
                if (message.unread() && m_store)
                    set_sms_read(*m_store, id, 1);
                if (k > 0 && message.recipients.size() > 1) {
                    log() << " recipients:" << int32_t(message.recipients.size()) << "\n";
                    std::vector<Address> others(message.recipients.begin() + 1, message.recipients.end());
                    message.recipients.resize(1);
                    arrivals.add(message);
                    for (Address& other : others) {
                        Message copy = message;
                        copy.recipients = { std::move(other) };
                        arrivals.add(std::move(copy));
                    }
                } else {
                    arrivals.add(std::move(message));
                }
                if (full)
                    report(progress, 0.1 * double(processed) / double(total));
            } else {
                log() << " can't read" << int32_t(k) << "\n";
            }
            ++processed;
        }
        add_to_pool(id_pool(kind), std::move(fresh_ids));
    }
    reads.reset();

    if (store_stale)
        open_store();
    if (arrivals.empty())
        return false;

    log() << " read sms sms_pul_size:" << int32_t(arrivals.size()) << " time:" << watch.lap() << "\n";
    arrivals.sort();

    // File the messages: a chat that receives some leaves the list, gets them
    // and comes back at the top. Each key is looked up in the chat list once,
    // when its first message comes; the chat then waits in the pool for the
    // rest.
    std::vector<std::unique_ptr<Chat>> chat_pool;
    Chat* alert_chat = nullptr;
    size_t alert_index = 0;
    size_t count = arrivals.size();
    for (size_t j = 0; j < count; ++j) {
        const Arrivals::Place& place = arrivals.place(j);
        Arrivals::Group& group = arrivals.group(place.group);
        if (!group.receiver) {
            if (int position = find_chat(group.key); position >= 0) {
                std::unique_ptr<Chat> taken = remove_chat(position);
                if (notify)
                    broadcast({ ChatEventKind::ChatRemoved, position, nullptr });
                chat_pool.push_back(std::move(taken));
            } else {
                chat_pool.push_back(std::make_unique<Chat>(chat_for_message(group.messages[place.index])));
                // No listener can see the new chat fill up, so it takes
                // the group's messages as they are.
                if (!notify) {
                    chat_pool.back()->messages = std::move(group.messages);
                    group.taken_whole = true;
                }
            }
            group.receiver = chat_pool.back().get();
            // Room for all of the group at once, and some more for later
            // updates: the chat is not copied again for every new message.
            std::vector<Message>& messages = group.receiver->messages;
            size_t needed = messages.size() + group.messages.size();
            if (!group.taken_whole && needed > messages.capacity())
                messages.reserve(std::max(needed, messages.size() + messages.size() / 2));
        }
        Chat* receiver = group.receiver;
        size_t index = place.index;
        if (!group.taken_whole) {
            index = receiver->messages.size();
            receiver->messages.push_back(std::move(group.messages[place.index]));
        }
        const Message& message = receiver->messages[index];
        log() << " push_back:" << int32_t(message.kind) << " " << message.text << "\n";
        if (message.kind == FolderKind::Incoming && message.unread()) {
            alert_chat = receiver;
            alert_index = index;
            receiver->unread += 1;
        }
        if (notify)
            broadcast({ ChatEventKind::MessageAppended, int32_t(index), receiver });
        if (full)
            report(progress, 0.1 * double(j) / double(count) + 0.1);
    }
    arrivals = {};

    log() << " fill chat_pul time:" << watch.lap() << "\n";
    std::sort(chat_pool.begin(), chat_pool.end(),
        [](const std::unique_ptr<Chat>& a, const std::unique_ptr<Chat>& b) { return chat_before(*a, *b); });
    for (size_t p = 0; p < chat_pool.size(); ++p) {
        insert_chat(int(p), std::move(chat_pool[p]));
        if (notify)
            broadcast({ ChatEventKind::ChatInserted, int32_t(p), nullptr });
    }

    if (alert_chat)
        set_pending_alert(alert_chat->messages[alert_index]);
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
    std::optional<StoreReadPass> reads(std::in_place, m_store.get());
    // The newest message of every chat is read below, one after the other:
    // the store may read them all at once first.
    if (m_store) {
        std::vector<EntryId> newest;
        newest.reserve(m_chats.size());
        for (const std::unique_ptr<Chat>& chat : m_chats) {
            if (!chat->messages.empty() && !chat->messages.back().loaded())
                newest.push_back(chat->messages.back().id);
        }
        read_ahead_sms(*m_store, newest);
    }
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
    reads.reset();
    if (removed)
        save_cache();
    log() << "сохранность чатов:" << watch.lap() << "\n";

    update_chats(true, false, progress);
    log() << "update_chats:" << watch.lap() << "\n";

    m_contacts->load_contacts();
    log() << "load_contacts:" << watch.lap() << "\n";
}
