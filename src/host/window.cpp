/*
 * Keeps this process's windows in one table and tells their procedures what happens to them. An
 * operation typically changes a record under the table's mutex, lets go of it and then sends the
 * message through call_window_procedure. The mutex is not recursive and a procedure may call back
 * into these functions, so it must not be held across such a call. A procedure may also destroy
 * windows, so records are found again by handle afterwards. Windows of other processes are known
 * only by a handle and a class name.
 */
#include "host/window.h"

#include "host/device.h"
#include "host/faults.h"
#include "host/message_queue.h"
#include "host/window_socket.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace host {

namespace {

struct WindowRecord {
    std::u16string class_name;
    std::u16string title;
    uint32_t style = 0;
    WindowHandle parent = 0;
    // Copied from the class when the window is created.
    WindowProcedure procedure = nullptr;
    Rect rect;
    // The window's own flag; a hidden parent does not change it.
    bool visible = false;
    bool minimized = false;
    bool enabled = true;
    // Waiting to be painted: set by invalidate_window and by a move with repaint, cleared by
    // begin_paint.
    bool invalid = false;
    // The caller's pointer, handed back as it is and not freed with the window.
    void* data = nullptr;
};

// The mutex guards the lists, maps and handles below it. `windows` and `order` gain and lose a
// handle under one lock, so each handle in `order` has a record.
struct WindowTable {
    std::mutex mutex;
    std::vector<WindowClass> classes;
    std::map<WindowHandle, WindowRecord> windows;
    std::vector<WindowHandle> order; // creation order
    // Starts at 1 because 0 stands for "no window".
    WindowHandle next = 1;
    WindowHandle active = 0;
    WindowHandle capture = 0;
    // Handles given to windows of other processes, with the class name each stands for.
    std::map<WindowHandle, std::u16string> remote;
    WindowHandle next_remote = s_remote_window_base;
    int pid = 0;
};

WindowTable& table()
{
    static WindowTable s_table;
    // A forked child starts without windows: those it inherited are the parent's.
    if (s_table.pid != getpid()) {
        s_table.classes.clear();
        s_table.windows.clear();
        s_table.order.clear();
        s_table.active = 0;
        s_table.capture = 0;
        s_table.remote.clear();
        // The two handle counters are not reset, so a child does not give out numbers its parent
        // had used before the fork. The initial pid of 0 sends the very first call through here as
        // well.
        s_table.pid = getpid();
    }
    return s_table;
}

// To be called with the mutex held. The pointer is good until the window is erased, so it should
// not be kept past that lock.
WindowRecord* find_locked(WindowTable& state, WindowHandle window)
{
    auto it = state.windows.find(window);
    return it == state.windows.end() ? nullptr : &it->second;
}

// A value read from a window's record under the table's lock; `absent`
// when there is no such window.
template<typename Value, typename Read> Value read_record(WindowHandle window, Value absent, Read read)
{
    WindowTable& state = table();
    std::lock_guard lock(state.mutex);
    WindowRecord* record = find_locked(state, window);
    // `read` runs under the lock and must not call anything that takes it again; its result is
    // copied out.
    return record ? read(*record) : absent;
}

// Changes a window's record under the table's lock; false when there is no
// such window.
template<typename Change> bool change_record(WindowHandle window, Change change)
{
    WindowTable& state = table();
    std::lock_guard lock(state.mutex);
    WindowRecord* record = find_locked(state, window);
    if (!record)
        return false;
    change(*record);
    return true;
}

bool is_top_level(const WindowRecord& record)
{
    return record.parent == 0 && !(record.style & WS_CHILD);
}

// To be called with the mutex held. One class name keeps one handle, so repeated listings give the
// same number for the same class. Entries are not removed when the other process closes its
// window.
WindowHandle remote_handle(WindowTable& state, const std::u16string& class_name)
{
    for (const auto& [handle, name] : state.remote) {
        if (name == class_name)
            return handle;
    }
    WindowHandle handle = state.next_remote++;
    state.remote.emplace(handle, class_name);
    return handle;
}

uintptr_t activate_wparam(uint32_t state, bool minimized)
{
    // The state is in the low word and the minimized flag in the high one: state 1 with a
    // minimized window gives 0x10001.
    return state | (minimized ? 1u << 16 : 0u);
}

// Moves the activation to `window` (0: none), telling both sides.
void change_active(WindowHandle window)
{
    WindowTable& state = table();
    WindowHandle previous;
    bool minimized = false;
    {
        std::lock_guard lock(state.mutex);
        previous = state.active;
        // Activating the active window again sends nothing.
        if (previous == window)
            return;
        // Set before either message goes out, so a procedure that asks for the foreground window
        // already sees the new one.
        state.active = window;
        if (WindowRecord* record = find_locked(state, window))
            minimized = record->minimized;
    }
    // The side losing the activation hears first. Each side gets the other's handle as its last
    // parameter, 0 when there is none.
    if (previous && is_window(previous))
        call_window_procedure(previous, WM_ACTIVATE, activate_wparam(WA_INACTIVE, false), intptr_t(window));
    if (window)
        call_window_procedure(window, WM_ACTIVATE, activate_wparam(WA_ACTIVE, minimized), intptr_t(previous));
}

void deactivate(WindowHandle window)
{
    WindowTable& state = table();
    {
        std::lock_guard lock(state.mutex);
        // Another window may hold the activation, and it must not lose it here. The lock ends
        // before change_active, which takes it itself.
        if (state.active != window)
            return;
    }
    change_active(0);
}

Rect default_screen()
{
    Device* device = Device::current();
    if (!device)
        return Rect { 0, 0, 240, 320 };
    return Rect { 0, 0, device->config().screen_width, device->config().screen_height };
}

}

