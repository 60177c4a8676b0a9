#pragma once
#include "support/child_process.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The whole text of a host file ("" when it cannot be read).
std::string read_text(const std::filesystem::path& path);

// The phone tool run as a user runs it, on a device directory in a fresh
// temporary folder (the directory itself is left to `phone init`); the
// folder is removed with everything in it at the end.
class PhoneToolTest : public ::testing::Test {
protected:
    // `prefix` names the temporary folder, e.g. "pellora-phone"; it is made
    // in `parent`, by default the system's folder for temporary files.
    explicit PhoneToolTest(const std::string& prefix, const std::filesystem::path& parent = {});
    ~PhoneToolTest() override;

    // Runs `phone --device DIR args...` with extra environment entries; no
    // program is built into these devices unless a test names one.
    ProgramResult phone(std::vector<std::string> args, std::vector<std::string> environment = {});

    std::filesystem::path m_base;
    std::filesystem::path m_device;
};
