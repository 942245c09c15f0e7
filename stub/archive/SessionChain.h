// Finding the sessions of a packaged file: the trailer at the end, the backwards scan, and the chain of sessions.
#pragma once

#include "archive/ArchiveFormat.h"

#include <cstdint>
#include <functional>
#include <optional>

class IReadStream;

// Windows that end at or below this offset are never tested by the backwards scan.
constexpr uint64_t TrailerScanFloor = 2048;

struct LocatedTrailer {
    uint64_t Offset = 0; // file offset of the trailer's first byte
    SessionTrailer Trailer;
};

// Where the archive area ends. For a PE image whose security directory names a certificate table inside the file,
// that is where the table begins, less the zero bytes of alignment padding before it; otherwise the file's size.
// Anything behind a signature is thus never taken for a session.
uint64_t ArchiveAreaEnd(IReadStream& file);

// The valid trailer in the 220 bytes ending at windowEnd or, when scan is true, the first valid one found by moving
// the window back one byte at a time while it ends above TrailerScanFloor. Raises "Stream read error" when
// windowEnd is below 220.
std::optional<LocatedTrailer> FindTrailer(IReadStream& file, uint64_t windowEnd, bool scan);

// Visits the sessions from the last appended towards the first until visit returns false. Stops quietly where the
// chain breaks: no valid trailer, or a DataOffset below 220 or above its own trailer.
void ForEachSession(IReadStream& file, bool scan, const std::function<bool(const LocatedTrailer&)>& visit);
