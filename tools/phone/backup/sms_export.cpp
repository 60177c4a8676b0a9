/*
 * Copies the messages of the store's SMS folders into an XML backup. export_sms opens a reading of
 * the store and counts the folders first, because the total stands in the root element ahead of
 * the messages. The store then hands over one message at a time, which to_backup_sms converts and
 * the writer puts out at once. Once the reading has begun, a failure ends it before returning; a
 * backup broken off halfway has no closing tag.
 */
#include "phone/backup/sms_export.h"

#include "phone/backup/sms_backup_writer.h"

namespace phone {

namespace {

// A FILETIME counts units of 100 ns from 1601; this is its value at the start of 1970.
constexpr int64_t s_filetime_of_1970 = 116444736000000000LL;
constexpr int64_t s_units_per_ms = 10000;

struct ExportedKind {
    host::BulkFolder SmsFolders::*member;
    BackupSmsType type;
};

// Failed has no row of its own: such messages lie in the sent folders, and to_backup_sms knows
// them by their unsent flag.
const ExportedKind s_exported[] = {
    { &SmsFolders::incoming, BackupSmsType::Received },
    { &SmsFolders::sent, BackupSmsType::Sent },
    { &SmsFolders::drafts, BackupSmsType::Draft },
    { &SmsFolders::outbox, BackupSmsType::Outbox },
};

// Every folder of the kinds, once each.
std::vector<std::pair<int64_t, BackupSmsType>> exported_folders(const SmsFolders& folders)
{
    std::vector<std::pair<int64_t, BackupSmsType>> list;
    for (const ExportedKind& kind : s_exported) {
        for (int64_t folder : (folders.*kind.member).kin)
            list.emplace_back(folder, kind.type);
    }
    return list;
}

}

BackupSms to_backup_sms(const host::BulkListing& message, BackupSmsType kind)
{
    const host::MessageRecord& record = message.record;
    BackupSms sms;
    sms.type = kind;
    // A message without a time gets date 0, and so does one from before 1970. A time of
    // 116444736010000000 leaves 10000000 units, which is 1000 ms.
    int64_t since_1970 = record.modified.value_or(s_filetime_of_1970) - s_filetime_of_1970;
    sms.date = since_1970 > 0 ? since_1970 / s_units_per_ms : 0;
    sms.body = record.subject.value_or(u"");
    sms.read = record.flags & host::MSGFLAG_READ;
    if (kind == BackupSmsType::Received) {
        sms.address = record.sender_address.value_or(u"");
        std::u16string name = record.sender_name.value_or(u"");
        if (!name.empty() && name != sms.address)
            sms.contact_name = name;
        return sms;
    }
    // The counterpart of to_store_message, which files a failed message among the sent ones with
    // this flag set.
    if (kind == BackupSmsType::Sent && (record.flags & host::MSGFLAG_UNSENT))
        sms.type = BackupSmsType::Failed;
    std::u16string names;
    bool named = false;
    // Recipients 123 (Anna) and 456 (no name) give the address "123~456" and the names "Anna,
    // 456". If no name differs from its number, contact_name stays unset.
    for (const host::RecipientRecord& recipient : message.recipients) {
        std::u16string number = recipient.email_address.value_or(u"");
        std::u16string name = recipient.display_name.value_or(u"");
        if (name.empty())
            name = number;
        named = named || name != number;
        sms.address += (sms.address.empty() ? u"" : u"~") + number;
        names += (names.empty() ? u"" : u", ") + name;
    }
    if (named)
        sms.contact_name = names;
    return sms;
}

bool export_sms(host::StoreBulk& store, const SmsFolders& folders, std::ostream& out, int64_t backup_date,
    SmsExportResult& result, const std::function<void(int64_t, int64_t)>& progress)
{
    result = {};
    if (!store.begin_reading(result.error))
        return false;
    std::vector<std::pair<int64_t, BackupSmsType>> list = exported_folders(folders);
    int64_t total = 0;
    for (const auto& [folder, type] : list) {
        std::optional<int64_t> count = store.count(folder, false);
        if (!count) {
            result.error = "the store cannot count its messages";
            store.end_reading();
            return false;
        }
        total += *count;
    }
    SmsBackupWriter writer(out);
    writer.begin(total, backup_date);
    for (const auto& [folder, type] : list) {
        BackupSmsType kind = type;
        bool read = store.each_message(
            folder,
            [&](const host::BulkListing& message) {
                if (host::is_report_class(message.record.message_class)) {
                    ++result.reports;
                    return;
                }
                writer.write(to_backup_sms(message, kind));
                ++result.written;
                if (progress)
                    progress(result.written, total);
            },
            result.error);
        if (!read) {
            store.end_reading();
            return false;
        }
    }
    writer.end();
    store.end_reading();
    return true;
}

}
