#pragma once
#include "shell/input_events.h"

#include <string>

// What the window layer tells the program (the controller implements it).
class ApplicationListener {
public:
    // A later start of the program handed over its command line.
    virtual void on_command_line(const std::u16string& command_line) = 0;
    virtual bool can_close() = 0;
    virtual void on_resolution_changed() = 0;
    virtual void on_help() = 0;
    virtual void on_deactivate() = 0;
    virtual void on_activate() = 0;
    // True when the key was consumed and must not reach the top form.
    virtual bool on_key(const KeyEvent& event) = 0;
    virtual ~ApplicationListener() = default;
};
