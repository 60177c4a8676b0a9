#pragma once
#include <string_view>

// Deleting, finding and opening files by paths that may begin with a folder
// macro.

bool remove_file(std::u16string_view path);
// Whether a search for the path finds an entry (a file or a folder).
bool path_exists(std::u16string_view path);

// Receives what find_files meets. Paths keep the folder's macro as given to
// find_files. Answering false stops the whole search.
class FileVisitor {
public:
    virtual ~FileVisitor() = default;
    virtual bool on_file(std::u16string_view path) = 0;
    virtual bool on_folder(std::u16string_view path) = 0;
};

// The files of `folder` matching `file_pattern`, then its folders matching
// `folder_pattern` (each searched the same way when `recursive`). Answers
// false when the visitor stopped the search.
bool find_files(FileVisitor& visitor, std::u16string_view folder, std::u16string_view file_pattern,
    std::u16string_view folder_pattern, bool recursive);

// Opens a document or a link, or starts a program with a parameter text,
// through the shell; the started program is not waited for.
bool execute_file(std::u16string_view file, std::u16string_view parameters);
