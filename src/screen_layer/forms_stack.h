#pragma once

class Form;

// A screen on the forms stack, and whether it is drawn over a dimmed
// snapshot of what lies below it instead of replacing it.
struct FormEntry {
    Form* form = nullptr; // not owned: screens own themselves
    bool overlay = false;
};
