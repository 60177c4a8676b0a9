/*
 * Carries window messages between processes of one user over Unix sockets, with a listening half
 * (WindowSockets) and a calling half (remote). A caller waits on the descriptors from
 * add_descriptors and then runs service, which accepts, reads and passes whole frames to handle;
 * results go back on the same connection. A window procedure may re-enter service, so connections
 * are first marked closed and erased later by sweep. The calling half opens a new connection for
 * each request through connect_peer, and exchange blocks until an answer, a failure or the
 * timeout. The singleton's lists belong to one process id and are dropped after a fork.
 */
#include "host/window_socket.h"

#include "host/device.h"
#include "host/message_queue.h"
#include "host/process.h"
#include "host/text.h"
#include "host/window.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace host {

namespace {

// Atomic, so that the hook can be swapped while another thread is logging.
std::atomic<WindowLogHook> s_log_hook { nullptr };

constexpr char s_socket_suffix[] = ".sock";

// The percent sign and the slash are not plain, so an escape can't be mistaken for a literal byte
// and a class name can't lead out of the run folder.
bool is_plain_byte(unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '_'
        || byte == '-' || byte == '.' || byte == '#';
}

// Takes lowercase digits too, although socket_file_name writes only uppercase ones; -1 marks a
// character that is no digit.
int hex_value(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    return -1;
}

// A socket address for a path. Paths longer than sun_path (a device deep in
// the tree) are reached through the run folder's descriptor instead, which
// the caller keeps open until bind or connect is done.
struct SocketAddress {
    sockaddr_un address {};
    socklen_t length = 0;
    // Stays -1 when the path fits into sun_path; otherwise this object owns the descriptor and
    // closes it.
    int directory_fd = -1;

    ~SocketAddress()
    {
        if (directory_fd >= 0)
            ::close(directory_fd);
    }
};

bool make_address(const std::filesystem::path& path, SocketAddress& out)
{
    out.address.sun_family = AF_UNIX;
    std::string text = path.string();
    // The comparison is >= because the terminating zero needs a byte as well: with the 108 bytes
    // of Linux, a path of 107 is used directly and one of 108 takes the detour.
    if (text.size() >= sizeof(out.address.sun_path)) {
        out.directory_fd = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (out.directory_fd < 0)
            return false;
        // The kernel resolves this short path through the open folder, so only the file name still
        // counts towards the limit.
        text = "/proc/self/fd/" + std::to_string(out.directory_fd) + "/" + path.filename().string();
        if (text.size() >= sizeof(out.address.sun_path))
            return false;
    }
    std::memcpy(out.address.sun_path, text.c_str(), text.size() + 1);
    // Counts the bytes before sun_path, the text and its terminating zero.
    out.length = socklen_t(offsetof(sockaddr_un, sun_path) + text.size() + 1);
    return true;
}

std::optional<std::filesystem::path> socket_path(std::u16string_view class_name)
{
    Device* device = Device::current();
    if (!device)
        return std::nullopt;
    return device->run_dir() / socket_file_name(class_name);
}

// The kernel supplies these credentials, not the peer. For a connecting caller they are those of
// the process that called listen.
bool peer_credentials(int fd, ucred& credentials)
{
    socklen_t size = sizeof(credentials);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0;
}

// Sets peer_uid for a refused peer too, so that the caller can name it in the log.
bool peer_is_same_user(int fd, uid_t& peer_uid)
{
    ucred credentials {};
    if (!peer_credentials(fd, credentials))
        return false;
    peer_uid = credentials.uid;
    return credentials.uid == geteuid();
}

// Repeats after a partial send or a signal. On a non-blocking socket a full send buffer counts as
// failure, as nothing here waits for room.
bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE, which ends
        // the process by default.
        ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

// Who listens on a class's socket.
struct Peer {
    enum class State { None, Ours, Foreign } state = State::None;
    uid_t uid = 0;
    pid_t pid = 0;
    // Set only with State::Ours, and then whoever called connect_peer must close it.
    int fd = -1; // a connection, for a listener of ours
};

// Connects to the listener of a class. Nobody listening (a socket left by
// a process that ended) is None; a listener of another user, or a socket we
// may not connect to, is a live Foreign one, never a stale socket.
Peer connect_peer(std::u16string_view class_name)
{
    Peer peer;
    std::optional<std::filesystem::path> path = socket_path(class_name);
    if (!path)
        return peer;
    SocketAddress address;
    if (!make_address(*path, address))
        return peer;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return peer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0) {
        // Saved first, because close may overwrite errno.
        int code = errno;
        ::close(fd);
        struct stat info { };
        // Without a connection there are no peer credentials, so the owner of the socket file
        // stands in for the listener's user; pid stays 0.
        if ((code == EACCES || code == EPERM) && ::lstat(path->c_str(), &info) == 0) {
            peer.state = Peer::State::Foreign;
            peer.uid = info.st_uid;
        }
        // Any other error, such as a refused connection or a missing file, leaves the state at
        // None, which lets listen replace the file.
        return peer;
    }
    ucred credentials {};
    if (!peer_credentials(fd, credentials)) {
        ::close(fd);
        return peer;
    }
    peer.uid = credentials.uid;
    peer.pid = credentials.pid;
    if (credentials.uid != geteuid()) {
        ::close(fd);
        peer.state = Peer::State::Foreign;
        return peer;
    }
    peer.state = Peer::State::Ours;
    peer.fd = fd;
    return peer;
}

