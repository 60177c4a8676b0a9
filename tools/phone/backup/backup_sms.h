#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One SMS of the XML backups that phones' backup programs write:
//
//     <smses count="2" backup_date="1709290000000" type="full">
//       <sms address="+79161234567" date="1709289000000" type="1" body="Hi"
//            read="1" contact_name="Anna" ... />
//       <mms ...> ... </mms>
//     </smses>
//
// `date` is in milliseconds since 1970 (UTC); `type` says where the message
// lies. Attributes a phone writes but the store has no place for (subject,
// toa, service_center, ...) are read past.
namespace phone {

enum class BackupSmsType : int { Received = 1, Sent = 2, Draft = 3, Outbox = 4, Failed = 5, Queued = 6 };

struct BackupSms {
    int line = 0; // where its start tag ends in the file
    BackupSmsType type = BackupSmsType::Received;
    std::u16string address; // as written: a group message has several numbers
    int64_t date = 0;
    std::u16string body;
    bool read = true;
    // None for "(Unknown)", "null" or no name at all.
    std::optional<std::u16string> contact_name;
};

// Something wrong in a file, where it is.
struct BackupProblem {
    int line = 0;
    std::string reason;
};

// The latest time the store's calendar holds (9999-12-31T23:59:59.999Z).
constexpr int64_t s_latest_backup_date = 253402300799999;

// The numbers of an address: "~" separates those of a group message, and so
// do blanks when every part between them is a whole number (seven digits or
// more), since a single number is often written with blanks too
// ("+7 916 123-45-67").
std::vector<std::u16string> split_address(std::u16string_view address);

// A value from a file, fit to be quoted in a message on a terminal: control
// characters become '?', and a long one is cut.
std::string quote_value(std::u16string_view value);

}
