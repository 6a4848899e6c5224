/*
 * Lists the directory's .tmp files with their modification times, removes each one untouched for
 * kStaleDownloadSeconds, and logs every removal that succeeded.
 */
#include "server/device/download_sweep.h"

#include "server/core/file_ops.h"
#include "server/core/log.h"
#include "server/core/safe_text.h"
#include "server/device/tacho_frames.h"

void SweepStaleDownloads(const std::string& dir, int64_t now) {
    for (const FileAge& file : FilesEndingIn(dir, ".tmp")) {
        // A file exactly that old counts as stale; younger ones stay.
        if (now - file.modified < kStaleDownloadSeconds) continue;
        std::string path = dir + file.name;
        if (FileRemove(path)) {
            LogWrite("Removed %s: nothing received for %lld hours\n", SafeText(path).c_str(),
                     static_cast<long long>(kStaleDownloadSeconds / 3600));
        }
    }
}
