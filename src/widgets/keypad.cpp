/*
 * Holds one program-wide flag, false until set_keypad_phone changes it.
 */
#include "widgets/keypad.h"

namespace {

bool s_keypad_phone = false;

}

bool keypad_phone()
{
    return s_keypad_phone;
}

void set_keypad_phone(bool keypad)
{
    s_keypad_phone = keypad;
}
