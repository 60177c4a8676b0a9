/*
 * Reads, flags, deletes, moves and sends single SMS through MAPI objects. Reading opens the
 * message by its entry identifier and passes one PropReader through the helpers, which fill the
 * Message piece by piece; the flags come first because they decide whether the recipients or the
 * sender are read next. Deleting and moving work on folders that must already be open, and sending
 * builds a new message in the drafts folder step by step before submitting it. The public property
 * readers wrap the same helpers with a reader of their own.
 */
#include "store/message_operations.h"

#include "core/log.h"
#include "host/store_folder.h"
#include "host/store_message.h"
#include "host/store_session.h"
#include "host/store_table.h"
#include "host/store_time.h"
#include "store/sms_store.h"

#include <algorithm>

namespace {

constexpr uint32_t s_status_for_submit = 0x40000;
constexpr uint32_t s_flags_for_submit = host::MSGFLAG_UNSENT | host::MSGFLAG_FROMME;
// File times count units of 100 nanoseconds: 10,000,000 a second, times 60.
constexpr int64_t s_units_per_minute = 600'000'000;

// A missing store and a failed open look the same to the caller: one log line and nullptr. The
// caller owns the message it gets.
std::unique_ptr<host::MapiMessage> open_message(SmsStore& store, const EntryId& id)
{
    std::unique_ptr<host::MapiMessage> message;
    host::MsgStore* msg_store = store.session().store();
    if (!msg_store || host::failed(msg_store->open_message({ id.data(), id.size() }, 0, message))) {
        log() << "Unable to open the message\n";
        return nullptr;
    }
    return message;
}

// Reads one property at a time. One reader serves all the reads of a
// message, so they share their lists instead of making new ones each.
class PropReader {
public:
    // The value when the call answered S_OK with a real value of that tag.
    host::PropValue* read(host::MapiMessage& object, uint32_t tag, host::HResult& result)
    {
        m_tags[0] = tag;
        result = object.get_props(m_tags, host::MAPI_UNICODE, m_values);
        // S_OK alone is accepted, because a MAPI warning also counts as success but may bring an
        // error value under another tag.
        if (result != host::S_OK || m_values.size() != 1 || m_values.front().tag != tag)
            return nullptr;
        return &m_values.front();
    }

private:
    std::vector<uint32_t> m_tags = std::vector<uint32_t>(1);
    std::vector<host::PropValue> m_values;
};

bool read_flags(PropReader& reader, host::MapiMessage& object, uint32_t& flags)
{
    host::HResult result = host::S_OK;
    const host::PropValue* value = reader.read(object, host::PR_MESSAGE_FLAGS, result);
    if (!value) {
        log() << "error PR_MESSAGE_FLAGS, code" << result << "\n";
        return false;
    }
    flags = value->number;
    return true;
}

// On failure `text` keeps what it held before.
bool read_text(PropReader& reader, host::MapiMessage& object, uint32_t tag, std::u16string& text)
{
    host::HResult result = host::S_OK;
    host::PropValue* value = reader.read(object, tag, result);
    if (!value) {
        log() << "error in get_text_tag " << tag << "\n";
        return false;
    }
    // The text up to its terminating zero, as the phone hands it over.
    size_t end = value->text.find(u'\0');
    // Without a zero the whole string is moved out of the reader's list; with one, only the part
    // before it is copied, so "ab", a zero and "cd" give "ab".
    if (end == std::u16string::npos)
        text = std::move(value->text);
    else
        text.assign(value->text, 0, end);
    return true;
}

// The text of a column of a recipient row, taken out of it; empty when the
// row lacks it.
std::u16string take_column_text(host::PropRow& row, uint32_t tag)
{
    auto value = std::find_if(row.begin(), row.end(), [tag](const host::PropValue& each) { return each.tag == tag; });
    return value != row.end() ? std::move(value->text) : std::u16string();
}

// Appends to message.recipients without clearing it, so the caller passes a message that has none
// yet. Only a missing table is a failure; a message without recipients still answers true.
bool read_recipients(host::MapiMessage& object, Message& message)
{
    std::unique_ptr<host::MapiTable> table;
    if (host::failed(object.get_recipient_table(0, table))) {
        log() << "Unable to GetRecipientTable\n";
        return false;
    }
    host::RowSet rows;
    for (;;) {
        // A failed query ends the list just as the end of the table does, and the recipients
        // gathered so far are kept.
        if (host::failed(table->query_rows(1, 0, rows)) || rows.empty())
            break;
        Address address { take_column_text(rows.front(), host::PR_DISPLAY_NAME),
            take_column_text(rows.front(), host::PR_EMAIL_ADDRESS) };
        // A row with neither name nor number also ends the list; one of the two is enough to keep
        // it.
        if (address.name.empty() && address.number.empty())
            break;
        message.recipients.push_back(std::move(address));
    }
    return true;
}

int32_t local_offset_minutes()
{
    host::TimeZoneInformation zone;
    uint32_t state = host::get_time_zone_information(zone);
    int32_t bias = zone.bias;
    if (state == host::TIME_ZONE_ID_STANDARD)
        bias += zone.standard_bias;
    else if (state == host::TIME_ZONE_ID_DAYLIGHT)
        bias += zone.daylight_bias;
    // Windows defines the bias as UTC minus local time, so the sign is turned to get what must be
    // added to UTC. One hour east of UTC in summer, -60 and a daylight bias of -60 make -120, and
    // the result is 120.
    return -bias;
}

bool read_time(PropReader& reader, host::MapiMessage& object, uint32_t tag, MessageTime& time)
{
    host::HResult result = host::S_OK;
    const host::PropValue* value = reader.read(object, tag, result);
    // A negative time is refused here, as the cast to unsigned below would turn it into a huge
    // one.
    if (!value || value->time < 0) {
        log() << "error in get_time_tag " << tag << "\n";
        return false;
    }
    time = MessageTime::from_file_time(uint64_t(value->time));
    // The whole bias in minutes, so that a zone half an hour off the hour
    // shows its true local time. Every message moves by the same amount,
    // so their order stays.
    int64_t shift = int64_t(local_offset_minutes()) * s_units_per_minute;
    // The time is unsigned, so moving it back past zero would wrap to the far future. Five hours
    // west of UTC the shift is -180,000,000,000 units; a time of 100,000,000,000 is then moved
    // back only by its own value, to 0.
    if (shift < 0 && uint64_t(-shift) > time.value())
        shift = -int64_t(time.value());
    time.add(shift);
    return true;
}

}

