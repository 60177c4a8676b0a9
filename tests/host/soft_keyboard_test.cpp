/*
 * Checks the rectangles the soft keyboard reports and the message that showing it posts. Keyboard
 * and message queue are shared by the whole process, so both tests hide the keyboard again before
 * they end. The device configuration supplies the screen size from which the rectangles follow.
 */
#include "host/faults.h"
#include "host/message_queue.h"
#include "host/soft_keyboard.h"
#include "host/window.h"
#include "support/temp_device.h"

#include <gtest/gtest.h>

using namespace host;

namespace {

intptr_t quiet_procedure(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    return default_window_procedure(window, message, wparam, lparam);
}

}

TEST(SoftKeyboard, LiesAboveTheMenuBarAndShrinksTheVisibleDesktop)
{
    TempDevice device([](DeviceConfig& config) {
        config.screen_width = 240;
        config.screen_height = 320;
        config.dpi = 96;
    });
    SoftKeyboard& keyboard = SoftKeyboard::the();
    SipInfo sip;
    ASSERT_TRUE(keyboard.info(sip));
    EXPECT_EQ(sip.flags & SIPF_ON, 0u);
    // Both ends lose 26 pixels, so the desktop ends at 320 - 26 = 294. The keyboard's top is 294 -
    // 80 = 214, reported even while it is hidden.
    EXPECT_EQ(sip.visible_desktop, (Rect { 0, 26, 240, 294 }));
    EXPECT_EQ(sip.sip_rect, (Rect { 0, 214, 240, 294 })) << "80 pixels at 96 dpi when device.ini says 0";

    keyboard.set_shown(true);
    ASSERT_TRUE(keyboard.info(sip));
    EXPECT_EQ(sip.flags & SIPF_ON, SIPF_ON);
    EXPECT_EQ(sip.visible_desktop, (Rect { 0, 26, 240, 214 }));
    keyboard.set_shown(false);

    inject_fault("sip.info", 1);
    EXPECT_FALSE(keyboard.info(sip));
    clear_faults();
}

TEST(SoftKeyboard, ShowingItTellsTheTopLevelWindows)
{
    TempDevice device;
    // A message left by an earlier test would be peeked before the expected one.
    MessageQueue::the().reset();
    ASSERT_TRUE(register_class(WindowClass { u"KeyboardTest", quiet_procedure, 0, 0 }));
    WindowHandle window = create_window(u"KeyboardTest", u"", WS_VISIBLE, 0, 0, 10, 10);

    SoftKeyboard::the().set_shown(true);
    // The repeated call changes nothing, so the second peek below must find the queue empty.
    SoftKeyboard::the().set_shown(true);
    Message message;
    ASSERT_TRUE(peek_message(message, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.window, window);
    EXPECT_EQ(message.message, WM_SETTINGCHANGE);
    EXPECT_EQ(message.wparam, SPI_SETSIPINFO);
    EXPECT_FALSE(peek_message(message, 0, 0, 0, PM_REMOVE)) << "no change, no message";

    SoftKeyboard::the().set_shown(false);
    destroy_window(window);
    unregister_class(u"KeyboardTest");
    MessageQueue::the().reset();
}