bool register_class(const WindowClass& window_class)
{
    // A class without a procedure is refused here because call_window_procedure calls the stored
    // pointer without testing it.
    if (should_fail("window.register_class") || !window_class.procedure || window_class.name.empty())
        return false;
    WindowTable& state = table();
    std::lock_guard lock(state.mutex);
    for (const WindowClass& known : state.classes) {
        // Names are compared exactly, case included.
        if (known.name == window_class.name)
            return false;
    }
    state.classes.push_back(window_class);
    return true;
}

bool unregister_class(std::u16string_view name)
{
    WindowTable& state = table();
    std::lock_guard lock(state.mutex);
    for (const auto& [handle, record] : state.windows) {
        // A class stays registered as long as one of its windows exists.
        if (record.class_name == name)
            return false;
    }
    return std::erase_if(state.classes, [&](const WindowClass& known) { return known.name == name; }) > 0;
}

// The order matters: the record enters the table, the procedure sees WM_CREATE, a top-level window
// starts listening for other processes, and last a visible one is activated. The answer is 0 when
// any check fails or the procedure refuses.
WindowHandle create_window(std::u16string_view class_name, std::u16string_view title, uint32_t style, int x, int y,
    int width, int height, WindowHandle parent)
{
    if (should_fail("window.create"))
        return 0;
    WindowTable& state = table();
    MessageQueue::the().claim_ui_thread();
    WindowHandle handle = 0;
    WindowRecord* record = nullptr;
    {
        // The class and the parent are looked up under the same lock that adds the record, so
        // neither can disappear in between.
        std::lock_guard lock(state.mutex);
        auto known = std::find_if(state.classes.begin(), state.classes.end(),
            [&](const WindowClass& candidate) { return candidate.name == class_name; });
        if (known == state.classes.end())
            return 0;
        if (parent && !find_locked(state, parent))
            return 0;
        Rect screen = default_screen();
        // A default x sets y to 0 too, whatever the caller gave; a default width likewise takes
        // the height from the screen.
        if (x == CW_USEDEFAULT)
            x = y = 0;
        if (width == CW_USEDEFAULT) {
            width = screen.width();
            height = screen.height();
        }
        handle = state.next++;
        // Used only inside this block; after the lock ends the window is found again by its
        // handle.
        record = &state.windows[handle];
        record->class_name = known->name;
        record->title = title;
        record->style = style;
        record->parent = parent;
        record->procedure = known->procedure;
        record->rect = Rect { x, y, x + width, y + height };
        record->visible = (style & WS_VISIBLE) != 0;
        state.order.push_back(handle);
    }
    // The window is already in the table, so the procedure can use its handle. An answer of -1
    // refuses the creation, and the window then goes through the normal destruction, WM_DESTROY
    // included.
    if (call_window_procedure(handle, WM_CREATE, 0, 0) == -1) {
        destroy_window(handle);
        return 0;
    }
    bool top_level = false;
    bool visible = false;
    {
        std::lock_guard lock(state.mutex);
        // The procedure may have destroyed the window or changed its visibility during WM_CREATE,
        // so both are read afresh.
        WindowRecord* created = find_locked(state, handle);
        if (!created)
            return 0;
        top_level = is_top_level(*created);
        visible = created->visible;
    }
    if (top_level)
        WindowSockets::the().listen(handle, class_name);
    // Child windows and hidden ones do not take the activation when created.
    if (top_level && visible)
        change_active(handle);
    return handle;
}

