#pragma once

// Whether the phone is a keypad phone (no touch screen). There the lists and
// text fields serve the keys that would otherwise leave them to the stylus:
// Up and Down move a list's selection and Enter (the action key) clicks it,
// and a text field takes typed characters without a tap first. Set once at
// start; off by default, where every element behaves as on a touch screen.
bool keypad_phone();
void set_keypad_phone(bool keypad);
