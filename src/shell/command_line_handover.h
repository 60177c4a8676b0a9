#pragma once
#include "host/window_messages.h"

#include <string>
#include <string_view>
#include <vector>

// A single instance of the program: a later start finds the running one by
// its window class, hands it its command line by WM_COPYDATA and ends.

// The single-instance check, before the window exists. Takes the mutex of
// `name` (waiting until an earlier start has made its window) and looks for
// a window of class "SkinnerClass_" + name; a found one receives the command
// line. Answers whether a running instance was found. The mutex stays held
// until release_instance_mutex(): the caller releases it once its own window
// can be found.
bool show_running_instance_open_bracket(std::u16string_view command_line, std::u16string_view name);
void release_instance_mutex();

// What stands for an empty command line on the way: the receiver turns it
// back into "".
constexpr std::u16string_view s_empty_command_line = u"%CommandLineEmpty%";

// The private message that delivers a handed-over command line.
constexpr uint32_t s_command_line_message = host::WM_USER + 34;

// The running instance's side: command lines that arrived and are waiting
// for their private message.
class PendingCommandLines {
public:
    // WM_COPYDATA: keeps a command line (tag 0 only; the text is the byte
    // count halved in UTF-16 units) and posts the private message to
    // `window`. False for data that is not a command line.
    bool on_copy_data(host::WindowHandle window, const host::CopyData& data);
    // The private message: the last command line that arrived, if any.
    bool take_latest(std::u16string& command_line);
    void clear() { m_pending.clear(); }
    size_t size() const { return m_pending.size(); }

private:
    std::vector<std::u16string> m_pending;
};