// Takes a window down in steps: activation, capture, WM_DESTROY, socket, queued messages,
// children, record. The record goes last, so the procedure can still read the window's data, title
// and parent during WM_DESTROY. False for an unknown handle, remote ones included.
bool destroy_window(WindowHandle window)
{
    if (!is_window(window))
        return false;
    deactivate(window);
    WindowTable& state = table();
    {
        std::lock_guard lock(state.mutex);
        // The capture is dropped without a WM_CAPTURECHANGED.
        if (state.capture == window)
            state.capture = 0;
    }
    call_window_procedure(window, WM_DESTROY, 0, 0);
    WindowSockets::the().close(window);
    MessageQueue::the().remove_window(window);
    // Collected first, because destroying a child takes the lock and erases from the map being
    // walked. Children therefore get WM_DESTROY after their parent, and one that is already gone
    // by then is skipped by the test at the top.
    std::vector<WindowHandle> children;
    {
        std::lock_guard lock(state.mutex);
        for (const auto& [handle, record] : state.windows) {
            if (record.parent == window)
                children.push_back(handle);
        }
    }
    for (WindowHandle child : children)
        destroy_window(child);
    std::lock_guard lock(state.mutex);
    state.windows.erase(window);
    std::erase(state.order, window);
    return true;
}

// True for this process's windows only; a remote handle answers false.
bool is_window(WindowHandle window)
{
    WindowTable& state = table();
    std::lock_guard lock(state.mutex);
    return find_locked(state, window) != nullptr;
}

bool is_remote_window(WindowHandle window)
{
    WindowTable& state = table();
    std::lock_guard lock(state.mutex);
    return state.remote.contains(window);
}

std::u16string remote_window_class(WindowHandle window)
{
    WindowTable& state = table();
    std::lock_guard lock(state.mutex);
    auto it = state.remote.find(window);
    return it == state.remote.end() ? std::u16string() : it->second;
}

// Works for local and remote handles alike, and is empty for an unknown one.
std::u16string class_name(WindowHandle window)
{
    WindowTable& state = table();
    std::lock_guard lock(state.mutex);
    if (WindowRecord* record = find_locked(state, window))
        return record->class_name;
    auto it = state.remote.find(window);
    return it == state.remote.end() ? std::u16string() : it->second;
}

std::u16string window_text(WindowHandle window)
{
    // Copied out so that the other process is asked without the lock held; its answer may take
    // time.
    std::u16string remote_class;
    {
        WindowTable& state = table();
        std::lock_guard lock(state.mutex);
        if (WindowRecord* record = find_locked(state, window))
            return record->title;
        auto it = state.remote.find(window);
        if (it == state.remote.end())
            return {};
        remote_class = it->second;
    }
    // A window whose process gives no answer has an empty title.
    return remote::window_text(remote_class).value_or(std::u16string());
}

WindowHandle parent_window(WindowHandle window)
{
    return read_record(window, WindowHandle(0), [](const WindowRecord& record) { return record.parent; });
}

