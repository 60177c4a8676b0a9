#include "host/contact_watch.h"

#include "host/contacts_database.h"
#include "host/device.h"
#include "host/message_queue.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace host {

namespace {

uint32_t message_of(ContactChangeKind kind)
{
    switch (kind) {
    case ContactChangeKind::Created:
        return PIM_ITEM_CREATED_LOCAL;
    case ContactChangeKind::Deleted:
        return PIM_ITEM_DELETED_LOCAL;
    case ContactChangeKind::Changed:
        return PIM_ITEM_CHANGED_LOCAL;
    }
    return 0;
}

// Whether a batch of inotify events names the store file (or its journal
// and write-ahead log beside it).
bool names_store(const char* buffer, ssize_t length)
{
    for (ssize_t offset = 0; offset + ssize_t(sizeof(inotify_event)) <= length;) {
        const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        if (event->len > 0 && std::string(event->name).starts_with("store.db"))
            return true;
        offset += ssize_t(sizeof(inotify_event)) + event->len;
    }
    return false;
}

// A change shows in the store file's folder as its last write, a moment
// before the commit that makes it readable: after each wake the journal is
// looked at again a little later, and again while that finds something.
// A writer held up between the two for longer (a busy machine) is caught by
// the look that comes every second besides.
constexpr int s_looks_ms[] = { 10, 50, 250 };
constexpr int s_idle_look_ms = 1000;

class Watch {
public:
    ~Watch() { stop(); }

    bool start(WindowHandle window, int64_t last_change)
    {
        stop();
        Device* device = Device::current();
        if (!device)
            return false;
        m_sequence = last_change;
        // The watcher's own connection: opened here, so that a watch that
        // could not read the journal is refused rather than silent.
        std::string error;
        m_database = ContactsDatabase::open(device->store_path(), error);
        if (!m_database)
            return false;
        m_notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_notify < 0 || m_wake < 0
            || ::inotify_add_watch(
                   m_notify, device->root().c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE)
                < 0) {
            close_descriptors();
            m_database.reset();
            return false;
        }
        m_window = window;
        m_stopping = false;
        m_following = true;
        m_thread = std::thread([this] { follow(); });
        return true;
    }

    void stop()
    {
        if (m_thread.joinable()) {
            m_stopping = true;
            uint64_t one = 1;
            [[maybe_unused]] ssize_t written = ::write(m_wake, &one, sizeof(one));
            m_thread.join();
        }
        close_descriptors();
        m_database.reset();
    }

    // False also once the thread gave up on its own (the wait failed).
    bool running() const { return m_following; }

private:
    void close_descriptors()
    {
        if (m_notify >= 0)
            ::close(m_notify);
        if (m_wake >= 0)
            ::close(m_wake);
        m_notify = m_wake = -1;
    }

    void follow()
    {
        follow_journal();
        m_following = false;
    }

    void follow_journal()
    {
        if (m_stopping)
            return;
        // What was journalled since the subscriber's look at the journal is
        // posted first.
        post_changes();
        alignas(inotify_event) char buffer[4096];
        size_t look = std::size(s_looks_ms);
        while (!m_stopping) {
            pollfd entries[2] = { { m_notify, POLLIN, 0 }, { m_wake, POLLIN, 0 } };
            int ready = ::poll(entries, 2, look < std::size(s_looks_ms) ? s_looks_ms[look] : s_idle_look_ms);
            if (ready < 0 && errno != EINTR)
                return;
            if (m_stopping)
                return;
            if (ready == 0) {
                look = post_changes() ? 0 : std::min(look + 1, std::size(s_looks_ms));
                continue;
            }
            bool store_changed = false;
            for (;;) {
                ssize_t length = ::read(m_notify, buffer, sizeof(buffer));
                if (length <= 0)
                    break;
                store_changed = store_changed || names_store(buffer, length);
            }
            if (store_changed) {
                post_changes();
                look = 0;
            }
        }
    }

    // Posts what was journalled since the last change posted; true when
    // there was anything.
    bool post_changes()
    {
        std::vector<ContactChange> changes = m_database->changes_since(m_sequence);
        for (const ContactChange& change : changes) {
            m_sequence = change.sequence;
            post_message(m_window, message_of(change.kind), uintptr_t(uint32_t(change.oid)), 0);
        }
        return !changes.empty();
    }

    std::unique_ptr<ContactsDatabase> m_database; // the thread's
    int64_t m_sequence = 0;
    int m_notify = -1;
    int m_wake = -1;
    WindowHandle m_window = 0;
    std::atomic<bool> m_stopping { false };
    std::atomic<bool> m_following { false };
    std::thread m_thread;
};

std::mutex s_mutex;

Watch& watch()
{
    static Watch s_watch;
    return s_watch;
}

}

bool watch_contact_changes(WindowHandle window, int64_t last_change)
{
    std::lock_guard lock(s_mutex);
    return watch().start(window, last_change);
}

void stop_watching_contact_changes()
{
    std::lock_guard lock(s_mutex);
    watch().stop();
}

bool watching_contact_changes()
{
    std::lock_guard lock(s_mutex);
    return watch().running();
}

}
