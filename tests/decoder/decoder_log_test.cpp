/*
 * DecoderLog prefixes each entry with "+" and a five-digit counter. Tick advances the counter; the
 * first tick, and each tick after kLogTimeEntryTicks more, writes a time entry "hh:mm:ss
 * yyyy-mm-dd" and restarts the counter at zero. The file is created with mode 0640 whatever the
 * umask and is created again after deletion. A path whose folder is missing loses writes without
 * failing.
 */
#include "decoder/decoder_log.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

std::tm Utc(int hour, int min, int sec) {
    // Only the fields the time entry prints are set; tm_year counts from 1900 and tm_mon from
    // zero.
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 9;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    return t;
}

TEST(DecoderLog, EntriesBeforeTheFirstTickCarryZero) {
    TempDir dir;
    DecoderLog log(dir.File("dec.log"));
    log.Write("Uruchomienie programu\n");
    // Entries are written as given: "%d" is not treated as a format.
    log.WriteEntries({"A=%d\n", "B\n"});
    EXPECT_EQ(ReadFile(dir.File("dec.log")),
              "+00000 Uruchomienie programu\n+00000 A=%d\n+00000 B\n");
}

TEST(DecoderLog, FirstTickAndEveryHourAfterItWriteTheTimeAndRestartTheCounter) {
    TempDir dir;
    DecoderLog log(dir.File("dec.log"));
    log.Tick(Utc(7, 5, 9));
    log.Write("first\n");
    log.Tick(Utc(7, 5, 10));
    log.Tick(Utc(7, 5, 11));
    log.Write("third\n");
    // These ticks carry a later time that is never printed: only the tick count triggers a time
    // entry. Traced: two ticks gave counter 2, and the ticks from 4 to kLogTimeEntryTicks add
    // kLogTimeEntryTicks - 3 more, giving 3599.
    for (int tick = 4; tick <= kLogTimeEntryTicks; ++tick) log.Tick(Utc(8, 0, 0));
    log.Write("last before the hour\n");
    EXPECT_EQ(log.counter(), 3599u);
    // This is the first tick past kLogTimeEntryTicks, so it writes the time and restarts at 0.
    log.Tick(Utc(8, 5, 9));
    log.Write("after\n");
    EXPECT_EQ(ReadFile(dir.File("dec.log")),
              "+00000 07:05:09 2026-12-09\n"
              "+00000 first\n"
              "+00002 third\n"
              "+03599 last before the hour\n"
              "+00000 08:05:09 2026-12-09\n"
              "+00000 after\n");
}

TEST(DecoderLog, NewFileIsReadableByOwnerAndGroupOnlyWhateverTheUmask) {
    TempDir dir;
    ScopedUmask umask(0);
    DecoderLog log(dir.File("dec.log"));
    log.Write("Uruchomienie programu\n");
    EXPECT_EQ(FileMode(dir.File("dec.log")), 0640);
    // The file goes away while the log object lives; the next write must create it again.
    std::remove(dir.File("dec.log").c_str());
    {
        // Under a umask that clears every bit, the recreated file still comes out 0640.
        ScopedUmask strict(0777);
        log.Write("after the rotation\n");
    }
    EXPECT_EQ(FileMode(dir.File("dec.log")), 0640);
    EXPECT_EQ(ReadFile(dir.File("dec.log")), "+00000 after the rotation\n");
}

TEST(DecoderLog, DeletedFileIsCreatedAgainAndUnwritablePathIsQuiet) {
    TempDir dir;
    DecoderLog log(dir.File("dec.log"));
    log.Write("one\n");
    std::remove(dir.File("dec.log").c_str());
    log.Write("two\n");
    EXPECT_EQ(ReadFile(dir.File("dec.log")), "+00000 two\n");
    // The folder is never created, and the lost write leaves no file behind.
    DecoderLog nowhere(dir.File("missing/dir/dec.log"));
    nowhere.Write("lost\n");
    EXPECT_FALSE(FileExists(dir.File("missing/dir/dec.log")));
}

}  // namespace
