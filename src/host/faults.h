#pragma once
#include <string>
#include <string_view>
#include <vector>

// Fault injection: a test makes a named platform call fail, so every failure
// path of the program can be produced. A child process gets its faults from
// the environment: PELLORA_FAULTS=file.open:2,registry.query (read once; a
// count is the number of calls that fail, none means every call).
//
// Names checked by the host services:
//   registry.query registry.set registry.remove registry.create_key
//   file.open file.read file.write file.seek file.size file.flush
//   file.delete file.rename file.find file.create_directory
//   shell.execute
//   window.register_class window.create mutex.create sip.info
//   screen.orientation screen.platform_type menubar.create
//   store.* (the message store names its own calls, e.g. store.get_row_count)
namespace host {

// True when a failure was injected for this call (and uses up one count).
bool should_fail(std::string_view call_name);
// times = -1: every call fails until cleared.
void inject_fault(std::string_view call_name, int times = -1);
void clear_faults();
// Clears, then reads PELLORA_FAULTS again (for tests of the variable).
void reload_faults_from_environment();

}