// Own windows come in creation order, hidden ones included, followed by those of other processes
// when asked for.
std::vector<WindowHandle> top_level_windows(bool other_processes)
{
    std::vector<WindowHandle> windows;
    WindowTable& state = table();
    {
        std::lock_guard lock(state.mutex);
        for (WindowHandle handle : state.order) {
            if (is_top_level(state.windows[handle]))
                windows.push_back(handle);
        }
    }
    if (!other_processes)
        return windows;
    // Asked between the two locks, so that other threads can use the table meanwhile.
    std::vector<std::u16string> classes = remote::window_classes();
    std::lock_guard lock(state.mutex);
    for (const std::u16string& name : classes)
        windows.push_back(remote_handle(state, name));
    return windows;
}

WindowHandle find_window(std::u16string_view wanted_class, std::u16string_view title)
{
    for (WindowHandle window : top_level_windows()) {
        // The class is compared first because the title of a remote window means a request to its
        // process.
        if (class_name(window) != wanted_class)
            continue;
        // An empty title accepts any window of the class.
        if (title.empty() || window_text(window) == title)
            return window;
    }
    return 0;
}

void set_window_data(WindowHandle window, void* data)
{
    change_record(window, [&](WindowRecord& record) { record.data = data; });
}

void* window_data(WindowHandle window)
{
    return read_record(window, static_cast<void*>(nullptr), [](const WindowRecord& record) { return record.data; });
}

intptr_t default_window_procedure(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    switch (message) {
    case WM_CLOSE:
        destroy_window(window);
        return 0;
    case WM_PAINT:
        // Even with nothing to draw, the invalid mark has to go, or window_to_paint would keep
        // choosing this window.
        begin_paint(window);
        end_paint(window);
        return 0;
    // 0 also serves as the answer to WM_CREATE, where it lets the creation go on.
    default:
        return 0;
    }
}

// Answers whether the window was visible before, not whether the command worked: an unknown window
// or command gives false as well.
bool show_window(WindowHandle window, int command)
{
    WindowTable& state = table();
    bool was_visible = false;
    {
        std::lock_guard lock(state.mutex);
        WindowRecord* record = find_locked(state, window);
        if (!record)
            return false;
        was_visible = record->visible;
        switch (command) {
        case SW_HIDE:
            record->visible = false;
            break;
        case SW_MINIMIZE:
            // A minimized window stays marked visible; the two flags are independent.
            record->minimized = true;
            break;
        case SW_SHOW:
            // Leaves a minimized window minimized, unlike the two commands below.
            record->visible = true;
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            record->visible = true;
            record->minimized = false;
            break;
        default:
            return false;
        }
    }
    // Sends messages, so it waits until the lock above has ended.
    if (command == SW_HIDE || command == SW_MINIMIZE)
        deactivate(window);
    else
        change_active(window);
    return was_visible;
}

bool is_window_visible(WindowHandle window)
{
    return read_record(window, false, [](const WindowRecord& record) { return record.visible; });
}

bool is_iconic(WindowHandle window)
{
    return read_record(window, false, [](const WindowRecord& record) { return record.minimized; });
}

// Answers whether the window was disabled before the call; false for an unknown window too.
bool enable_window(WindowHandle window, bool enable)
{
    bool was_disabled = false;
    change_record(window, [&](WindowRecord& record) {
        was_disabled = !record.enabled;
        record.enabled = enable;
    });
    return was_disabled;
}

bool is_window_enabled(WindowHandle window)
{
    return read_record(window, false, [](const WindowRecord& record) { return record.enabled; });
}

bool set_foreground_window(WindowHandle window)
{
    {
        WindowTable& state = table();
        std::lock_guard lock(state.mutex);
        WindowRecord* record = find_locked(state, window);
        // Child windows and windows of other processes cannot be brought forward here.
        if (!record || !is_top_level(*record))
            return false;
    }
    change_active(window);
    return true;
}

WindowHandle foreground_window()
{
    WindowTable& state = table();
    std::lock_guard lock(state.mutex);
    return state.active;
}

