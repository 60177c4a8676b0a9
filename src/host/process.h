#pragma once
#include <filesystem>
#include <string>

namespace host {

// The name of the user running the program.
std::u16string current_user_name();
// The host path of the running executable (/proc/self/exe).
std::filesystem::path executable_path();
int process_id();

}
