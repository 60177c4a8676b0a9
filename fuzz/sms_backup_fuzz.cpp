// An SMS backup is a file from anywhere: any bytes must read without a crash,
// every message read must be one the store can take, and writing the
// messages out and reading them again must give the same messages.
#include "phone/backup/sms_backup_reader.h"
#include "phone/backup/sms_backup_writer.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

// Aborting turns a broken rule into a crash, which the fuzzer reports together with the input that
// caused it.
void check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "SMS backup reading broken: %s\n", what);
    std::abort();
}

// Returns what was delivered before a failure too; `complete` alone tells whether the reading
// reached its end.
std::vector<phone::BackupSms> read(const std::string& text, bool& complete)
{
    std::vector<phone::BackupSms> messages;
    phone::SmsBackupReader reader(
        [&](phone::BackupSms&& sms) {
            messages.push_back(std::move(sms));
            return true;
        },
        {});
    std::istringstream in(text);
    complete = reader.read(in);
    check(complete || reader.damage(), "a failed reading says no why");
    return messages;
}

bool same(const phone::BackupSms& a, const phone::BackupSms& b)
{
    return a.type == b.type && a.address == b.address && a.date == b.date && a.body == b.body && a.read == b.read
        && a.contact_name == b.contact_name;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bool complete = false;
    // `complete` is not tested here: damaged input is allowed, and the messages read from it still
    // go through the checks and the round trip.
    std::vector<phone::BackupSms> first = read(std::string(reinterpret_cast<const char*>(data), size), complete);
    for (const phone::BackupSms& sms : first) {
        check(sms.date >= 0 && sms.date <= phone::s_latest_backup_date, "a date the store cannot hold");
        check(int(sms.type) >= 1 && int(sms.type) <= 6, "a type that is none");
    }
    std::ostringstream out;
    phone::SmsBackupWriter writer(out);
    writer.begin(int64_t(first.size()), 0);
    for (const phone::BackupSms& sms : first)
        writer.write(sms);
    writer.end();
    // Reuses `complete`, which now speaks of the writer's output; unlike the input, that must read
    // to its end, even with no messages in it.
    std::vector<phone::BackupSms> second = read(out.str(), complete);
    check(complete, "what the writer wrote does not read");
    // Must come before the loop, which indexes `second` by positions in `first`: with 3 messages
    // written and 2 read back, `second[2]` would lie outside the vector.
    check(second.size() == first.size(), "messages were lost on the way back");
    for (size_t i = 0; i < first.size(); ++i)
        check(same(first[i], second[i]), "a message changed on the way back");
    return 0;
}
