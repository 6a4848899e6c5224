#pragma once
// Removes the ".tmp" files of remote downloads that stopped: a unit that
// vanished in the middle of a download never completes or removes its file,
// and the driver directory must not fill with them. Run by the status tick
// once an hour.

#include <cstdint>
#include <string>

// Removes every ".tmp" file of `dir` (ending in '/') that nothing was
// written to for kStaleDownloadSeconds before `now`, logging each.
void SweepStaleDownloads(const std::string& dir, int64_t now);
