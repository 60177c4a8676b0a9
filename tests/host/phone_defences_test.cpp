// The phone tool against what a careless or hostile party leaves on the
// device or sends to it: its listings, its installs, its refusals.
#include "host/device.h"
#include "host/notification.h"
#include "support/phone_tool_test.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class PhoneDefences : public PhoneToolTest {
protected:
    PhoneDefences()
        : PhoneToolTest("pellora-phone-defences")
    {
    }

    void init() { ASSERT_TRUE(phone({ "init", "--headless" }).end.ok()); }

    fs::path program() const { return m_device / "files" / "Program Files" / "Pellora" / "Pellora.exe"; }

    // Pellora.exe as a shell script, registered for the unread SMS count as
    // the program registers itself.
    void install_registered_script(const std::string& body)
    {
        {
            std::ofstream script(program());
            script << "#!/bin/sh\n" << body;
        }
        fs::permissions(program(), fs::perms::owner_all);
        std::string error;
        ASSERT_TRUE(host::Device::open(m_device, error)) << error;
        host::NotificationCondition condition { host::RegComparison::Greater, 0xFFFFFFFF, 0 };
        EXPECT_EQ(host::registry_notify_app(host::RegRoot::CurrentUser, u"System\\State\\Messages\\SMS\\Unread",
                      u"Count", u"Korvane.Pellora.message", u"\"\\Program Files\\Pellora\\Pellora.exe\" message", u"",
                      0, 0, host::RNAF_NONAMEONCMDLINE, condition),
            host::S_OK);
        host::Device::close();
    }
};

// Waits (with a generous bound) until `file` exists and answers its text.
std::string wait_for_file(const fs::path& file)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return read_text(file);
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool has_raw_controls(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F;
    });
}

}

// A sender chooses the text and the name of an SMS; shown raw, an escape
// sequence in them would rewrite the terminal of whoever lists the messages.
TEST_F(PhoneDefences, ListingsShowControlCharactersAsEscapes)
{
    init();
    ProgramResult received = phone(
        { "sms", "receive", "--from", "+79161234567", "--name", "Eve\x1b]0;owned\x07", "hi\x1b[2J\x07there\nnext" });
    ASSERT_TRUE(received.end.ok()) << received.err;
    ProgramResult added = phone({ "contacts", "add", "--first", "Mal\x1b[31m\xc2\x9b", "--mobile", "+79160000000" });
    ASSERT_TRUE(added.end.ok()) << added.err;

    ProgramResult sms = phone({ "sms", "list" });
    ASSERT_TRUE(sms.end.ok()) << sms.err;
    EXPECT_FALSE(has_raw_controls(sms.out)) << sms.out;
    EXPECT_NE(sms.out.find("\tEve\\x1b]0;owned\\x07\thi\\x1b[2J\\x07there\\nnext\n"), std::string::npos) << sms.out;

    ProgramResult contacts = phone({ "contacts", "list" });
    ASSERT_TRUE(contacts.end.ok()) << contacts.err;
    EXPECT_FALSE(has_raw_controls(contacts.out)) << contacts.out;
    EXPECT_NE(contacts.out.find("\tMal\\x1b[31m\\x9b\t"), std::string::npos) << contacts.out;

    // JSON has its own escapes and keeps them.
    ProgramResult json = phone({ "sms", "list", "--json" });
    ASSERT_TRUE(json.end.ok()) << json.err;
    EXPECT_NE(json.out.find("\"text\": \"hi\\u001b[2J\\u0007there\\nnext\""), std::string::npos) << json.out;
}

// The program the unread notification starts lives on after the command: if
// it kept the command's output, `out=$(phone sms receive ...)` would not
// return until that program ended.
TEST_F(PhoneDefences, AProgramTheDeviceStartsHoldsNoneOfTheCommandsStreams)
{
    init();
    fs::path seen = m_base / "seen.txt";
    // The script reads its own descriptors before it redirects anything.
    install_registered_script("in=$(readlink /proc/$$/fd/0)\nout=$(readlink /proc/$$/fd/1)\n"
                              "err=$(readlink /proc/$$/fd/2)\nsession=$(cut -d' ' -f6 /proc/$$/stat)\n"
                              "printf '%s\\n' \"$in\" \"$out\" \"$err\" \"$session\" $$ > "
        + seen.string() + ".part\nmv " + seen.string() + ".part " + seen.string() + "\nexec sleep 20\n");

    ProgramResult received = phone({ "sms", "receive", "--from", "+79161234567", "hello" });
    ASSERT_TRUE(received.end.ok()) << received.err;
    std::vector<std::string> lines = lines_of(wait_for_file(seen));
    ASSERT_EQ(lines.size(), 5u) << read_text(seen);
    ::kill(std::stoi(lines[4]), SIGKILL);
    for (int fd = 0; fd < 3; ++fd)
        EXPECT_EQ(lines[size_t(fd)], "/dev/null") << "descriptor " << fd;
    EXPECT_NE(lines[3], std::to_string(::getsid(0))) << "the program runs in a session of its own";
}

