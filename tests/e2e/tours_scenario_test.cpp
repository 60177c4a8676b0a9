// The tours that `make demo` shows without a display and `make gallery`
// draws at every size: every screen of the program, reached on a demo phone
// with the stylus, and on a keypad phone with its keys alone. Their own
// checks stop a tour at the step that does not reach its screen; here they
// also must leave the messages they sent in the store and a picture for
// every step.
#include "support/phone_tool_test.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string s_phone = PELLORA_BINARY_DIR "/tools/phone/phone";
const std::string s_pellora = PELLORA_BINARY_DIR "/src/pellora";

struct Tour {
    const char* name; // scripts/tour/<name>.scenario
    std::vector<std::string> phone; // the options of `phone init`
    const char* sent; // the text the tour sends
    int recipients; // to how many numbers
};

class TourScenario : public PhoneToolTest {
protected:
    TourScenario()
        : PhoneToolTest("pellora-tour-e2e")
    {
    }

    // The tour with its pictures written into `pictures`; answers their
    // names in the order of the tour.
    std::vector<std::string> write_tour(const Tour& tour, const fs::path& pictures, fs::path& script)
    {
        std::ifstream source(fs::path(PELLORA_SOURCE_DIR) / "scripts/tour" / (std::string(tour.name) + ".scenario"));
        EXPECT_TRUE(source) << tour.name;
        std::vector<std::string> names;
        std::ostringstream text;
        for (std::string line; std::getline(source, line);) {
            if (line.starts_with("screenshot ")) {
                names.push_back(line.substr(11));
                line = "screenshot " + (pictures / names.back()).string();
            }
            text << line << "\n";
        }
        script = m_base / (std::string(tour.name) + ".scenario");
        std::ofstream(script) << text.str();
        return names;
    }
};

TEST_F(TourScenario, EveryScreenIsReachedAndEveryStepLeavesItsPicture)
{
    const Tour tours[] = {
        { "touch", { "--screen", "240x320", "--dpi", "96" }, "Буду к семи, до встречи!", 2 },
        { "touch", { "--screen", "480x800", "--dpi", "192" }, "Буду к семи, до встречи!", 2 },
        { "keypad", { "--smartphone" }, "Hello from the keypad", 1 },
    };
    for (const Tour& tour : tours) {
        SCOPED_TRACE(std::string(tour.name) + " " + tour.phone.back());
        fs::remove_all(m_device);
        std::vector<std::string> init = { "init", "--demo", "--headless" };
        init.insert(init.end(), tour.phone.begin(), tour.phone.end());
        ProgramResult made = phone(init);
        ASSERT_TRUE(made.end.ok()) << made.err;
        ASSERT_TRUE(phone(
            { "registry", "set", "HKEY_CURRENT_USER\\Software\\Korvane\\Pellora", "Language", "string", "english" })
                        .end.ok());

        fs::path pictures = m_base / "pictures" / (std::string(tour.name) + tour.phone.back());
        fs::create_directories(pictures);
        fs::path script;
        std::vector<std::string> names = write_tour(tour, pictures, script);
        ASSERT_GE(names.size(), 15u);

        ProgramResult run
            = run_program({ s_pellora, "--device", m_device.string(), "--headless", "--script", script.string() });
        ASSERT_TRUE(run.end.ok()) << run.err;
        for (const std::string& name : names)
            EXPECT_GT(fs::file_size(pictures / name), 0u) << name;

        // The reply went out once, to the chat's number and the copies
        // chosen before (one message a line).
        ProgramResult listed = phone({ "sms", "list", "--json" });
        ASSERT_TRUE(listed.end.ok()) << listed.err;
        int sent = 0;
        std::istringstream rows(listed.out);
        for (std::string row; std::getline(rows, row);) {
            if (row.find("\"text\": \"" + std::string(tour.sent) + "\"") == std::string::npos)
                continue;
            ++sent;
            EXPECT_NE(row.find("\"folder\": \"Pellora/Sent\""), std::string::npos) << row;
            size_t recipients = row.find("\"recipients\"");
            ASSERT_NE(recipients, std::string::npos) << row;
            int numbers = 0;
            for (size_t at = row.find("\"number\"", recipients); at != std::string::npos;
                 at = row.find("\"number\"", at + 1))
                ++numbers;
            EXPECT_EQ(numbers, tour.recipients) << row;
        }
        EXPECT_EQ(sent, 1) << listed.out;
    }
}

}