// A connection to the listener of a class, or -1. Refused when the listener
// runs as another user.
int connect_to(std::u16string_view class_name, pid_t* peer_pid = nullptr)
{
    // A peer that is not ours has fd -1, so the callers need to test only the descriptor.
    Peer peer = connect_peer(class_name);
    if (peer.state == Peer::State::Foreign)
        window_log("window socket: " + socket_file_name(class_name) + " belongs to " + describe_user(peer.uid)
            + ", not ours: refused");
    if (peer_pid)
        *peer_pid = peer.pid;
    return peer.fd;
}

std::mutex s_unanswered_mutex;
// The latest reason only: a newer one overwrites it, and a later successful call does not clear
// it.
std::optional<std::string> s_unanswered;

// The slice in which a wait for an answer looks whether the other process
// was stopped: a stopped process answers nothing until it is continued.
constexpr int s_stopped_check_ms = 100;

// The reason must begin with the process number, as it is appended right after "of process".
void note_unanswered(std::u16string_view class_name, const std::string& why)
{
    std::lock_guard lock(s_unanswered_mutex);
    s_unanswered = "the window " + to_utf8(class_name) + " of process " + why;
}

// Reads until one whole frame arrived, the peer closed, or time ran out. A
// peer that is stopped is not waited for.
std::optional<WindowFrame> read_answer(
    std::u16string_view class_name, int fd, pid_t peer, std::string& buffer, int timeout_ms)
{
    // One deadline covers the whole answer, so a peer that sends a byte now and then can't stretch
    // the wait. The steady clock keeps changes of the system time out of it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        std::string_view view(buffer);
        WindowFrame frame;
        std::string error;
        // The buffer is parsed before the peer's state or the clock is looked at, so an answer
        // that has fully arrived counts even if the peer was stopped just after sending it.
        FrameStatus status = take_frame(view, frame, error);
        if (status == FrameStatus::Complete)
            return frame;
        if (status != FrameStatus::Incomplete) {
            window_log("window socket: bad answer: " + error);
            return std::nullopt;
        }
        if (peer > 0 && process_is_stopped(peer)) {
            note_unanswered(class_name, std::to_string(peer) + " is stopped and took nothing");
            return std::nullopt;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            note_unanswered(class_name,
                std::to_string(peer) + " did not answer within " + std::to_string(timeout_ms / 1000) + " s");
            return std::nullopt;
        }
        pollfd entry { fd, POLLIN, 0 };
        // Waits for the shorter of the time left and the slice: with 5000 ms left it polls for 100
        // ms and then looks at the peer again, with 30 ms left it polls for 30.
        int ready = ::poll(&entry, 1, int(std::min<int64_t>(left.count(), s_stopped_check_ms)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return std::nullopt;
        if (ready == 0)
            continue;
        char chunk[4096];
        ssize_t got = ::read(fd, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR)
            continue;
        // The peer closed or the read failed before the frame was whole; this is not recorded as
        // unanswered.
        if (got <= 0)
            return std::nullopt;
        buffer.append(chunk, size_t(got));
    }
}

// One request on one connection. The caller supplies the buffer and must keep it as long as it
// uses the returned frame, since the frame was parsed from it.
std::optional<WindowFrame> exchange(std::u16string_view class_name, const std::string& request, FrameKind answer_kind,
    std::string& buffer, int timeout_ms)
{
    pid_t peer = 0;
    int fd = connect_to(class_name, &peer);
    if (fd < 0)
        return std::nullopt;
    std::optional<WindowFrame> answer;
    if (write_all(fd, request))
        answer = read_answer(class_name, fd, peer, buffer, timeout_ms);
    ::close(fd);
    // A well-formed frame of the wrong kind is no answer: a send must not take a text for its
    // result.
    if (answer && answer->kind != answer_kind) {
        window_log("window socket: unexpected answer kind " + std::to_string(int(answer->kind)));
        return std::nullopt;
    }
    return answer;
}

}

