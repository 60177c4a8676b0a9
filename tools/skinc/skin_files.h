#pragma once
#include "skin_compiler.h"

#include <filesystem>
#include <string>
#include <vector>

// Files as skinc reads and writes them, and a source compiled in memory.

// For the reader's messages; a path that is not UTF-8 is shown byte by byte.
std::u16string shown_path(const std::filesystem::path& file);

bool read_bytes(const std::filesystem::path& file, std::vector<uint8_t>& bytes);
// Through a temporary file, so that a run that stops half way leaves no
// half-written file behind. Throws SkincError when it cannot.
void write_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

// `default.skin.txt` gives `default`.
std::u16string default_skin_name(const std::filesystem::path& source);

// Reads, parses and compiles a source, then reads the result back through
// the program's own skin reader: a skin compiled here is one the program
// accepts. Throws SkincError ("FILE:LINE: ...") otherwise.
CompiledSkin compile_source_file(const std::filesystem::path& source_file, const std::u16string& name);

// Whether a path names a skin source rather than a compiled skin.
bool is_skin_source(const std::filesystem::path& file);