bool read_flags(host::MapiMessage& object, uint32_t& flags)
{
    PropReader reader;
    return read_flags(reader, object, flags);
}

bool get_text_tag(host::MapiMessage& object, uint32_t tag, std::u16string& text)
{
    PropReader reader;
    return read_text(reader, object, tag, text);
}

bool get_time_tag(host::MapiMessage& object, uint32_t tag, MessageTime& time)
{
    PropReader reader;
    return read_time(reader, object, tag, time);
}

bool read_sms(SmsStore& store, const EntryId& id, Message& message)
{
    std::unique_ptr<host::MapiMessage> object = open_message(store, id);
    if (!object) {
        log() << "No message in read_sms\n";
        return false;
    }
    message.id = id;
    PropReader reader;
    // The first failure stops the chain, so the later fields stay as the caller passed them.
    if (!read_flags(reader, *object, message.flags) || !read_text(reader, *object, host::PR_SUBJECT, message.text)
        || !read_time(reader, *object, host::PR_LAST_MODIFICATION_TIME, message.time))
        return false;

    // For a message sent from here the other side is in the recipient table; for a received one it
    // is in the sender properties.
    if (message.flags & Message::flag_from_me) {
        if (!read_recipients(*object, message))
            return false;
    } else {
        // Both reads run before either result is checked, so a number is still filled in when the
        // name is missing.
        bool name_read = read_text(reader, *object, host::PR_SENDER_NAME, message.address.name);
        bool number_read = read_text(reader, *object, host::PR_SENDER_EMAIL_ADDRESS, message.address.number);
        if (!name_read || !number_read)
            return false;
    }

    std::u16string message_class;
    // The class is optional: if it cannot be read, or is neither of these two, `report` is left
    // alone and the message still counts as read.
    if (read_text(reader, *object, host::PR_MESSAGE_CLASS, message_class)) {
        if (message_class == u"REPORT.IPM.SMStext.DR")
            message.report = 1;
        else if (message_class == u"REPORT.IPM.SMStext.NDR")
            message.report = 2;
    }
    return true;
}

void read_ahead_sms(SmsStore& store, const std::vector<EntryId>& ids)
{
    host::MsgStore* msg_store = store.session().store();
    if (!msg_store)
        return;
    // The spans only borrow the bytes held in `ids`; no identifier is copied here.
    std::vector<std::span<const uint8_t>> entry_ids;
    entry_ids.reserve(ids.size());
    for (const EntryId& id : ids)
        entry_ids.emplace_back(id.data(), id.size());
    msg_store->read_ahead(entry_ids);
}

