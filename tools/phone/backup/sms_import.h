#pragma once
#include "host/store_bulk.h"
#include "phone/backup/sms_backup_reader.h"

#include <istream>
#include <optional>
#include <string>

namespace host {
class StoreAdmin;
}

// Filing a backup's SMS into the device's SMS store as the phone would hold
// them: received ones in the inbox with their read flag, sent ones in sent
// items, drafts in drafts, those waiting to go (outbox, queued) in the outbox
// and failed ones in sent items still marked unsent, which is where the
// phone's transport leaves a message it gave up on. Nothing imported is ever
// sent. The messages go in batches, one store transaction each.
namespace phone {

// The store's folders for each kind of message. A kind's kin are its
// standard folder and the program's own folder of that kind, if the program
// has made it: the program moves what it has read there, and a message moved
// is still the same message.
struct SmsFolders {
    host::BulkFolder incoming;
    host::BulkFolder sent;
    host::BulkFolder drafts;
    host::BulkFolder outbox;
};

// The SMS store's folders; false with `error` when the device has no SMS
// store with its standard folders.
bool find_sms_folders(host::StoreAdmin& admin, SmsFolders& folders, std::string& error);

struct SmsImportResult {
    int read = 0; // <sms> elements handed on by the reader
    int skipped = 0; // <sms> elements that could not be filed
    int mms = 0;
    int batches = 0; // store transactions
    host::BulkCounts counts;
    std::optional<BackupProblem> damage;
    std::string store_error; // when the store refused a batch
};

// The message as the store keeps it, in its kind's folder; its texts move
// into the store's message.
host::BulkMessage to_store_message(BackupSms&& sms, const SmsFolders& folders);

class SmsImporter {
public:
    static constexpr int s_default_batch = 1000;

    SmsImporter(host::StoreBulk& store, const SmsFolders& folders, int batch_size = s_default_batch);

    // Reads the whole backup, filing as it goes. What was read before
    // damage is filed; the batch that holds the last good messages is
    // committed before this returns.
    // `progress` hears the bytes of the file read and the SMS among them.
    using Progress = std::function<void(uint64_t bytes, int sms)>;
    SmsImportResult run(
        std::istream& in, const SmsBackupReader::ProblemSink& on_skipped, const Progress& progress = {});

private:
    bool flush(SmsImportResult& result);

    host::StoreBulk& m_store;
    const SmsFolders& m_folders;
    size_t m_batch_size;
    std::vector<host::BulkMessage> m_batch;
};

}
