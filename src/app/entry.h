#pragma once
#include <string_view>

// The program's entry routine: the program's paths first, then the
// single-instance check (a later start hands its command line to the running
// instance and ends), the shell and the controller, the message loop, and the
// teardown in order. Answers the process's exit status.
int entry_routine(std::u16string_view command_line);

// The program's name: window title, class and single-instance mutex.
constexpr std::u16string_view s_program_name = u"Pellora";
