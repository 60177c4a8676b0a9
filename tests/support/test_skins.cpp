/*
 * Compiles skin source text into skin files by running skinc in a child process.
 * install_test_skins passes its sources through install_skin one by one and stops at the first
 * failure, leaving that message in error.
 */
#include "support/test_skins.h"

#include "support/child_process.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::string test_skin_source(const std::string& name)
{
    std::ifstream in(fs::path(PELLORA_SOURCE_DIR) / "tests/screens/data" / (name + ".skin.txt"));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool install_skin(const fs::path& program_folder, const fs::path& work, const std::string& name,
    const std::string& source, std::string& error)
{
    fs::path file = work / (name + ".skin.txt");
    fs::create_directories(work);
    // The temporary stream closes at the end of this statement, so the source is on disk before
    // skinc opens it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << source;
    fs::path bin = program_folder / "skins" / "bin";
    fs::create_directories(bin);
    ProgramResult built = run_program(
        { PELLORA_BINARY_DIR "/tools/skinc/skinc", "build", file.string(), bin.string(), "--name", name });
    // Set on success too, so callers must go by the return value and not by an empty error.
    error = built.err;
    return built.end.ok();
}

bool install_test_skins(const fs::path& program_folder, const fs::path& work, std::string& error)
{
    for (const char* name : { "default", "splash", "alert" }) {
        if (!install_skin(program_folder, work, name, test_skin_source(name), error))
            return false;
    }
    return true;
}
