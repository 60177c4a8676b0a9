#pragma once
#include "host/store_result.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Message store properties: a tag is the property identifier in the high 16
// bits and its type in the low 16, as on the phone.
namespace host {

constexpr uint16_t PT_LONG = 0x0003;
constexpr uint16_t PT_ERROR = 0x000A;
constexpr uint16_t PT_BOOLEAN = 0x000B;
constexpr uint16_t PT_UNICODE = 0x001F;
constexpr uint16_t PT_SYSTIME = 0x0040;
constexpr uint16_t PT_BINARY = 0x0102;

constexpr uint16_t prop_type(uint32_t tag)
{
    return uint16_t(tag & 0xFFFF);
}
constexpr uint16_t prop_id(uint32_t tag)
{
    return uint16_t(tag >> 16);
}
constexpr uint32_t make_tag(uint16_t id, uint16_t type)
{
    return (uint32_t(id) << 16) | type;
}

constexpr uint32_t PR_ENTRYID = 0x0FFF0102;
constexpr uint32_t PR_DISPLAY_NAME = 0x3001001F;
constexpr uint32_t PR_IPM_SUBTREE_ENTRYID = 0x35E00102;
constexpr uint32_t PR_IPM_OUTBOX_ENTRYID = 0x35E20102;
constexpr uint32_t PR_IPM_SENTMAIL_ENTRYID = 0x35E40102;
constexpr uint32_t PR_CE_IPM_DRAFTS_ENTRYID = 0x81040102;
constexpr uint32_t PR_CE_IPM_INBOX_ENTRYID = 0x81060102;

constexpr uint32_t PR_MESSAGE_FLAGS = 0x0E070003;
constexpr uint32_t PR_SUBJECT = 0x0037001F;
constexpr uint32_t PR_LAST_MODIFICATION_TIME = 0x30080040;
constexpr uint32_t PR_SENDER_NAME = 0x0C1A001F;
constexpr uint32_t PR_SENDER_EMAIL_ADDRESS = 0x0C1F001F;
constexpr uint32_t PR_MESSAGE_CLASS = 0x001A001F;
constexpr uint32_t PR_MSG_STATUS = 0x0E170003;
constexpr uint32_t PR_EMAIL_ADDRESS = 0x3003001F;
constexpr uint32_t PR_ADDRTYPE = 0x3002001F;
constexpr uint32_t PR_RECIPIENT_TYPE = 0x0C150003;
constexpr uint32_t PR_ROWID = 0x30000003;
constexpr uint32_t PR_CONTENT_COUNT = 0x36020003;
constexpr uint32_t PR_CONTENT_UNREAD = 0x36030003;

constexpr uint32_t MSGFLAG_READ = 0x01;
constexpr uint32_t MSGFLAG_UNSENT = 0x08;
constexpr uint32_t MSGFLAG_FROMME = 0x20;

constexpr uint32_t MAPI_TO = 1;

// Flags of the calls.
constexpr uint32_t MAPI_UNICODE = 0x80000000;
constexpr uint32_t MAPI_MODIFY = 0x00000001;
constexpr uint32_t MESSAGE_MOVE = 0x00000001;
constexpr uint32_t OPEN_IF_EXISTS = 0x00000001;
constexpr uint32_t MAPI_CREATE = 0x00000002;
constexpr uint32_t MODRECIP_ADD = 0x00000002;
constexpr uint32_t FOLDER_GENERIC = 0;
constexpr uint32_t MNID_STRING = 1;

// One property value. Only the member of the tag's type is meaningful; an
// error value (type PT_ERROR) carries its result code in `number`.
struct PropValue {
    uint32_t tag = 0;
    uint32_t number = 0; // PT_LONG, PT_BOOLEAN, PT_ERROR
    int64_t time = 0; // PT_SYSTIME: FILETIME, 100 ns since 1601, UTC
    std::u16string text; // PT_UNICODE
    std::vector<uint8_t> bytes; // PT_BINARY

    bool is_error() const { return prop_type(tag) == PT_ERROR; }

    static PropValue error(uint32_t tag, HResult code);
    static PropValue long_value(uint32_t tag, uint32_t number);
    static PropValue boolean(uint32_t tag, bool value);
    static PropValue unicode(uint32_t tag, std::u16string text);
    static PropValue systime(uint32_t tag, int64_t filetime);
    static PropValue binary(uint32_t tag, std::vector<uint8_t> bytes);
};

using PropRow = std::vector<PropValue>;
using RowSet = std::vector<PropRow>;

// A value of `row` by tag, or nullptr.
const PropValue* find_prop(const PropRow& row, uint32_t tag);

// A named property's set and name (the store keeps string names only).
using PropSetGuid = std::array<uint8_t, 16>;
struct PropName {
    PropSetGuid guid {};
    uint32_t kind = MNID_STRING;
    std::u16string name;
};

// {00020328-0000-0000-C000-000000000046}, the set of the SMS properties.
PropSetGuid ps_mapi_guid();

// Entry identifiers, as the program sees them: opaque byte strings.
using EntryBytes = std::vector<uint8_t>;
struct EntryRef {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

}