bool set_sms_read(SmsStore& store, const EntryId& id, int read)
{
    std::unique_ptr<host::MapiMessage> object = open_message(store, id);
    if (!object) {
        log() << "No message in set_sms_read\n";
        return false;
    }
    uint32_t flags = 0;
    if (!read_flags(*object, flags))
        return false;
    // Any non-zero `read` becomes the flag bit itself, so it can be compared directly. If the bit
    // already matches, nothing is written and the call counts as done.
    uint32_t wanted = read ? host::MSGFLAG_READ : 0;
    if ((flags & host::MSGFLAG_READ) == wanted)
        return true;
    // The bit is known to differ at this point, so XOR flips it the right way and leaves the other
    // flags alone: with the read bit 1, flags 8 become 9 and 9 become 8.
    host::HResult result
        = object->set_props({ host::PropValue::long_value(host::PR_MESSAGE_FLAGS, flags ^ host::MSGFLAG_READ) });
    if (result != host::S_OK) {
        log() << "Unable to set read, code:" << result << "\n";
        return false;
    }
    return true;
}

bool delete_sms(StoreFolder& folder, const EntryId& id)
{
    std::vector<host::EntryRef> list { { id.data(), id.size() } };
    if (!folder.is_open() || folder.folder()->delete_messages(list, 0) != host::S_OK) {
        log() << "DeleteMessages failed\n";
        return false;
    }
    return true;
}

bool move_sms(StoreFolder& source, const std::vector<EntryId>& ids, StoreFolder& destination)
{
    // Answers false without a log line, unlike the other failures here.
    if (ids.empty())
        return false;
    if (!source.is_open() || !destination.is_open()) {
        log() << "failed to move_sms, result:" << host::E_INVALIDARG << "\n";
        return false;
    }
    std::vector<host::EntryRef> list;
    list.reserve(ids.size());
    for (const EntryId& id : ids)
        list.push_back({ id.data(), id.size() });
    host::HResult result = source.folder()->copy_messages(list, *destination.folder(), 0, host::MESSAGE_MOVE);
    // MAPI reports a partly completed move as a warning, which is not S_OK. False therefore does
    // not mean that every message is still in the source folder.
    if (result != host::S_OK) {
        log() << "failed to move_sms, result:" << result << "\n";
        return false;
    }
    return true;
}

// Each required step returns on failure before submit_message, so a half-built message is never
// submitted.
bool send_sms(StoreFolder& drafts, const std::vector<std::u16string>& numbers, std::u16string_view text)
{
    std::unique_ptr<host::MapiMessage> message;
    if (!drafts.is_open() || host::failed(drafts.folder()->create_message(0, message))) {
        log() << "CreateMessage failed\n";
        return false;
    }

    // Marks the text as UCS-2 for the radio where the store knows the
    // property; without it the message still goes.
    std::vector<uint32_t> tags;
    host::PropName unicode_name { host::ps_mapi_guid(), host::MNID_STRING, u"SMS:Unicode" };
    if (message->get_ids_from_names({ unicode_name }, host::MAPI_CREATE, tags) == host::S_OK && tags.size() == 1) {
        // MAPI hands back the identifier of a named property without a usable type, so the tag is
        // rebuilt as a boolean. The result of setting it is ignored on purpose, since the property
        // is optional.
        uint32_t tag = host::make_tag(host::prop_id(tags.front()), host::PT_BOOLEAN);
        message->set_props({ host::PropValue::boolean(tag, true) });
    }

    host::RowSet addresses;
    addresses.reserve(numbers.size());
    for (const std::u16string& number : numbers) {
        addresses.push_back({ host::PropValue::long_value(host::PR_RECIPIENT_TYPE, host::MAPI_TO),
            host::PropValue::unicode(host::PR_ADDRTYPE, u"SMS"),
            host::PropValue::unicode(host::PR_EMAIL_ADDRESS, number) });
    }
    host::HResult result = message->modify_recipients(host::MODRECIP_ADD, addresses);
    addresses.clear();
    if (result != host::S_OK) {
        log() << "ModifyRecipients failed\n";
        return false;
    }

    // The SMS text goes into the subject, the property read_sms takes it from. The from-me flag
    // makes read_sms look for recipients instead of a sender.
    result = message->set_props({ host::PropValue::unicode(host::PR_SUBJECT, std::u16string(text)),
        host::PropValue::long_value(host::PR_MSG_STATUS, s_status_for_submit),
        host::PropValue::long_value(host::PR_MESSAGE_FLAGS, s_flags_for_submit) });
    if (result != host::S_OK) {
        log() << "SetProps failed\n";
        return false;
    }

    if (message->submit_message(0) != host::S_OK) {
        log() << "SubmitMessage failed\n";
        return false;
    }
    return true;
}