void set_window_active(WindowHandle window, bool active)
{
    // Without this test change_active would record an unknown handle as the active window.
    if (!is_window(window))
        return;
    if (active)
        change_active(window);
    else
        deactivate(window);
}

bool move_window(WindowHandle window, int x, int y, int width, int height, bool repaint)
{
    WindowTable& state = table();
    bool resized = false;
    {
        std::lock_guard lock(state.mutex);
        WindowRecord* record = find_locked(state, window);
        if (!record)
            return false;
        // Compared with the old rectangle before it is replaced; a move that keeps the size sends
        // no WM_SIZE.
        resized = record->rect.width() != width || record->rect.height() != height;
        record->rect = Rect { x, y, x + width, y + height };
        // Without `repaint` an earlier invalid mark stays as it was.
        if (repaint)
            record->invalid = true;
    }
    if (resized)
        call_window_procedure(window, WM_SIZE, 0, point_lparam(width, height));
    return true;
}

Rect window_rect(WindowHandle window)
{
    return read_record(window, Rect {}, [](const WindowRecord& record) { return record.rect; });
}

// The whole window moved to the origin, with nothing taken off for a border or caption: 10, 20,
// 110, 70 gives 0, 0, 100, 50.
Rect client_rect(WindowHandle window)
{
    Rect rect = window_rect(window);
    return Rect { 0, 0, rect.width(), rect.height() };
}

WindowHandle set_capture(WindowHandle window)
{
    WindowTable& state = table();
    WindowHandle previous;
    {
        std::lock_guard lock(state.mutex);
        // An unknown window, 0 among them, leaves the capture where it is; release_capture is the
        // way to give it up.
        if (!find_locked(state, window))
            return 0;
        previous = state.capture;
        state.capture = window;
    }
    // Setting the capture again to its holder sends nothing.
    if (previous && previous != window)
        call_window_procedure(previous, WM_CAPTURECHANGED, 0, intptr_t(window));
    return previous;
}

bool release_capture()
{
    WindowTable& state = table();
    WindowHandle previous;
    {
        std::lock_guard lock(state.mutex);
        previous = state.capture;
        // Cleared before the message, so the old holder already finds no capture when it asks.
        state.capture = 0;
    }
    if (previous)
        call_window_procedure(previous, WM_CAPTURECHANGED, 0, 0);
    return true;
}

WindowHandle capture_window()
{
    WindowTable& state = table();
    std::lock_guard lock(state.mutex);
    return state.capture;
}

bool invalidate_window(WindowHandle window, bool erase)
{
    // Only marks the window; no message is sent from here.
    return change_record(window, [](WindowRecord& record) { record.invalid = true; });
}

bool begin_paint(WindowHandle window)
{
    return change_record(window, [](WindowRecord& record) { record.invalid = false; });
}

void end_paint(WindowHandle window) { }

bool needs_paint(WindowHandle window)
{
    return read_record(window, false, [](const WindowRecord& record) { return record.invalid; });
}

// The oldest window that needs painting, or `filter` alone when it is not 0. A hidden or minimized
// window is passed over but keeps its mark, so it is chosen once it is shown again.
WindowHandle window_to_paint(WindowHandle filter)
{
    WindowTable& state = table();
    std::lock_guard lock(state.mutex);
    for (WindowHandle handle : state.order) {
        const WindowRecord& record = state.windows[handle];
        if (record.invalid && record.visible && !record.minimized && (filter == 0 || filter == handle))
            return handle;
    }
    return 0;
}

// Runs the procedure directly on the calling thread, without the queue. A window that no longer
// exists answers 0, so callers need not test for it first.
intptr_t call_window_procedure(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    WindowProcedure procedure = nullptr;
    {
        WindowTable& state = table();
        std::lock_guard lock(state.mutex);
        WindowRecord* record = find_locked(state, window);
        if (!record)
            return 0;
        // Copied so that the call below runs without the lock and does not depend on the record,
        // which the procedure may erase.
        procedure = record->procedure;
    }
    return procedure(window, message, wparam, lparam);
}

}
