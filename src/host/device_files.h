#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>

// The device's own files beside files/ (device.ini, registry.reg, store.db,
// run/). They hold the messages and settings of the phone's owner, so they
// are private to that owner whatever the umask: folders 0700, files 0600.
namespace host {

// Replaces `file` with `bytes` atomically: a temporary beside it
// (`<file>.tmp.<pid>`, made anew and never through a link) is written,
// synced and renamed over it. Temporaries of processes that are gone (a
// write that was killed) are removed first. `written` (when given) receives
// the new file's status. False with the path and the system's reason.
bool replace_file(
    const std::filesystem::path& file, std::string_view bytes, std::string& error, struct stat* written = nullptr);

// Removes `<file>.tmp.<pid>` files whose process no longer runs.
void remove_dead_temporaries(const std::filesystem::path& file);

// Takes the group and other bits off `path` when it belongs to this user
// and, with `contents`, off everything below it that does; links are never
// followed. Answers how many entries it changed (a read-only device changes
// none, and that is no error).
int make_private(const std::filesystem::path& path, bool contents);

}
