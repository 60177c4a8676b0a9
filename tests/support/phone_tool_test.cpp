/*
 * Runs the phone tool as a child process on a device path inside a new temporary folder, which the
 * destructor deletes.
 */
#include "support/phone_tool_test.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

PhoneToolTest::PhoneToolTest(const std::string& prefix, const fs::path& parent)
{
    std::string pattern = ((parent.empty() ? fs::temp_directory_path() : parent) / (prefix + "-XXXXXX")).string();
    // mkdtemp fills in the X characters in place and creates the folder; the device path below is
    // only named, not created.
    m_base = ::mkdtemp(pattern.data());
    m_device = m_base / "device";
}

PhoneToolTest::~PhoneToolTest()
{
    fs::remove_all(m_base);
}

ProgramResult PhoneToolTest::phone(std::vector<std::string> args, std::vector<std::string> environment)
{
    args.insert(args.begin(), { PELLORA_BINARY_DIR "/tools/phone/phone", "--device", m_device.string() });
    // Added after the test's own entries, so a lookup that takes the first match, as getenv in
    // glibc does, prefers a program the test named.
    environment.push_back("PELLORA_PROGRAM=" + (m_base / "no-program").string());
    return run_program(args, environment);
}