// Links planted in the device's files must not lead an install outside the
// device: not at the temporary copy, not at the program, not on the way.
TEST_F(PhoneDefences, InstallWritesNothingOutsideTheDevice)
{
    init();
    fs::path built = m_base / "built-pellora";
    std::ofstream(built) << "#!/bin/sh\nexit 0\n";
    fs::path outside = m_base / "outside.txt";
    std::ofstream(outside) << "precious";
    fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write);
    fs::path folder = m_device / "files" / "Program Files" / "Pellora";
    auto install = [&] {
        return run_program({ PELLORA_BINARY_DIR "/tools/phone/phone", "--device", m_device.string(), "install" },
            { "PELLORA_PROGRAM=" + built.string() });
    };
    auto outside_untouched = [&](const char* what) {
        EXPECT_EQ(read_text(outside), "precious") << what;
        EXPECT_EQ(fs::status(outside).permissions(), fs::perms::owner_read | fs::perms::owner_write) << what;
    };

    // A link at the temporary copy or at the program itself is replaced,
    // never written through.
    for (const char* name : { "Pellora.exe.installing", "Pellora.exe" }) {
        SCOPED_TRACE(name);
        fs::remove(folder / name);
        fs::create_symlink(outside, folder / name);
        ProgramResult installed = install();
        EXPECT_TRUE(installed.end.ok()) << installed.err;
        outside_untouched(name);
        EXPECT_FALSE(fs::is_symlink(folder / "Pellora.exe"));
        EXPECT_EQ(read_text(folder / "Pellora.exe"), "#!/bin/sh\nexit 0\n");
    }

    // The contact manager goes the same way.
    fs::create_directories(m_device / "files" / "Program Files" / "Korvane Brisbel");
    fs::create_symlink(outside, m_device / "files" / "Program Files" / "Korvane Brisbel" / "Brisbel.exe.installing");
    ProgramResult manager = run_program(
        { PELLORA_BINARY_DIR "/tools/phone/phone", "--device", m_device.string(), "install", "--contact-manager" },
        { "PELLORA_CONTACT_MANAGER=" + built.string() });
    EXPECT_TRUE(manager.end.ok()) << manager.err;
    outside_untouched("the contact manager");

    // A linked folder on the way is refused with one line naming it.
    fs::path elsewhere = m_base / "elsewhere";
    fs::create_directory(elsewhere);
    fs::remove_all(m_device / "files" / "Program Files");
    fs::create_directory_symlink(elsewhere, m_device / "files" / "Program Files");
    ProgramResult refused = install();
    EXPECT_EQ(refused.end.status, 1) << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_NE(refused.err.find("\\Program Files"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("symbolic link"), std::string::npos) << refused.err;
    EXPECT_TRUE(fs::is_empty(elsewhere));
    outside_untouched("a linked folder");
}

// Every path below the device with a mode that lets anyone but its owner in.
std::vector<std::string> open_to_others(const fs::path& root)
{
    std::vector<std::string> found;
    auto look = [&](const fs::path& path) {
        struct stat info { };
        if (::lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode) && (info.st_mode & 077) != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
            found.push_back(path.string() + " " + mode);
        }
    };
    look(root);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        look(entry.path());
    return found;
}

// The store holds the messages and the log their texts: whatever the umask,
// nobody but the device's owner may read them.
TEST_F(PhoneDefences, TheDeviceIsPrivateToItsOwnerWhateverTheUmask)
{
    mode_t saved = ::umask(0);
    ProgramResult made = phone({ "init", "--headless", "--demo" });
    ProgramResult received = phone({ "sms", "receive", "--from", "+79161234567", "hello" });
    ProgramResult set = phone({ "registry", "set", "HKEY_CURRENT_USER\\Software\\Korvane", "Log", "dword", "1" });
    ::umask(saved);
    ASSERT_TRUE(made.end.ok()) << made.err;
    ASSERT_TRUE(received.end.ok()) << received.err;
    ASSERT_TRUE(set.end.ok()) << set.err;
    EXPECT_TRUE(fs::exists(m_device / "store.db"));
    EXPECT_EQ(open_to_others(m_device), std::vector<std::string>());
}

