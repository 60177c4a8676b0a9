/*
 * Turns the window's key, character and stylus messages into input events for the target, and
 * returns false for messages it does not handle. A stylus release takes two messages: the lift
 * stores its position, and the capture change that follows reports it.
 */
#include "shell/window_input.h"

#include "core/log.h"
#include "host/clock.h"
#include "host/window.h"
#include "shell/application_listener.h"

void WindowInput::log_key(const char* label, uintptr_t wparam, KeyCode code, intptr_t lparam)
{
    // The phone's wParam and lParam are 32-bit and print as signed numbers.
    log() << label << int32_t(wparam) << "(" << code << ")"
          << " lParam=" << int32_t(lparam) << " ticks=" << host::tick_count() << "\n";
}

bool WindowInput::handle(host::WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam,
    uint32_t message_time, ApplicationListener* listener, InputTarget& target)
{
    switch (message) {
    case host::WM_KEYDOWN:
    case host::WM_KEYUP: {
        bool down = message == host::WM_KEYDOWN;
        KeyEvent event = down ? key_down_event(wparam, lparam) : key_up_event(wparam);
        log_key(down ? "WM_KEYDOWN = " : "WM_KEYUP = ", wparam, event.code(), lparam);
        // The listener sees these keys first and can keep them from the target; hot keys and
        // characters go straight to the target.
        if (listener && listener->on_key(event))
            return true;
        target.on_key(event);
        return true;
    }
    case host::WM_HOTKEY: {
        KeyEvent event = hotkey_event(lparam);
        log_key("WM_HOTKEY = ", wparam, event.code(), lparam);
        target.on_key(event);
        return true;
    }
    case host::WM_CHAR: {
        char16_t unit = char16_t(wparam);
        // The view points at a local variable, so a target that keeps the text must copy it.
        std::u16string_view text(&unit, 1);
        log() << "WM_CHAR=" << text << " lParam=" << int32_t(lparam) << " ticks=" << host::tick_count() << "\n";
        // Control characters such as Enter (13) are logged but not passed on.
        if (unit >= 32)
            target.on_char(text);
        return true;
    }
    case host::WM_LBUTTONDOWN:
        // Marks the stylus as down until a lift stores a real position.
        m_release_x = s_stylus_down;
        m_release_y = s_stylus_down;
        host::set_capture(window);
        target.on_pointer_button(
            PointerEvent { host::point_x(lparam), host::point_y(lparam), message_time, 0, true, false });
        return true;
    case host::WM_MOUSEMOVE:
        target.on_pointer_move(PointerMove { host::point_x(lparam), host::point_y(lparam), message_time });
        return true;
    case host::WM_LBUTTONUP:
        m_release_x = host::point_x(lparam);
        m_release_y = host::point_y(lparam);
        // Releasing the capture makes the system send WM_CAPTURECHANGED, so the position must be
        // stored before this call.
        host::release_capture();
        return true;
    case host::WM_CAPTURECHANGED: {
        // A lift at (50, 80) arrives here as a release at that point. If the capture went first,
        // both coordinates still hold s_stylus_down and the event is marked cancelled, so they are
        // no screen position.
        bool lost = m_release_x == s_stylus_down && m_release_y == s_stylus_down;
        target.on_pointer_button(PointerEvent { m_release_x, m_release_y, message_time, 0, false, lost });
        return true;
    }
    default:
        return false;
    }
}
