#pragma once
#include <cstdint>
#include <string_view>

// The phone's clocks. Tests and the headless display run on a virtual clock
// that moves only when advanced, so timers and animations are deterministic.
namespace host {

// Milliseconds since an arbitrary start, wrapping at 2^32 like GetTickCount.
uint32_t tick_count();

// Switching on starts the virtual clock at the current real tick count and
// the current real time; switching off returns to the real clocks.
void use_virtual_clock(bool on);
bool virtual_clock();
// Moves the virtual clock (ignored on the real clock).
void advance_clock(uint32_t ms);
// Waits on the real clock; on the virtual clock it advances the clock instead.
void sleep_ms(uint32_t ms);

// Real milliseconds since an arbitrary start, also while the virtual clock
// runs: coarse (a few milliseconds) and read without a system call, for
// limiting how often something is looked at.
uint64_t coarse_real_ms();

// UTC now as a FILETIME: 100 ns units since 1601-01-01.
int64_t utc_filetime_now();
// Converting between Unix milliseconds and FILETIME.
int64_t filetime_from_unix_ms(int64_t unix_ms);
int64_t unix_ms_from_filetime(int64_t filetime);

// True for a time zone the host knows by this id ("Europe/Moscow", "UTC").
bool is_known_time_zone(std::string_view zone);

}
