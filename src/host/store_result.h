#pragma once
#include <cstdint>

// The message store answers with the phone's numeric result codes, so a log
// line that prints a result shows the number the phone would have shown.
namespace host {

using HResult = int32_t;

constexpr HResult S_OK = 0;
// Success with a warning: some values of a property read are error values.
constexpr HResult MAPI_W_ERRORS_RETURNED = 0x00040380;
// Success with a warning: some entries of a list were not acted on.
constexpr HResult MAPI_W_PARTIAL_COMPLETION = 0x00040680;

constexpr HResult MAPI_E_CALL_FAILED = HResult(0x80004005);
constexpr HResult MAPI_E_NO_SUPPORT = HResult(0x80040102);
constexpr HResult MAPI_E_INVALID_ENTRYID = HResult(0x80040107);
constexpr HResult MAPI_E_NOT_FOUND = HResult(0x8004010F);
constexpr HResult MAPI_E_END_OF_SESSION = HResult(0x80040200);
constexpr HResult MAPI_E_LOGON_FAILED = HResult(0x80040111);
constexpr HResult MAPI_E_COLLISION = HResult(0x80040604);
constexpr HResult MAPI_E_NOT_INITIALIZED = HResult(0x80040605);
constexpr HResult MAPI_E_NO_RECIPIENTS = HResult(0x80040607);
constexpr HResult E_INVALIDARG = HResult(0x80070057);

inline bool succeeded(HResult result)
{
    return result >= 0;
}
inline bool failed(HResult result)
{
    return result < 0;
}

}
