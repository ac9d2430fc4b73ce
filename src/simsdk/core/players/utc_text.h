// Stream times as people read them. Written out by hand rather than with
// gmtime, which shares one buffer between threads on some platforms and has
// a different thread-safe name on each.
#ifndef QZSIM_CORE_PLAYERS_UTC_TEXT_H
#define QZSIM_CORE_PLAYERS_UTC_TEXT_H

#include <cstdint>
#include <string>

namespace orvane::sim {

// "YYYY-MM-DD hh:mm:ss.mmm UTC" for milliseconds since 1970-01-01 00:00 UTC
// (negative: before it) in the proleptic Gregorian calendar.
std::string utc_text(int64_t ms_since_epoch);

} // namespace orvane::sim

#endif
