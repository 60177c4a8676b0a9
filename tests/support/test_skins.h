#pragma once
#include <filesystem>
#include <string>

// The screens' test skins (tests/screens/data): every node the program's
// own screens need, in plain colours, so that tests of the program do not
// depend on the artwork of the skins it ships.

// The source text of tests/screens/data/<name>.skin.txt.
std::string test_skin_source(const std::string& name);

// Compiles a skin source into <program folder>/skins/bin/<name>.skin, where
// the program loads its skins from; `work` receives the source file. False
// with skinc's message in `error`.
bool install_skin(const std::filesystem::path& program_folder, const std::filesystem::path& work,
    const std::string& name, const std::string& source, std::string& error);

// The test skins default.skin, splash.skin and alert.skin into the program
// folder.
bool install_test_skins(
    const std::filesystem::path& program_folder, const std::filesystem::path& work, std::string& error);
