#include "host/store_props.h"

namespace host {

PropValue PropValue::error(uint32_t tag, HResult code)
{
    PropValue value;
    value.tag = make_tag(prop_id(tag), PT_ERROR);
    value.number = uint32_t(code);
    return value;
}

PropValue PropValue::long_value(uint32_t tag, uint32_t number)
{
    PropValue value;
    value.tag = tag;
    value.number = number;
    return value;
}

PropValue PropValue::boolean(uint32_t tag, bool on)
{
    PropValue value;
    value.tag = tag;
    value.number = on ? 1 : 0;
    return value;
}

PropValue PropValue::unicode(uint32_t tag, std::u16string text)
{
    PropValue value;
    value.tag = tag;
    value.text = std::move(text);
    return value;
}

PropValue PropValue::systime(uint32_t tag, int64_t filetime)
{
    PropValue value;
    value.tag = tag;
    value.time = filetime;
    return value;
}

PropValue PropValue::binary(uint32_t tag, std::vector<uint8_t> bytes)
{
    PropValue value;
    value.tag = tag;
    value.bytes = std::move(bytes);
    return value;
}

const PropValue* find_prop(const PropRow& row, uint32_t tag)
{
    for (const PropValue& value : row) {
        if (value.tag == tag)
            return &value;
    }
    return nullptr;
}

PropSetGuid ps_mapi_guid()
{
    // {00020328-0000-0000-C000-000000000046} in its in-memory byte order.
    return { 0x28, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 };
}

}
