#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace host {

// The name of the user running the program.
std::u16string current_user_name();
// "user NAME (uid N)", or "uid N" for a uid without a name, for messages.
std::string describe_user(uint32_t uid);
// The host path of the running executable (/proc/self/exe).
std::filesystem::path executable_path();
int process_id();
// True while the process is stopped (by SIGSTOP or ^Z, or a tracer): it
// cannot answer anything until it is continued.
bool process_is_stopped(int pid);

}