void set_window_log_hook(WindowLogHook hook)
{
    s_log_hook = hook;
}

void window_log(std::string_view line)
{
    // Loaded once, so the pointer tested is the pointer called even if the hook is reset in
    // between.
    if (WindowLogHook hook = s_log_hook.load()) {
        hook(line);
        return;
    }
    // A string_view need not end in a zero, so the length is passed along.
    std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
}

// Works on the UTF-8 bytes, so a character outside ASCII becomes several escapes. "My App" gives
// "My%20App.sock".
std::string socket_file_name(std::u16string_view class_name)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string name;
    for (unsigned char byte : to_utf8(class_name)) {
        // A leading dot is escaped to keep the file from being hidden: ".x" becomes "%2Ex.sock",
        // while "a.x" keeps its dot.
        if (is_plain_byte(byte) && !(name.empty() && byte == '.')) {
            name.push_back(char(byte));
            continue;
        }
        name.push_back('%');
        name.push_back(digits[byte >> 4]);
        name.push_back(digits[byte & 0xF]);
    }
    return name + s_socket_suffix;
}

// The inverse of socket_file_name; other files in the run folder are told apart by the nullopt.
std::optional<std::u16string> class_of_socket_file(std::string_view file_name)
{
    std::string_view suffix(s_socket_suffix);
    // A name that is nothing but the suffix has no class and is turned down as well.
    if (file_name.size() <= suffix.size() || !file_name.ends_with(suffix))
        return std::nullopt;
    file_name.remove_suffix(suffix.size());
    std::string bytes;
    for (size_t i = 0; i < file_name.size(); ++i) {
        if (file_name[i] != '%') {
            bytes.push_back(file_name[i]);
            continue;
        }
        // Both digits must be there: in "a%2" the sign is at index 1 and 1 + 2 reaches the size 3,
        // so the name is refused.
        if (i + 2 >= file_name.size())
            return std::nullopt;
        int high = hex_value(file_name[i + 1]);
        int low = hex_value(file_name[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For "%20" this is 2 * 16 + 0 = 32, a space.
        bytes.push_back(char(high * 16 + low));
        i += 2;
    }
    return to_utf16(bytes);
}

WindowSockets& WindowSockets::the()
{
    static WindowSockets s_sockets;
    // A forked child inherits the parent's listeners; they stay the parent's.
    if (s_sockets.m_pid != getpid()) {
        // Closing the child's copies leaves the parent's sockets listening. The socket files are
        // not removed here, because they still lead to the parent.
        for (Listener& listener : s_sockets.m_listeners)
            ::close(listener.fd);
        for (auto& connection : s_sockets.m_connections)
            s_sockets.close_connection(*connection);
        s_sockets.m_listeners.clear();
        s_sockets.m_connections.clear();
        // A fork from inside a window procedure would carry over a raised depth, and sweep would
        // then never erase anything in the child.
        s_sockets.m_depth = 0;
        s_sockets.m_pid = getpid();
    }
    return s_sockets;
}

WindowSockets::~WindowSockets()
{
    // A forked child that never called the() still holds the parent's lists; removing the files
    // here would cut the parent's windows off.
    if (m_pid != getpid())
        return;
    for (auto& connection : m_connections)
        close_connection(*connection);
    for (Listener& listener : m_listeners) {
        ::close(listener.fd);
        std::error_code error;
        std::filesystem::remove(listener.path, error);
    }
}

// Tries to bind first and looks into the existing file only if the name is taken. A class this
// process already listens on is refused, even for another window.
bool WindowSockets::listen(WindowHandle window, std::u16string_view class_name)
{
    std::optional<std::filesystem::path> path = socket_path(class_name);
    if (!path || is_local_class(class_name))
        return false;
    SocketAddress address;
    if (!make_address(*path, address))
        return false;
    // Must be non-blocking, because accept_on accepts until nothing is pending and would otherwise
    // hang there.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const sockaddr* raw = reinterpret_cast<const sockaddr*>(&address.address);
    if (::bind(fd, raw, address.length) != 0 && errno == EADDRINUSE) {
        // Only a socket nobody listens on is stale: one of another user is
        // alive even though we may not talk to it, and is left alone.
        Peer peer = connect_peer(class_name);
        // The connection served only to find out who listens.
        if (peer.fd >= 0)
            ::close(peer.fd);
        if (peer.state != Peer::State::None) {
            window_log("window socket: " + socket_file_name(class_name) + " is held by another process"
                + (peer.state == Peer::State::Foreign ? " of " + describe_user(peer.uid) : std::string()));
            ::close(fd);
            return false;
        }
        // Left behind by a process that ended without closing its window.
        ::unlink(path->c_str());
        if (::bind(fd, raw, address.length) != 0) {
            ::close(fd);
            return false;
        }
    }
    // bind() made the file by the umask; like everything of the device, it
    // is its owner's alone.
    ::chmod(path->c_str(), 0600);
    if (::listen(fd, 16) != 0) {
        ::close(fd);
        ::unlink(path->c_str());
        return false;
    }
    // Entered only once the socket listens, so is_local_class and the cleanup never see a
    // half-made listener.
    m_listeners.push_back(Listener { window, std::u16string(class_name), *path, fd });
    return true;
}

// May be called from the window's own procedure while one of its frames is being handled. That
// connection is busy, so it is only marked closed; read_from notices this when the procedure
// returns, and a later sweep erases it.
void WindowSockets::close(WindowHandle window)
{
    for (auto it = m_listeners.begin(); it != m_listeners.end();) {
        if (it->window != window) {
            ++it;
            continue;
        }
        ::close(it->fd);
        std::error_code error;
        std::filesystem::remove(it->path, error);
        it = m_listeners.erase(it);
    }
    for (auto& connection : m_connections) {
        if (connection->window == window)
            close_connection(*connection);
    }
    sweep();
}

bool WindowSockets::is_local_class(std::u16string_view class_name) const
{
    for (const Listener& listener : m_listeners) {
        if (listener.class_name == class_name)
            return true;
    }
    return false;
}

void WindowSockets::add_descriptors(std::vector<int>& descriptors) const
{
    for (const Listener& listener : m_listeners)
        descriptors.push_back(listener.fd);
    for (const auto& connection : m_connections) {
        // A busy connection is not read until its frame is done, so waiting on it would wake the
        // caller again and again for data that service leaves alone.
        if (!connection->closed && !connection->busy)
            descriptors.push_back(connection->fd);
    }
}

void WindowSockets::service()
{
    if (m_listeners.empty() && m_connections.empty())
        return;
    std::vector<pollfd> entries;
    for (const Listener& listener : m_listeners)
        entries.push_back(pollfd { listener.fd, POLLIN, 0 });
    // Entries from here on match m_connections by offset: with two listeners, entry 2 is
    // connection 0.
    size_t first_connection = entries.size();
    // poll skips negative descriptors, so busy and closed connections keep their place and the
    // offsets stay right.
    for (const auto& connection : m_connections)
        entries.push_back(pollfd { connection->busy || connection->closed ? -1 : connection->fd, POLLIN, 0 });
    if (::poll(entries.data(), nfds_t(entries.size()), 0) <= 0)
        return;

    // While the depth is above zero sweep erases nothing, which keeps the Connection pointers
    // collected below valid through nested calls.
    ++m_depth;
    // Handling a frame runs a window procedure, which may pump messages and
    // so come back here: work on copies of what was there when we started.
    std::vector<WindowHandle> accepting;
    for (size_t i = 0; i < first_connection; ++i) {
        if (entries[i].revents & POLLIN)
            accepting.push_back(m_listeners[i].window);
    }
    std::vector<Connection*> reading;
    for (size_t i = first_connection; i < entries.size(); ++i) {
        // Any event counts, not just POLLIN: a hang-up or an error must reach read_from so that
        // the connection gets closed.
        if (entries[i].revents)
            reading.push_back(m_connections[i - first_connection].get());
    }
    for (WindowHandle window : accepting) {
        for (Listener& listener : m_listeners) {
            if (listener.window == window) {
                accept_on(listener);
                break;
            }
        }
    }
    for (Connection* connection : reading) {
        // An earlier frame in this loop may have closed it. If a nested call has already read it,
        // the non-blocking read simply finds nothing more.
        if (!connection->closed)
            read_from(*connection);
    }
    --m_depth;
    sweep();
}

// Takes all pending connections at once. What they send is read by a later service call, since the
// list to read was made before.
void WindowSockets::accept_on(Listener& listener)
{
    for (;;) {
        int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        uid_t peer = 0;
        if (!peer_is_same_user(fd, peer)) {
            window_log("window socket: refused a peer of user " + std::to_string(peer) + " on "
                + socket_file_name(listener.class_name));
            ::close(fd);
            continue;
        }
        // Allocated singly, so its address holds when m_connections grows while read_from still
        // has a reference to it.
        auto connection = std::make_unique<Connection>();
        connection->window = listener.window;
        connection->fd = fd;
        m_connections.push_back(std::move(connection));
    }
}

void WindowSockets::read_from(Connection& connection)
{
    char chunk[16384];
    bool peer_gone = false;
    for (;;) {
        ssize_t got = ::read(connection.fd, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR)
            continue;
        // The end of the stream does not discard what came before it: a poster writes its frame
        // and closes at once, and that frame is still handled below.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            peer_gone = true;
        if (got <= 0)
            break;
        connection.buffer.append(chunk, size_t(got));
        // Limits what one peer can make us store; the rest waits in the socket until the next
        // call.
        if (connection.buffer.size() > 2 * s_max_frame_body)
            break;
    }

    // Keeps nested service calls off this connection, so the buffer does not change under the loop
    // and sweep does not free it.
    connection.busy = true;
    size_t taken = 0;
    for (;;) {
        std::string_view rest = std::string_view(connection.buffer).substr(taken);
        size_t before = rest.size();
        WindowFrame frame;
        std::string error;
        FrameStatus status = take_frame(rest, frame, error);
        if (status == FrameStatus::Incomplete)
            break;
        if (status == FrameStatus::Broken) {
            window_log("window socket: unreadable stream, closed: " + error);
            peer_gone = true;
            break;
        }
        // take_frame moves rest past the frame. With 40 bytes holding frames of 15 and 20, taken
        // goes to 15 and then 35; the last 5 bytes are incomplete and stay for the next read.
        taken += before - rest.size();
        // Its length was still known, so taken already points behind it and the frames after it
        // can be read.
        if (status == FrameStatus::Malformed) {
            window_log("window socket: malformed frame dropped: " + error);
            continue;
        }
        handle(connection, frame);
        // The window was closed by its procedure, or the answer could not be written; the
        // remaining frames have no receiver.
        if (connection.closed)
            break;
    }
    connection.buffer.erase(0, taken);
    connection.busy = false;
    if (peer_gone)
        close_connection(connection);
}

// A post is only queued and gets no answer; the other requests are handled right here, and the
// sender waits until that is done.
void WindowSockets::handle(Connection& connection, const WindowFrame& frame)
{
    WindowHandle window = connection.window;
    switch (frame.kind) {
    case FrameKind::Post:
        MessageQueue::the().post(window, frame.message, uintptr_t(frame.wparam), intptr_t(frame.lparam));
        return;
    case FrameKind::Send: {
        // The window may be gone by the time its frame is reached; the sender then gets 0 instead
        // of waiting for its timeout.
        intptr_t result = is_window(window)
            ? call_window_procedure(window, frame.message, uintptr_t(frame.wparam), intptr_t(frame.lparam))
            : 0;
        answer(connection, encode_result(result));
        return;
    }
    case FrameKind::CopyData: {
        // A copy owned by this call. It and the record below end with the call, so a procedure
        // that wants to keep the data must copy it.
        std::string bytes(copy_data_payload(frame));
        CopyData data { uintptr_t(frame.tag), uint32_t(bytes.size()), bytes.data() };
        intptr_t result
            = is_window(window) ? call_window_procedure(window, WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&data)) : 0;
        answer(connection, encode_result(result));
        return;
    }
    case FrameKind::TextQuery:
        answer(connection, encode_text(window_text(window)));
        return;
    // These kinds travel only from the listener to the caller, so here they are logged and
    // dropped, and the connection stays open.
    case FrameKind::Result:
    case FrameKind::Text:
        break;
    }
    window_log("window socket: malformed frame dropped: an answer sent to a window");
}

void WindowSockets::answer(Connection& connection, const std::string& frame)
{
    // The socket is non-blocking, but an answer is a few bytes on a socket
    // whose peer is waiting for exactly them.
    if (!write_all(connection.fd, frame))
        close_connection(connection);
}

// Can be called repeatedly. Resetting fd matters because the system may give the same number to
// another file, which a second close would hit.
void WindowSockets::close_connection(Connection& connection)
{
    if (connection.closed)
        return;
    ::close(connection.fd);
    connection.fd = -1;
    connection.closed = true;
}

// Called at the end of service and of close; only the outermost call gets to erase.
void WindowSockets::sweep()
{
    if (m_depth > 0)
        return;
    std::erase_if(m_connections, [](const auto& connection) { return connection->closed && !connection->busy; });
}

namespace remote {

std::vector<std::u16string> window_classes()
{
    std::vector<std::u16string> classes;
    Device* device = Device::current();
    if (!device)
        return classes;
    std::error_code error;
    std::filesystem::directory_iterator it(device->run_dir(), error);
    if (error)
        return classes;
    for (const auto& entry : it) {
        std::optional<std::u16string> name = class_of_socket_file(entry.path().filename().string());
        // Our own windows are skipped before connecting, since the list is about other processes.
        if (!name || WindowSockets::the().is_local_class(*name))
            continue;
        if (is_live(*name))
            classes.push_back(std::move(*name));
    }
    return classes;
}

std::optional<uint32_t> foreign_listener()
{
    Device* device = Device::current();
    if (!device)
        return std::nullopt;
    std::error_code error;
    std::filesystem::directory_iterator it(device->run_dir(), error);
    if (error)
        return std::nullopt;
    for (const auto& entry : it) {
        std::optional<std::u16string> name = class_of_socket_file(entry.path().filename().string());
        if (!name || WindowSockets::the().is_local_class(*name))
            continue;
        // Uses connect_peer directly, because connect_to would log a refusal and hide the user id.
        // The first foreign listener found ends the search.
        Peer peer = connect_peer(*name);
        if (peer.fd >= 0)
            ::close(peer.fd);
        if (peer.state == Peer::State::Foreign)
            return uint32_t(peer.uid);
    }
    return std::nullopt;
}

std::optional<std::string> unanswered()
{
    std::lock_guard lock(s_unanswered_mutex);
    return s_unanswered;
}

// Connects and hangs up without sending a frame. A listener of another user counts as not live
// here.
bool is_live(std::u16string_view class_name)
{
    int fd = connect_to(class_name);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// True means the frame was written to the socket, not that the window has taken it.
bool post(std::u16string_view class_name, uint32_t message, uint64_t wparam, int64_t lparam)
{
    return write_raw(class_name, encode_post(message, wparam, lparam));
}

// Blocks the calling thread, and the wait watches only this one connection. A result of 0 is a
// valid answer, distinct from nullopt.
std::optional<int64_t> send(
    std::u16string_view class_name, uint32_t message, uint64_t wparam, int64_t lparam, int timeout_ms)
{
    std::string buffer;
    std::optional<WindowFrame> answer
        = exchange(class_name, encode_send(message, wparam, lparam), FrameKind::Result, buffer, timeout_ms);
    if (!answer)
        return std::nullopt;
    return answer->result;
}

std::optional<int64_t> copy_data(std::u16string_view class_name, uint64_t tag, std::string_view bytes, int timeout_ms)
{
    // Checked before connecting, so data that is too large never reaches the window and leaves no
    // reason in unanswered().
    if (bytes.size() + 13 > s_max_frame_body)
        return std::nullopt;
    std::string buffer;
    std::optional<WindowFrame> answer
        = exchange(class_name, encode_copy_data(tag, bytes), FrameKind::Result, buffer, timeout_ms);
    if (!answer)
        return std::nullopt;
    return answer->result;
}

std::optional<std::u16string> window_text(std::u16string_view class_name, int timeout_ms)
{
    std::string buffer;
    std::optional<WindowFrame> answer = exchange(class_name, encode_text_query(), FrameKind::Text, buffer, timeout_ms);
    if (!answer)
        return std::nullopt;
    std::u16string text;
    // Joins two bytes, low one first: 0x3A, 0x04 gives 0x043A. The uint8_t casts keep bytes from
    // 0x80 up from turning negative, and an odd last byte is ignored.
    for (size_t i = 0; i + 1 < answer->bytes.size(); i += 2)
        text.push_back(char16_t(uint8_t(answer->bytes[i]) | (uint8_t(answer->bytes[i + 1]) << 8)));
    return text;
}

// The bytes go out unchecked and no answer is read; post relies on this for its ready-made frame.
bool write_raw(std::u16string_view class_name, std::string_view bytes)
{
    int fd = connect_to(class_name);
    if (fd < 0)
        return false;
    bool written = write_all(fd, bytes);
    ::close(fd);
    return written;
}

}

}
