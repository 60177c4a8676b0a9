#pragma once
#include "host/store_bulk.h"
#include "phone/backup/backup_sms.h"
#include "phone/backup/sms_import.h"

#include <functional>
#include <ostream>
#include <string>

// Writing every SMS of the store (the standard folders and the program's
// own) as a backup, so that importing it gives the same messages back.
// Delivery reports are the phone's own notes, not messages anyone wrote, and
// a backup program would restore them as SMS: they are left out and counted.
namespace phone {

struct SmsExportResult {
    int64_t written = 0;
    int64_t reports = 0;
    std::string error;
};

// The backup form of a stored message of the folders of `kind`.
BackupSms to_backup_sms(const host::BulkListing& message, BackupSmsType kind);

// Reads the folders in one snapshot of the store, so a message the program
// moves meanwhile is written once. `progress` hears (written, total).
bool export_sms(host::StoreBulk& store, const SmsFolders& folders, std::ostream& out, int64_t backup_date,
    SmsExportResult& result, const std::function<void(int64_t, int64_t)>& progress = {});

}
