// A later start's `message` handed over while a normal start is under way:
// whenever it comes, no update runs inside another, so every message is
// filed once and the cache lists it once.
#include "host/clock.h"
#include "host/device.h"
#include "host/store_admin.h"
#include "host/text.h"
#include "support/cached_identifiers.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/phone_tool_test.h"
#include "support/test_skins.h"

#include <csignal>
#include <filesystem>
#include <future>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string s_pellora = PELLORA_BINARY_DIR "/src/pellora";

// Enough that the start's update reads and moves for a good while, with
// the progress pumping window messages all along. The bounds of the waits
// are those of seven programs at once under ThreadSanitizer.
constexpr int s_inbox_messages = 2000;
constexpr int s_senders = 40;

// When the hand-over comes: after a line of the start was logged, and that
// many milliseconds later. The splash waits half a second; a hand-over in
// its last tenth arms the update timer to fire while the start's update
// still runs.
struct Moment {
    const char* name;
    const char* after_line;
    int delay_ms;
};

// What one run left behind.
struct HandoverRun {
    fs::path device;
    bool line_seen = false;
    ProgramResult later;
    bool settled = false;
    ChildResult end;
};

class StartHandoverTest : public PhoneToolTest {
protected:
    StartHandoverTest()
        : PhoneToolTest("pellora-handover")
    {
    }

    // The demo device with its log on and thousands of unread messages
    // waiting in the inbox, made once and copied for every run.
    void make_template()
    {
        ASSERT_TRUE(phone({ "init", "--demo", "--headless" }).end.ok());
        ASSERT_TRUE(phone({ "registry", "set", "HKEY_CURRENT_USER\\Software\\Korvane", "Log", "dword", "1" }).end.ok());
        // A normal start shows the splash and the chat list: the screens'
        // test skins, whatever the artwork.
        std::string error;
        ASSERT_TRUE(install_test_skins(m_device / "files" / "Program Files" / "Pellora", m_base / "sources", error))
            << error;
        ASSERT_TRUE(host::Device::open(m_device, error)) << error;
        std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open_device(error);
        ASSERT_TRUE(admin) << error;
        std::optional<int64_t> store = admin->sms_store();
        ASSERT_TRUE(store);
        std::optional<int64_t> inbox = admin->standard(*store, host::StandardFolder::Inbox);
        ASSERT_TRUE(inbox);
        std::vector<host::NewMessage> messages(s_inbox_messages);
        for (int i = 0; i < s_inbox_messages; ++i) {
            host::NewMessage& message = messages[size_t(i)];
            std::u16string number = host::to_utf16("+7916" + std::to_string(5550000 + i % s_senders));
            message.record.flags = 0;
            message.record.subject = host::to_utf16("message " + std::to_string(i));
            message.record.modified = host::utc_filetime_now() - int64_t(s_inbox_messages - i) * 10000000;
            message.record.sender_address = number;
            message.record.sender_name = number;
            message.record.message_class = u"IPM.SMStext";
        }
        ASSERT_TRUE(admin->add_messages(*inbox, messages, nullptr, error)) << error;
        admin.reset();
        host::Device::close();
    }

    fs::path fresh_device(const std::string& name)
    {
        fs::path copy = m_base / name;
        fs::copy(m_device, copy, fs::copy_options::recursive);
        return copy;
    }

    static std::string log_text(const fs::path& device)
    {
        return host::to_utf8(log_units(read_text(device / "files" / "Temp" / "Pellora.exe.txt")));
    }

    // A normal start on `device`, and `message` handed over at the moment.
    static HandoverRun run_at(const fs::path& device, const Moment& moment)
    {
        HandoverRun run;
        run.device = device;
        int running = start_child([&] {
            execl(s_pellora.c_str(), s_pellora.c_str(), "--device", device.c_str(), "--headless",
                static_cast<char*>(nullptr));
            return 127;
        });
        run.line_seen = wait_for([&] { return log_text(device).find(moment.after_line) != std::string::npos; }, 180, 2);
        // The delay only picks the moment; no check waits on it.
        std::this_thread::sleep_for(std::chrono::milliseconds(moment.delay_ms));
        run.later = run_program({ s_pellora, "--device", device.string(), "--headless", "message" });
        // Done: the start is over and an update after it found nothing new.
        run.settled = wait_for(
            [&] {
                std::string text = log_text(device);
                size_t started = text.find("start2:");
                return started != std::string::npos
                    && text.find(" find new ids id_pul_size:0 ", started) != std::string::npos;
            },
            360);
        kill(running, SIGTERM);
        run.end = wait_child(running);
        return run;
    }

    // The messages the store holds in the program's own folders (on the
    // current device).
    static size_t filed_in_store()
    {
        std::string error;
        size_t count = 0;
        std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open_device(error);
        if (!admin) {
            ADD_FAILURE() << error;
            return 0;
        }
        for (const host::StoreListing& store : admin->stores()) {
            for (const host::FolderListing& folder : store.folders) {
                if (folder.path.starts_with(u"Pellora/")) {
                    count += folder.count;
                } else if (folder.path == u"Inbox") {
                    EXPECT_EQ(folder.count, 0u) << "everything was moved out of the inbox";
                }
            }
        }
        return count;
    }
};

TEST_F(StartHandoverTest, AMessageHandedOverAtAnyMomentOfTheStartFilesEachMessageOnce)
{
    make_template();
    if (HasFatalFailure())
        return;

    const Moment moments[] = {
        { "as_the_program_comes_up", "tick_total:", 0 },
        { "while_the_splash_waits", "tick_total:", 300 },
        { "late_in_the_splash", "tick_total:", 400 },
        { "at_the_end_of_the_splash", "tick_total:", 450 },
        { "while_the_start_reads", "update_chats true false\n", 0 },
        { "while_the_start_moves", " modify chats time:", 0 },
        { "after_the_start", "start2:", 0 },
    };
    // Each on a copy of the device, side by side.
    std::vector<std::future<HandoverRun>> runs;
    for (const Moment& moment : moments)
        runs.push_back(std::async(std::launch::async, &StartHandoverTest::run_at, fresh_device(moment.name), moment));

    for (size_t m = 0; m < std::size(moments); ++m) {
        SCOPED_TRACE(moments[m].name);
        HandoverRun run = runs[m].get();
        std::string text = log_text(run.device);
        EXPECT_TRUE(run.line_seen) << text;
        EXPECT_TRUE(run.later.end.ok()) << run.later.err;
        EXPECT_TRUE(run.settled) << text;
        EXPECT_TRUE(run.end.ok());
        EXPECT_NE(text.find("on_other_instance_started:message\n"), std::string::npos);

        std::string error;
        ASSERT_TRUE(host::Device::open(run.device, error)) << error;
        CachedIdentifiers cached = cached_identifiers();
        EXPECT_EQ(cached.repeated, 0u) << "messages filed twice";
        EXPECT_EQ(cached.distinct, filed_in_store()) << "every filed message is in the cache";
        EXPECT_GE(cached.distinct, size_t(s_inbox_messages));
        host::Device::close();
    }
}

}
