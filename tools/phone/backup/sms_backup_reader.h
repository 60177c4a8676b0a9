#pragma once
#include "phone/backup/backup_sms.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>

// Reads an SMS backup as a stream: the file goes in blocks through
// libxml2's push parser, whose callbacks see one element at a time, and
// every complete <sms> element is handed on as soon as its end is read, so
// memory stays the same for ten messages or a million. An <sms> the parser
// has not read to its end is never handed on.
namespace phone {

class SmsBackupReader {
public:
    // Answers false to stop the reading (the store could not take it).
    using SmsSink = std::function<bool(BackupSms&& sms)>;
    // An <sms> that is well-formed but cannot be filed (no date, an unknown
    // type): it is skipped and the reading goes on.
    using ProblemSink = std::function<void(const BackupProblem& problem)>;
    // The bytes of the file read so far.
    using ProgressSink = std::function<void(uint64_t bytes)>;

    SmsBackupReader(SmsSink on_sms, ProblemSink on_skipped);

    // False when the file is damaged (damage() says where and how) or a sink
    // stopped the reading.
    bool read(std::istream& in, const ProgressSink& progress = {});

    const std::optional<BackupProblem>& damage() const { return m_damage; }
    int skipped_mms() const { return m_mms; }

private:
    friend struct ReaderEvents;

    SmsSink m_on_sms;
    ProblemSink m_on_skipped;
    std::optional<BackupProblem> m_damage;
    int m_mms = 0;
};

}
