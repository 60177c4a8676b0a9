/*
 * Sends the messages whose due time has passed and files reports about them. run_transport looks
 * for due work with a plain read and enters a write only when there is some; send_due then
 * collects the messages, moves and marks each one and files its reports within that write. One
 * reading of the clock serves the whole run, so the selection and the modification times agree.
 */
#include "host/store_transport.h"

#include "host/clock.h"
#include "host/device.h"
#include "host/registry.h"
#include "host/store_rows.h"
#include "host/text.h"

#include <vector>

namespace host {

namespace {

using Step = StoreStatement::Step;

struct DueMessage {
    int64_t message;
    int64_t store;
};

// Numbers compare by their digits and a leading plus, so "+7 916 123-45-67"
// in device.ini matches "+79161234567" in a message.
std::string dial_string(std::string_view number)
{
    std::string dial;
    for (char c : number) {
        // A plus counts only before the first kept character: "(+7) 9" gives "+79", while "8+9"
        // gives "89".
        if ((c >= '0' && c <= '9') || (c == '+' && dial.empty()))
            dial += c;
    }
    return dial;
}

bool is_failing_number(const std::u16string& number)
{
    Device* device = Device::current();
    if (!device)
        return false;
    std::string dial = dial_string(to_utf8(number));
    // A sender name without digits reduces to nothing and would otherwise match a configured entry
    // that also does.
    if (dial.empty())
        return false;
    for (const std::string& failing : device->config().fail_numbers) {
        if (dial_string(failing) == dial)
            return true;
    }
    return false;
}

// A missing value, one of another type and zero all mean that no delivery reports are wanted.
bool delivery_notify()
{
    std::optional<RegValue> value
        = Registry::the().query(RegRoot::LocalMachine, u"SOFTWARE\\Microsoft\\Inbox\\Settings", u"SMSDeliveryNotify");
    return value && value->type == RegType::Dword && value->dword != 0;
}

bool file_report(StoreDatabase& database, int64_t inbox, const std::u16string& number, bool delivered, int64_t now)
{
    MessageRecord report;
    // No MSGFLAG_READ, so the report counts as unread.
    report.flags = 0;
    report.subject = u"Message to " + number + (delivered ? u" delivered" : u" not delivered");
    report.modified = now;
    report.sender_name = number;
    report.sender_address = number;
    report.message_class = delivered ? u"REPORT.IPM.SMStext.DR" : u"REPORT.IPM.SMStext.NDR";
    return insert_message(database, inbox, report, {}) != 0;
}

// A null `due` marks a message that is not waiting to be sent.
bool anything_due(StoreDatabase& database, int64_t now)
{
    StoreStatement statement = database.prepare("SELECT 1 FROM messages WHERE due IS NOT NULL AND due <= ? LIMIT 1");
    statement.bind(1, now);
    return statement.step() == Step::Row;
}

HResult send_due(StoreDatabase& database, int64_t now, int& sent)
{
    sent = 0;
    std::vector<DueMessage> due;
    {
        // The rows are copied out and the statement ends with this block, before the loop below
        // changes the table it reads. Equal due times go in id order.
        StoreStatement statement = database.prepare("SELECT m.id, f.store FROM messages m JOIN folders f ON "
                                                    "f.id = m.folder WHERE m.due IS NOT NULL AND m.due <= ? "
                                                    "ORDER BY m.due, m.id");
        statement.bind(1, now);
        Step step;
        while ((step = statement.step()) == Step::Row)
            due.push_back({ statement.integer(0), statement.integer(1) });
        if (step == Step::Error)
            return MAPI_E_CALL_FAILED;
    }
    // The list can be empty despite the earlier check, as another process may have sent the
    // messages in between. The registry is then not read.
    bool notify = !due.empty() && delivery_notify();
    bool reported = false;
    for (const DueMessage& message : due) {
        // In a store without sent items the message stays in its folder but is still marked as
        // sent.
        if (std::optional<int64_t> sent_items = standard_folder(database, message.store, StandardFolder::SentItems)) {
            if (!move_message(database, message.message, *sent_items))
                return MAPI_E_CALL_FAILED;
        }
        // Clearing `due` is what keeps later runs from sending the message again.
        StoreStatement mark
            = database.prepare("UPDATE messages SET due = NULL, modified = ?, flags = (flags | ?) & ~? WHERE id = ?");
        mark.bind(1, now).bind(2, int64_t(MSGFLAG_READ | MSGFLAG_FROMME)).bind(3, int64_t(MSGFLAG_UNSENT));
        mark.bind(4, message.message);
        if (!mark.run())
            return MAPI_E_CALL_FAILED;
        // Counted before the reports, so a message in a store without an inbox counts too.
        ++sent;
        std::optional<int64_t> inbox = standard_folder(database, message.store, StandardFolder::Inbox);
        if (!inbox)
            continue;
        for (const RecipientRecord& recipient : load_recipients(database, message.message)) {
            if (!recipient.email_address || recipient.email_address->empty())
                continue;
            // A failing number gets its report regardless of `notify`; other numbers get one only
            // when `notify` is set.
            bool failing = is_failing_number(*recipient.email_address);
            if (!failing && !notify)
                continue;
            if (!file_report(database, *inbox, *recipient.email_address, !failing, now))
                return MAPI_E_CALL_FAILED;
            reported = true;
        }
    }
    // Done once after all the reports rather than for each.
    if (reported)
        sync_unread_count(database);
    return S_OK;
}

}

int run_transport(StoreDatabase& database)
{
    int64_t now = utc_filetime_now();
    if (!anything_due(database, now))
        return 0;
    int sent = 0;
    HResult result = database.write([&] { return send_due(database, now, sent); });
    // `sent` may already have counted some messages when a later one fails, so a failed write
    // answers 0.
    return succeeded(result) ? sent : 0;
}

bool run_transport_on_device(std::string& error)
{
    Device* device = Device::current();
    if (!device)
        return true;
    std::error_code ignored;
    // With an error code the check does not throw, and a path that cannot be examined counts as no
    // store.
    if (!std::filesystem::exists(device->store_path(), ignored))
        return true;
    std::unique_ptr<StoreDatabase> database = StoreDatabase::open(device->store_path(), error);
    if (!database)
        return false;
    // The count is dropped: true means that the store opened, not that anything was sent.
    run_transport(*database);
    return true;
}

}
