#pragma once
#include <string>
#include <string_view>

// Brisbel, the contact manager of the same maker, shows and adds the
// contacts of a chat when it is installed on the phone.

// True when Brisbel is installed: its registry entry names a folder that
// holds Brisbel.exe; `path` is then that program file.
bool find_brisbel(std::u16string& path);

// Starts the program at `path` with "open:" and the number, logging the path
// first. False when the shell could not start it.
bool start_brisbel(std::u16string_view path, std::u16string_view number);
