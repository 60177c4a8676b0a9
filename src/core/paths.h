#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Path strings of the phone. A path may begin with a folder macro
// (`%app_path%/skins/bin/default.skin`); expand_path turns it into a device
// path with `\` separators. Macros are recognised only at the very start.
//
//     %app_full_name%  the program file         \Program Files\Pellora\Pellora.exe
//     %app_path%       its folder               \Program Files\Pellora
//     %app_name%       its file name            Pellora.exe
//     %my_documents% %windows% %startup% %programs% %start_menu% %program_files%
//                      the shell's special folders

// Works out %app_full_name%, %app_path% and %app_name% from the program
// file; the entry routine calls it before anything else. An over-long path
// ends the program as get_app_path does.
void compute_app_paths();

// The program file's full path. A path of 1024 characters or more ends the
// program: nothing built from it would fit the phone's buffers.
std::u16string get_app_path();

std::u16string expand_path(std::u16string_view path);

bool is_separator(char16_t unit);
// Without one trailing `\` or `/`.
std::u16string strip_separator(std::u16string_view path);
// Up to and including the last separator; empty when there is none.
std::u16string folder_part(std::u16string_view path);
// After the last separator; the whole path when there is none.
std::u16string file_name(std::u16string_view path);
// The position of the last `.` after the last separator.
std::optional<size_t> extension_position(std::u16string_view path);
// The file name without its extension.
std::u16string base_name(std::u16string_view path);
// The folder part after one trailing separator was stripped.
std::u16string parent_folder(std::u16string_view path);
// folder (one trailing separator stripped) + `\` + name; just name when
// folder is empty.
std::u16string join_path(std::u16string_view folder, std::u16string_view name);

std::u16string to_lower(std::u16string_view text);
std::u16string to_upper(std::u16string_view text);
