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
//   shell.execute module.long_path (the program's path is 1024 characters and more)
//   display.create display.create_surface display.create_dc_surface
//   font.create font.metrics font.extents
//   window.register_class window.create mutex.create sip.info
//   screen.orientation screen.platform_type menubar.create
//   store.mapi_initialize store.mapi_logon store.get_msg_stores_table
//   store.open_msg_store store.get_props store.open_entry
//   store.get_contents_table store.get_row_count store.seek_row
//   store.query_rows store.query_rows.missing_entryid store.create_folder
//   store.delete_messages store.copy_messages store.create_message
//   store.set_props store.get_recipient_table store.modify_recipients
//   store.get_ids_from_names store.save_changes store.submit_message
//   (get_props and set_props also take a tag suffix: store.get_props.0037001F)
namespace host {

// True when a failure was injected for this call (and uses up one count).
bool should_fail(std::string_view call_name);
// True when any failure is injected; cheap, for callers that would build a
// call's name first.
bool faults_injected();
// times = -1: every call fails until cleared.
void inject_fault(std::string_view call_name, int times = -1);
void clear_faults();
// Clears, then reads PELLORA_FAULTS again (for tests of the variable).
void reload_faults_from_environment();

}
