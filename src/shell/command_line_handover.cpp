/*
 * Lets a second start find the running program and pass on its command line. The starting side
 * holds a named mutex in a static record while it goes through the top-level windows. The
 * receiving side copies the text, posts itself a message and takes the text out when that message
 * comes, so the sender does not wait while the command line is acted on.
 */
#include "shell/command_line_handover.h"

#include "core/log.h"
#include "host/message_queue.h"
#include "host/named_mutex.h"
#include "host/window.h"

#include <cstring>

namespace {

// Of these, 13 go to "SkinnerClass_", which leaves 26 for a program name that can still match.
constexpr size_t s_class_name_limit = 39;
constexpr size_t s_title_limit = 260;

struct InstanceCheck {
    std::u16string name;
    std::u16string class_name;
    std::u16string command_line;
    host::NamedMutex mutex;
    bool found = false;
};

InstanceCheck& instance_check()
{
    static InstanceCheck s_check;
    return s_check;
}

void hand_over(host::WindowHandle window, const std::u16string& command_line)
{
    std::u16string_view text = command_line.empty() ? s_empty_command_line : std::u16string_view(command_line);
    // The size is in bytes and counts no terminator: "-a" gives 4. The text must stay alive until
    // send_message returns.
    host::CopyData data { 0, uint32_t(text.size() * sizeof(char16_t)), text.data() };
    host::send_message(window, host::WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&data));
}

// Answers false to stop the enumeration.
bool enum_proc(host::WindowHandle window)
{
    InstanceCheck& check = instance_check();
    std::u16string class_name = host::class_name(window).substr(0, s_class_name_limit);
    if (host::parent_window(window))
        return true;
    if (class_name == check.class_name) {
        log() << "Application::EnumProc window found hwnd=" << uint32_t(window) << " 1\n";
        check.found = true;
        hand_over(window, check.command_line);
        log() << "Application::EnumProc window found 2\n";
        return false;
    }
    // "#32770" is the system's dialog class. A dialog titled with the program's name counts as a
    // running instance, but it is only brought forward and gets no command line.
    if (class_name == u"#32770" && host::window_text(window).substr(0, s_title_limit) == check.name) {
        log() << "Application::EnumProc window found 2\n";
        check.found = true;
        host::set_foreground_window(window);
        return false;
    }
    return true;
}

}

bool show_running_instance_open_bracket(std::u16string_view command_line, std::u16string_view name)
{
    log() << "Application::show_running_instance_open_bracket cmd_line=" << command_line << "\n";
    InstanceCheck& check = instance_check();
    check.name = name;
    check.class_name = u"SkinnerClass_" + std::u16string(name);
    check.command_line = command_line;
    check.found = false;
    if (!check.mutex.create(name) || !check.mutex.wait()) {
        log() << "Application::show_running_instance_open_bracket mutex==0\n";
        return false;
    }
    for (host::WindowHandle window : host::top_level_windows()) {
        if (!enum_proc(window))
            break;
    }
    return check.found;
}

void release_instance_mutex()
{
    instance_check().mutex.release();
}

bool PendingCommandLines::on_copy_data(host::WindowHandle window, const host::CopyData& data)
{
    if (data.tag != 0)
        return false;
    // An odd last byte is dropped: 5 bytes give 2 units.
    size_t units = data.size / sizeof(char16_t);
    std::u16string text;
    if (data.data && units > 0) {
        text.resize(units);
        std::memcpy(text.data(), data.data, units * sizeof(char16_t));
    }
    if (text == s_empty_command_line)
        text.clear();
    m_pending.push_back(std::move(text));
    host::post_message(window, s_command_line_message, 0, 0);
    return true;
}

bool PendingCommandLines::take_latest(std::u16string& command_line)
{
    if (m_pending.empty())
        return false;
    // Newest first: if A and B both arrive before their messages are handled, the first message
    // delivers B and the second A.
    command_line = std::move(m_pending.back());
    m_pending.pop_back();
    return true;
}