// A device made before its files were private is made private by the next
// command, which says so once.
TEST_F(PhoneDefences, ALooserDeviceIsTightenedOnceAndThePhoneSaysSo)
{
    init();
    ASSERT_TRUE(phone({ "sms", "receive", "--from", "+79161234567", "hello" }).end.ok());
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_device)) {
        if (!entry.is_symlink() && !entry.is_socket())
            fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
    }
    fs::permissions(m_device, fs::perms(0755));
    ASSERT_FALSE(open_to_others(m_device).empty());

    ProgramResult first = phone({ "sms", "list" });
    EXPECT_TRUE(first.end.ok()) << first.err;
    EXPECT_EQ(std::count(first.err.begin(), first.err.end(), '\n'), 1) << first.err;
    EXPECT_NE(first.err.find("private"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find(m_device.string()), std::string::npos) << first.err;
    EXPECT_EQ(open_to_others(m_device), std::vector<std::string>());

    ProgramResult second = phone({ "sms", "list" });
    EXPECT_TRUE(second.end.ok()) << second.err;
    EXPECT_EQ(second.err, "");
}

// The single-instance locks and window sockets live in run/; one that is a
// link, or somebody else's folder, is refused and never changed through.
TEST_F(PhoneDefences, ARunFolderThatIsALinkOrAnothersIsRefused)
{
    init();
    fs::path elsewhere = m_base / "elsewhere";
    fs::create_directory(elsewhere);
    fs::permissions(elsewhere, fs::perms(0755));
    fs::remove_all(m_device / "run");
    fs::create_directory_symlink(elsewhere, m_device / "run");
    ProgramResult linked = phone({ "sms", "list" });
    EXPECT_EQ(linked.end.status, 1) << linked.err;
    EXPECT_EQ(std::count(linked.err.begin(), linked.err.end(), '\n'), 1) << linked.err;
    EXPECT_NE(linked.err.find((m_device / "run").string()), std::string::npos) << linked.err;
    EXPECT_NE(linked.err.find("symbolic link"), std::string::npos) << linked.err;
    EXPECT_EQ(fs::status(elsewhere).permissions(), fs::perms(0755));
    EXPECT_TRUE(fs::is_empty(elsewhere));

    if (::geteuid() != 0)
        GTEST_SKIP() << "giving run/ to another user needs root";
    fs::remove(m_device / "run");
    fs::create_directory(m_device / "run");
    ASSERT_EQ(::chown((m_device / "run").c_str(), 65534, 65534), 0);
    ::chmod((m_device / "run").c_str(), 0755);
    ProgramResult foreign = phone({ "sms", "list" });
    EXPECT_EQ(foreign.end.status, 1) << foreign.err;
    EXPECT_EQ(std::count(foreign.err.begin(), foreign.err.end(), '\n'), 1) << foreign.err;
    EXPECT_NE(foreign.err.find("65534"), std::string::npos) << foreign.err;
    struct stat info { };
    ASSERT_EQ(::lstat((m_device / "run").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

// A write that is killed leaves its temporary beside the registry; the next
// writer removes those whose process is gone, and no other.
TEST_F(PhoneDefences, TheNextRegistryWriteRemovesTemporariesOfWritersThatAreGone)
{
    init();
    int gone = start_child([] { return 0; });
    wait_child(gone);
    fs::path dead = m_device / ("registry.reg.tmp." + std::to_string(gone));
    fs::path live = m_device / ("registry.reg.tmp." + std::to_string(::getpid()));
    fs::path other = m_device / "registry.reg.tmp.notes";
    for (const fs::path& file : { dead, live, other })
        std::ofstream(file) << "[HKEY_CURRENT_USER\\Half";

    ProgramResult set = phone({ "registry", "set", "HKEY_CURRENT_USER\\Software\\Korvane", "Log", "dword", "1" });
    ASSERT_TRUE(set.end.ok()) << set.err;
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live)) << "its writer still runs";
    EXPECT_TRUE(fs::exists(other)) << "not a temporary of a writer";
}

// Reading commands need nothing written: on a device that cannot be written
// (a read-only mount; for a user other than root, no write permission) they
// work, and a writing command names what it could not write and why.
TEST_F(PhoneDefences, AReadOnlyDeviceCanStillBeRead)
{
    init();
    ASSERT_TRUE(phone({ "sms", "receive", "--from", "+79161234567", "hello" }).end.ok());
    ASSERT_TRUE(phone({ "contacts", "add", "--first", "Ann", "--mobile", "+79160000000" }).end.ok());
    ASSERT_TRUE(phone({ "registry", "set", "HKEY_CURRENT_USER\\Software\\Korvane", "Log", "dword", "1" }).end.ok());
    ASSERT_TRUE(phone({ "store" }).end.ok());

    const std::string phone_tool = PELLORA_BINARY_DIR "/tools/phone/phone";
    bool root = ::geteuid() == 0;
    auto read_only = [&](std::vector<std::string> args) {
        args.insert(args.begin(), { phone_tool, "--device", m_device.string() });
        if (!root)
            return run_program(args);
        std::vector<std::string> mounted = { "unshare", "--mount", "sh", "-c",
            "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"", m_device.string() };
        mounted.insert(mounted.end(), args.begin(), args.end());
        return run_program(mounted);
    };
    if (!root) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_device))
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::remove);
        fs::permissions(m_device, fs::perms::owner_write, fs::perm_options::remove);
    } else if (!read_only({ "--help" }).end.ok()) {
        GTEST_SKIP() << "no read-only mount here (unshare --mount)";
    }

    struct Case {
        std::vector<std::string> args;
        const char* shows;
    };
    const Case reads[] = {
        { { "sms", "list" }, "\thello\n" },
        { { "contacts", "list" }, "\tAnn\t" },
        { { "store" }, "Inbox" },
        { { "registry", "get", "HKEY_CURRENT_USER\\Software\\Korvane", "Log" }, "dword 1\n" },
    };
    for (const Case& c : reads) {
        SCOPED_TRACE(c.args[0]);
        ProgramResult result = read_only(c.args);
        EXPECT_TRUE(result.end.ok()) << result.err;
        EXPECT_NE(result.out.find(c.shows), std::string::npos) << result.out;
    }

    const std::string reason = root ? "Read-only file system" : "Permission denied";
    const Case writes[] = {
        { { "registry", "set", "HKEY_CURRENT_USER\\Software\\Korvane", "Log", "dword", "0" }, "registry.reg" },
        { { "sms", "receive", "--from", "+79161234567", "again" }, "store.db" },
        { { "contacts", "add", "--first", "Bo" }, "store.db" },
    };
    for (const Case& c : writes) {
        SCOPED_TRACE(c.args[0]);
        ProgramResult result = read_only(c.args);
        EXPECT_EQ(result.end.status, 1) << result.err;
        EXPECT_NE(result.err.find((m_device / c.shows).string()), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(reason), std::string::npos) << result.err;
    }
    if (!root) {
        fs::permissions(m_device, fs::perms::owner_write, fs::perm_options::add);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_device))
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    }
}

