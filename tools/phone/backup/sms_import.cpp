/*
 * Turns backup messages into store records and files them in batches. find_sms_folders has to fill
 * the SmsFolders first; converted messages point into that structure and the importer keeps a
 * reference to it, so it must outlive both. In SmsImporter::run the reader hands each message to a
 * lambda that converts and collects it, a full batch goes to the store through flush, and what
 * remains is flushed once the reading ends. A refused batch makes the lambda answer false, which
 * stops the reader.
 */
#include "phone/backup/sms_import.h"

#include "host/store_admin.h"

namespace phone {

namespace {

constexpr int64_t s_filetime_of_1970 = 116444736000000000LL;
constexpr int64_t s_units_per_ms = 10000;
// What the phone's own outgoing SMS carry.
constexpr uint32_t s_submitted_status = 0x40000;
const char16_t* const s_sms_class = u"IPM.SMStext";

struct OwnFolder {
    host::StandardFolder standard;
    const char16_t* own; // the program's folder of the kind, below the top folder
    host::BulkFolder SmsFolders::*member;
};

// The outbox has no folder of the program's own, so its kin hold the standard folder alone.
const OwnFolder s_kinds[] = {
    { host::StandardFolder::Inbox, u"Pellora/Incoming", &SmsFolders::incoming },
    { host::StandardFolder::SentItems, u"Pellora/Sent", &SmsFolders::sent },
    { host::StandardFolder::Drafts, u"Pellora/Drafts", &SmsFolders::drafts },
    { host::StandardFolder::Outbox, nullptr, &SmsFolders::outbox },
};

// A contact name for each number: a group message's names come as one list
// ("Anna, Bob") and are used when they match the numbers one to one.
std::vector<std::u16string> names_for(const std::optional<std::u16string>& contact_name, size_t count)
{
    if (!contact_name || count == 0)
        return {};
    // With a single number the whole text is its name, so "Smith, Anna" is not split at the comma.
    if (count == 1)
        return { *contact_name };
    std::vector<std::u16string> names;
    size_t start = 0;
    while (start <= contact_name->size()) {
        size_t comma = contact_name->find(u',', start);
        // For "Anna, Bob" the first comma is at 4, which gives "Anna"; the search goes on at 5 and
        // gives " Bob", whose leading blank is then removed.
        std::u16string name = contact_name->substr(start, comma == std::u16string::npos ? comma : comma - start);
        while (!name.empty() && name.front() == u' ')
            name.erase(0, 1);
        names.push_back(std::move(name));
        if (comma == std::u16string::npos)
            break;
        start = comma + 1;
    }
    // When the counts differ, nothing tells which name belongs to which number, so none is used
    // and the recipients show their numbers.
    return names.size() == count ? names : std::vector<std::u16string> {};
}

}

bool find_sms_folders(host::StoreAdmin& admin, SmsFolders& folders, std::string& error)
{
    std::optional<int64_t> store = admin.sms_store();
    if (!store) {
        error = "the device has no SMS store";
        return false;
    }
    for (const OwnFolder& kind : s_kinds) {
        std::optional<int64_t> standard = admin.standard(*store, kind.standard);
        if (!standard) {
            error = "the SMS store lacks one of its standard folders";
            return false;
        }
        host::BulkFolder& folder = folders.*kind.member;
        folder.folder = *standard;
        folder.kin = { *standard };
        if (!kind.own)
            continue;
        // The program may not have made its folder yet; that is no error, and the kin then hold
        // just the standard one.
        if (std::optional<int64_t> own = admin.find_folder(*store, kind.own))
            folder.kin.push_back(*own);
    }
    return true;
}

host::BulkMessage to_store_message(BackupSms&& sms, const SmsFolders& folders)
{
    host::BulkMessage message;
    host::MessageRecord& record = message.record;
    record.subject = std::move(sms.body);
    // The reverse of the export's conversion: a date of 1000 ms becomes 10000000 units after the
    // start of 1970.
    record.modified = s_filetime_of_1970 + sms.date * s_units_per_ms;
    record.message_class = s_sms_class;
    std::vector<std::u16string> numbers = split_address(sms.address);
    if (sms.type == BackupSmsType::Received) {
        message.folder = &folders.incoming;
        record.flags = sms.read ? host::MSGFLAG_READ : 0;
        // A received message has one sender; a group's other numbers are
        // the other recipients, which the store does not keep for it.
        record.sender_address = numbers.empty() ? u"" : std::move(numbers.front());
        // Needs the address set just above, which stands in for a missing name.
        record.sender_name = sms.contact_name ? std::move(*sms.contact_name) : *record.sender_address;
        return message;
    }
    // The backup's read flag counts for received messages alone; outgoing ones are stored as read
    // whatever it says.
    record.flags = host::MSGFLAG_READ | host::MSGFLAG_FROMME;
    switch (sms.type) {
    case BackupSmsType::Sent:
        message.folder = &folders.sent;
        record.status = s_submitted_status;
        break;
    case BackupSmsType::Failed:
        message.folder = &folders.sent;
        record.flags |= host::MSGFLAG_UNSENT;
        record.status = s_submitted_status;
        break;
    case BackupSmsType::Draft:
        message.folder = &folders.drafts;
        record.flags |= host::MSGFLAG_UNSENT;
        break;
    // Takes the outbox and whatever type has no case above, so no message leaves the switch
    // without a folder.
    default:
        message.folder = &folders.outbox;
        record.flags |= host::MSGFLAG_UNSENT;
        record.status = s_submitted_status;
        break;
    }
    std::vector<std::u16string> names = names_for(sms.contact_name, numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
        host::RecipientRecord recipient;
        recipient.type = host::MAPI_TO;
        // Has to come before the number is moved into the address below, because it may copy that
        // number as the name.
        recipient.display_name = names.empty() || names[i].empty() ? numbers[i] : std::move(names[i]);
        recipient.email_address = std::move(numbers[i]);
        recipient.address_type = u"SMS";
        message.recipients.push_back(std::move(recipient));
    }
    return message;
}

// A batch size of zero or less becomes 1, which files each message by itself.
SmsImporter::SmsImporter(host::StoreBulk& store, const SmsFolders& folders, int batch_size)
    : m_store(store)
    , m_folders(folders)
    , m_batch_size(size_t(batch_size > 0 ? batch_size : 1))
{
}

// Empties the batch whether or not the store took it, so a refused batch is not tried again. An
// empty batch counts as success but not as a transaction.
bool SmsImporter::flush(SmsImportResult& result)
{
    if (m_batch.empty())
        return true;
    bool filed = m_store.file(m_batch, result.counts, result.store_error);
    m_batch.clear();
    if (filed)
        ++result.batches;
    return filed;
}

SmsImportResult SmsImporter::run(
    std::istream& in, const SmsBackupReader::ProblemSink& on_skipped, const Progress& progress)
{
    SmsImportResult result;
    m_batch.clear();
    m_batch.reserve(m_batch_size);
    auto take = [&](BackupSms&& sms) {
        ++result.read;
        m_batch.push_back(to_store_message(std::move(sms), m_folders));
        // With a batch size of 1000, the first 999 messages answer true at once; the next one
        // fills the batch, and its answer is that of flush.
        return m_batch.size() < m_batch_size || flush(result);
    };
    auto skipped = [&](const BackupProblem& problem) {
        ++result.skipped;
        if (on_skipped)
            on_skipped(problem);
    };
    SmsBackupReader reader(take, skipped);
    bool complete = reader.read(in, [&](uint64_t bytes) {
        if (progress)
            progress(bytes, result.read);
    });
    result.mms = reader.skipped_mms();
    // What was read before the damage is filed too.
    bool stored = result.store_error.empty() && flush(result);
    // Done even after a refused batch, as earlier ones may already have filed unread messages.
    if (result.counts.unread_inbox > 0)
        m_store.sync_unread_count();
    // A refused batch makes the reader answer false as well, so damage is reported just when no
    // store error explains the stop.
    if (!complete && result.store_error.empty())
        result.damage = reader.damage();
    // Covers a last flush that failed without a reason from the store, which would otherwise look
    // like success.
    if (!stored && result.store_error.empty())
        result.store_error = "the messages could not be filed";
    return result;
}

}
