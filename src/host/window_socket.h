#pragma once
#include "host/window_frame.h"
#include "host/window_messages.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Windows across processes. Every top-level window listens on a Unix socket
// DEVICE/run/<class>.sock (the class name with any byte outside letters,
// digits and "_-.#" written as %XX). Another process of the same user finds
// the window by listing the run folder, and talks to it in the frames of
// window_frame.h: a post is queued for the window; a send or copy-data is
// handled by the window's procedure on its user-interface thread and then
// answered, so the sender knows it was taken.
//
// Both ends check the other's credentials (SO_PEERCRED): a peer running as
// another user is refused, and its socket counts as alive, never as one left
// behind. A malformed frame is dropped with a log line; a
// stream whose framing is lost is closed. Neither ends the process.
namespace host {

// Host-side log lines of the window system (refused peers, bad frames). They
// go to stderr unless a hook takes them (tests, the phone tool).
using WindowLogHook = void (*)(std::string_view line);
void set_window_log_hook(WindowLogHook hook);
void window_log(std::string_view line);

std::string socket_file_name(std::u16string_view class_name);
// The class of a socket file name; nullopt for a name that is not one.
std::optional<std::u16string> class_of_socket_file(std::string_view file_name);

// The listening side of this process.
class WindowSockets {
public:
    static WindowSockets& the();

    // False without a current device, or when a live window of another
    // process holds the class's socket. A stale socket file (nobody
    // listening) is replaced.
    bool listen(WindowHandle window, std::u16string_view class_name);
    void close(WindowHandle window);
    bool is_local_class(std::u16string_view class_name) const;

    // The descriptors to wait on, and the work once one is readable: accept,
    // read what has arrived and handle complete frames. Never blocks.
    void add_descriptors(std::vector<int>& descriptors) const;
    void service();

    ~WindowSockets();

private:
    WindowSockets() = default;

    struct Listener {
        WindowHandle window = 0;
        std::u16string class_name;
        std::filesystem::path path;
        int fd = -1;
    };
    struct Connection {
        WindowHandle window = 0;
        int fd = -1;
        std::string buffer;
        bool busy = false;
        bool closed = false;
    };

    void accept_on(Listener& listener);
    void read_from(Connection& connection);
    void handle(Connection& connection, const WindowFrame& frame);
    void answer(Connection& connection, const std::string& frame);
    void close_connection(Connection& connection);
    void sweep();

    std::vector<Listener> m_listeners;
    std::vector<std::unique_ptr<Connection>> m_connections;
    int m_depth = 0;
    int m_pid = 0;
};

// The calling side. Each call connects to the class's socket, checks the
// listener's credentials and exchanges one frame (and its answer).
namespace remote {

// Classes with a live listener of another process (same user) on this device.
std::vector<std::u16string> window_classes();
bool is_live(std::u16string_view class_name);
// The user id of a live listener of another user on this device, if any:
// such a window cannot be talked to, and its socket is never taken over.
std::optional<uint32_t> foreign_listener();
// Why a send or copy-data of this process went unanswered ("the window W of
// process N is stopped and took nothing", "... did not answer within 30 s"),
// if one did. A stopped process is not waited for.
std::optional<std::string> unanswered();
bool post(std::u16string_view class_name, uint32_t message, uint64_t wparam, int64_t lparam);
// The receiving procedure's result; nullopt when the window could not be
// reached or did not answer within `timeout_ms`.
std::optional<int64_t> send(
    std::u16string_view class_name, uint32_t message, uint64_t wparam, int64_t lparam, int timeout_ms = 30000);
std::optional<int64_t> copy_data(
    std::u16string_view class_name, uint64_t tag, std::string_view bytes, int timeout_ms = 30000);
std::optional<std::u16string> window_text(std::u16string_view class_name, int timeout_ms = 30000);

// Writes raw bytes to the class's socket (for tests and the fuzzing of the
// receiving side): true when they were all written.
bool write_raw(std::u16string_view class_name, std::string_view bytes);

}

}