// A time the listing cannot print (year 10000, or before 1601 in the
// device's zone) is refused up front, with the range that is accepted.
TEST_F(PhoneDefences, ReceiveAcceptsOnlyTimesTheListingCanShow)
{
    init(); // the device's zone is Europe/Moscow, three hours ahead of UTC
    struct Case {
        const char* time;
        const char* listed; // nullptr: refused
    };
    const Case cases[] = {
        { "9999-12-31T23:59:59-23:59", nullptr },
        { "9999-12-31T23:00:00Z", nullptr },
        { "1601-01-01T00:00:00+05:00", nullptr },
        { "9999-12-31T20:59:59Z", "\t9999-12-31T23:59:59+03:00\t" },
        { "2024-03-01T12:30:00+03:00", "\t2024-03-01T12:30:00+03:00\t" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        ProgramResult received = phone({ "sms", "receive", "--from", "+79161234567", "--time", c.time, c.time });
        if (!c.listed) {
            EXPECT_EQ(received.end.status, 2) << received.err;
            EXPECT_EQ(std::count(received.err.begin(), received.err.end(), '\n'), 1) << received.err;
            EXPECT_NE(received.err.find("1601-01-01"), std::string::npos) << received.err;
            EXPECT_NE(received.err.find("9999-12-31"), std::string::npos) << received.err;
            continue;
        }
        EXPECT_TRUE(received.end.ok()) << received.err;
        ProgramResult listed = phone({ "sms", "list" });
        EXPECT_NE(listed.out.find(std::string(c.listed) + "+79161234567"), std::string::npos) << listed.out;
    }
    ProgramResult listed = phone({ "sms", "list" });
    EXPECT_EQ(listed.out.find("10000-"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("invalid"), std::string::npos) << listed.out;
}

// Without a built program there is nothing to install: that is a failure,
// not "nothing to do".
TEST_F(PhoneDefences, InstallWithoutABuiltProgramFails)
{
    init();
    ProgramResult installed = phone({ "install" });
    EXPECT_EQ(installed.end.status, 1) << installed.out;
    EXPECT_EQ(std::count(installed.err.begin(), installed.err.end(), '\n'), 1) << installed.err;
    EXPECT_NE(installed.err.find((m_base / "no-program").string()), std::string::npos) << installed.err;
    EXPECT_FALSE(fs::exists(program()));
}
