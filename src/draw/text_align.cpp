/*
 * Turns alignment names into enum values and those into the host's text flags; both parsers fall
 * through to centring when no name matches.
 */
#include "draw/text_align.h"

#include "host/display_device_context.h"

HAlign parse_halign(std::u16string_view name)
{
    if (name == u"LEFT")
        return HAlign::Left;
    if (name == u"RIGHT")
        return HAlign::Right;
    if (name == u"JUSTIFY")
        return HAlign::Justify;
    return HAlign::Center;
}

VAlign parse_valign(std::u16string_view name)
{
    if (name == u"TOP")
        return VAlign::Top;
    if (name == u"BOTTOM")
        return VAlign::Bottom;
    return VAlign::VCenter;
}

uint32_t halign_flags(HAlign align)
{
    switch (align) {
    case HAlign::Center:
        return host::DT_CENTER;
    case HAlign::Right:
        return host::DT_RIGHT;
    // Justify shares the left flag: both leave the switch for the return below, as would a value
    // outside the enum.
    case HAlign::Left:
    case HAlign::Justify:
        break;
    }
    return host::DT_LEFT;
}

uint32_t valign_flags(VAlign align)
{
    switch (align) {
    case VAlign::VCenter:
        return host::DT_VCENTER;
    case VAlign::Bottom:
        return host::DT_BOTTOM;
    case VAlign::Top:
        break;
    }
    return host::DT_TOP;
}
