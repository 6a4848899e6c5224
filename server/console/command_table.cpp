/*
 * Holds the console's command table as one constant array of rows and looks rows up in it. Small
 * constexpr helpers each build one kind of row, so a row reads as a word, its handler or block and
 * its help text. DispatchConsoleLine walks the rows once. A whole-line row equal to the line
 * returns at once; prefix rows only compete for the longest word, which is settled after the loop.
 * The session then calls the chosen row's handler with the row itself, so the shared read and
 * block write handlers receive the ReadCommand or BlockWriteCommand carried by that row. A
 * help-only row is never chosen by a line, since neither match test in the dispatch loop accepts
 * its kind.
 */
#include "server/console/command_table.h"

#include "server/console/firmware_upload.h"
#include "server/console/info_commands.h"
#include "server/console/record_upload.h"
#include "server/console/select_command.h"
#include "server/console/unit_commands.h"
#include "server/console/unit_masks.h"
#include "server/device/slot_table.h"

namespace {

using enum ParamBlock;

// Goes in the offlineType slot of a BlockWriteCommand. In this table only writepcfg uses it, and
// that row also has its offline flag off.
constexpr int kNone = -1;  // no offline configuration

// Handlers that need nothing from their row.
template <void (*Run)(int session)>
void SessionOnly(const ConsoleCommand&, int session, const std::string&) {
    // Adapts a handler that takes only the session to the ConsoleHandler signature, so list,
    // readlog, clearlog and help sit in the table as plain function pointers. Each template
    // argument makes a distinct function at compile time.
    Run(session);
}

// The same adaptation for handlers that parse the argument text themselves; for a prefix row, that
// text is whatever follows the word and its blank.
template <void (*Run)(int session, const std::string& args)>
void SessionAndArgs(const ConsoleCommand&, int session, const std::string& args) {
    Run(session, args);
}

// The kinds of row.
constexpr ConsoleCommand WholeLine(const char* word, ConsoleHandler handler,
                                   const char* help = nullptr) {
    // Selected only when the line equals the word exactly, so "list " with a trailing blank, or
    // "listx", comes out as an unknown command.
    return {.word = word, .match = CommandMatch::kWholeLine, .handler = handler, .help = help};
}

// A prefix row with its own handler: it gets the argument text and nothing else from the row, and
// read and write stay empty.
constexpr ConsoleCommand Prefix(const char* word, ConsoleHandler handler,
                                const char* help = nullptr) {
    return {.word = word, .match = CommandMatch::kPrefix, .handler = handler, .help = help};
}

// Every read row shares UnitReadCommand and differs only in the ReadCommand it carries, so a new
// unit read is a new row and no new handler.
constexpr ConsoleCommand Read(const char* word, ReadCommand read, const char* help = nullptr) {
    return {.word = word,
            .match = CommandMatch::kPrefix,
            .handler = UnitReadCommand,
            .read = read,
            .help = help};
}

// Every block write row shares UnitBlockWriteCommand and differs only in the BlockWriteCommand the
// handler receives with the row.
constexpr ConsoleCommand Write(const char* word, BlockWriteCommand write,
                               const char* help = nullptr) {
    return {.word = word,
            .match = CommandMatch::kPrefix,
            .handler = UnitBlockWriteCommand,
            .write = write,
            .help = help};
}

// The row has no handler, and its match kind is tested by neither branch of DispatchConsoleLine,
// so it only ever appears in the help screen and in FindConsoleCommand.
constexpr ConsoleCommand HelpOnly(const char* word, const char* help) {
    return {.word = word, .match = CommandMatch::kHelpOnly, .handler = nullptr, .help = help};
}

// Dispatch in the session checks endsSession before it calls a handler, so this row's null handler
// is never called; the session loop ends instead.
constexpr ConsoleCommand Exit(const char* word, const char* help) {
    return {.word = word,
            .match = CommandMatch::kWholeLine,
            .handler = nullptr,
            .endsSession = true,
            .help = help};
}

// Reads: {mask, PICO frame, generation 3 frame, frame, request kind}.
// Block writes: {block, values, frame, binary block, byte 0 = 1, offline
// flag, needs a connected unit when stored, offline type, mask, request
// kind}. The help text is the right-hand column of the help screen.
// "writecal" is only in the help screen: a line starting with it is an
// unknown command, as clients have always seen it.
// clang-format off
constexpr ConsoleCommand kCommands[] = {
    WholeLine("list", SessionOnly<ListCommand>,
        "wyswietla liste zalogowanych urzadzen i uzytkownikow"),
    WholeLine("readlog", SessionOnly<ReadLogCommand>,
        "wyswietla zawartosc logu serwera"),
    WholeLine("clearlog", SessionOnly<ClearLogCommand>,
        "czysci zawartosc logu serwera"),
    Prefix("select", SessionAndArgs<SelectCommand>),
    Read("readcfg", {kMaskAll, 0x43, 0x50, 0x21, 1},
        "wyswietla konfiguracje wybranego urzadzenia vimko/piko-vimko\n"
        "-->  readcfg device"),
    Write("writecfg", {kGeneral, 29, 0x22, false, false, true, false, 0, kMaskGen12, 2},
        "zmienia konfiguracje wybranego urzadzenia vimko\n"
        "-->  writecfg device,myid,apn,login,passwd,simpin,ip,port,\n"
        "     mintime,maxtime,maxdist,maxangle,smsno,smspin,mode,\n"
        "     measure,autosms,network,din0conf,din1conf,din2conf,\n"
        "     din3conf,din4conf,din5conf,din6conf,din7conf,dallas,\n"
        "     mintime2,mode2,gprstime"),
    Write("writecfg3", {kGeneral, 37, 0x51, true, true, true, false, 0, kMaskGen3, 2},
        "zmienia konfiguracje wybranego urzadzenia vimko-3"),
    Write("writepcfg", {kPico, 17, 0x44, false, false, false, true, kNone, kMaskPico, 3},
        "zmienia konfiguracje wybranego urzadzenia pico-vimko\n"
        "-->  writepcfg device,myid,apn,login,passwd,simpin,ip,port,\n"
        "     mintime,maxtime,smsno,smspin,mode,autosms,network,\n"
        "     maxdist,maxangle,gprstime"),
    Read("readfirm", {kMaskAll, 0x45, 0, 0x23, 4},
        "czyta status programownia i wersje firmware\n"
        "-->  readfirm device"),
    Prefix("writedata", SessionAndArgs<WriteDataCommand>,
        "wgrywa firmware do bufora (zarezerwowane dla trybu 'binary')\n"
        "-->  writedata index,data"),
    Prefix("readoffln", SessionAndArgs<ReadOfflineCommand>,
        "czyta status konfiguracji (zarezerwowane dla trybu 'binary')\n"
        "-->  readoffln device"),
    Prefix("writefirm", SessionAndArgs<WriteFirmCommand>,
        "programuje firmware w module vimko\n"
        "-->  writefirm device,file ('file' tylko w trybie 'text')"),
    Prefix("writeterm", SessionAndArgs<WriteTermCommand>,
        "wysyla wiadomosc do terminala\n"
        "-->  writeterm device,addr,message"),
    Prefix("recovery", SessionAndArgs<RecoveryCommand>,
        "wysyla ponownie dane na serwer z urzadzenia vimko\n"
        "-->  recovery device,count"),
    Prefix("distance", SessionAndArgs<DistanceCommand>,
        "ustawia w urzadzeniu stan licznika drogi\n"
        "-->  distance device,value"),
    Read("readcal", {kMaskGen123, 0, 0x52, 0x30, 9},
        "wyswietla kalibracje wybranego urzadzenia vimko\n"
        "-->  readcal device"),
    HelpOnly("writecal",
        "zmienia kalibracje wybranego urzadzenia vimko\n"
        "-->  writecal device,calsrc1,calx11,caly11,calx21,caly21,\n"
        "     calx31,caly31,calx41,caly41,calx51,caly51,calsrc2,\n"
        "     calx12,caly12,calx22,caly22,calx32,caly32,calx42,\n"
        "     caly42,calx52,caly52"),
    Write("writecal3", {kCalibration, 19, 0x53, true, true, true, false, 1, kMaskGen3, 10},
        "zmienia kalibracje wybranego urzadzenia vimko-3"),
    Read("readfms", {kMaskGen123, 0, 0x54, 0x32, 11},
        "wyswietla konfiguracje fms wybranego urzadzenia vimko\n"
        "-->  readfms device"),
    Write("writefms", {kFms, 41, 0x33, false, false, true, false, 2, kMaskGen12, 12},
        "zmienia konfiguracje fms wybranego urzadzenia vimko\n"
        "-->  writefms device,fmsid,fmspgn00,fmsspn00,fmspgn01,\n"
        "     fmsspn01,fmspgn02,fmsspn02,fmspgn03,fmsspn03,fmspgn04,\n"
        "     fmsspn05,fmspgn06,fmsspn06,fmspgn07,fmsspn07,fmspgn08,\n"
        "     fmsspn08,fmspgn09,fmsspn09,fmspgn10,fmsspn10,fmspgn11,\n"
        "     fmsspn11,fmspgn12,fmsspn12,fmspgn13,fmsspn13,fmspgn14,\n"
        "     fmsspn14,fmspgn15,fmsspn15,fmspgn16,fmsspn16,fmspgn17,\n"
        "     fmsspn17,fmspgn18,fmsspn18,fmspgn19,fmsspn19"),
    Write("writefms3", {kFms, 65, 0x55, true, false, true, false, 2, kMaskGen3, 12},
        "zmienia konfiguracje fms wybranego urzadzenia vimko-3"),
    Read("readcan", {kMaskGen23, 0, 0x56, 0x34, 13},
        "wyswietla konfiguracje CAN wybranego urzadzenia vimko\n"
        "-->  readcan device"),
    Read("readcan2", {kMaskGen3, 0, 0, 0x60, 23}),
    Write("writecan", {kCan, 95, 0x35, false, false, true, false, 3, kMaskGen2, 14},
        "zmienia konfiguracje CAN wybranego urzadzenia vimko\n"
        "-->  writecan device,canid,cant,cana,canb,canc,\n"
        "     can0a,can0b,can0c,can0d,can0e,can0f,can0g,can0h,can0i,\n"
        "     can1a,can1b,can1c,can1d,can1e,can1f,can1g,can1h,can1i,\n"
        "     can2a,can2b,can2c,can2d,can2e,can2f,can2g,can2h,can2i,\n"
        "     can3a,can3b,can3c,can3d,can3e,can3f,can3g,can3h,can3i,\n"
        "     can4a,can4b,can4c,can4d,can4e,can4f,can4g,can4h,can4i,\n"
        "     can5a,can5b,can5c,can5d,can5e,can5f,can5g,can5h,can5i,\n"
        "     can6a,can6b,can6c,can6d,can6e,can6f,can6g,can6h,can6i,\n"
        "     can7a,can7b,can7c,can7d,can7e,can7f,can7g,can7h,can7i,\n"
        "     can8a,can8b,can8c,can8d,can8e,can8f,can8g,can8h,can8i,\n"
        "     can9a,can9b,can9c,can9d,can9e,can9f,can9g,can9h,can9i"),
    Write("writecan3", {kCan, 149, 0x57, true, false, true, false, 3, kMaskGen3, 14},
        "zmienia konfiguracje CAN wybranego urzadzenia vimko-3"),
    Write("writecan2", {kCan2, 145, 0x61, true, false, true, false, 8, kMaskGen3, 24}),
    Read("readstat", {kMaskGen23, 0, 0x58, 0x36, 15},
        "wyswietla konfiguracje statusow urzadzenia vimko\n"
        "-->  readstat device"),
    Write("writestat", {kStatus, 10, 0x37, false, false, true, false, 4, kMaskGen2, 16},
        "zmienia konfiguracje statusow urzadzenia vimko\n"
        "-->  writestat device,status0,status1,status2,status3,\n"
        "     status4,status5,status6,status7,status8,status9"),
    Write("writestat3", {kStatus, 16, 0x59, true, true, true, false, 4, kMaskGen3, 16},
        "zmienia konfiguracje statusow urzadzenia vimko-3"),
    Read("readtfrm", {kMaskGen23, 0, 0, 0x39, 4},
        "czyta status programownia i wersje firmware terminala KX05\n"
        "-->  readtfrm device"),
    Prefix("writetfrm", SessionAndArgs<WriteTerminalFirmCommand>,
        "programuje firmware w terminalu KX05\n"
        "-->  writetfrm device,file ('file' tylko w trybie 'text')"),
    Read("readcane", {kMaskGen23, 0, 0x5A, 0x3B, 17},
        "wyswietla konfiguracje zdarzen CAN wybranego urzadzenia\n"
        "-->  readcane device"),
    Write("writecane", {kCanEvent, 15, 0x3C, false, false, true, true, 5, kMaskGen2, 18},
        "zmienia konfiguracje wybranego urzadzenia vimko\n"
        "-->  writecane device,offset0,loval0,hival0,offset1,loval1,\n"
        "     hival1,offset2,loval2,hival2,offset3,loval3,hival3,\n"
        "     offset4,loval4,hival4"),
    Write("writecane3", {kCanEvent, 30, 0x5B, true, false, true, false, 5, kMaskGen3, 18},
        "zmienia konfiguracje wybranego urzadzenia vimko-3"),
    Read("readbtn", {kMaskGen3, 0, 0, 0x5C, 19},
        "czyta konfiguracje DALAS wybranego urzadzenia vimko-3"),
    Write("writebtn", {kDallas, 60, 0x5D, true, false, true, false, 6, kMaskGen3, 20},
        "zmienia konfiguracje DALLAS wybranego urzadzenia vimko-3"),
    Read("readmask", {kMaskGen12, 0, 0, 0x3D, 19},
        "czyta konfiguracje DALAS wybranego urzadzenia vimko-2"),
    Write("writemask", {kMask, 16, 0x3E, false, false, true, true, 6, kMaskGen12, 20},
        "zmienia konfiguracje DALLAS wybranego urzadzenia vimko-2"),
    Read("readntwk", {kMaskGen23, 0, 0x5E, 0x4A, 21},
        "wyswietla konfiguracje listy operatorow urzadzenia vimko\n"
        "-->  readntwk device"),
    Write("writentwk", {kNetwork, 25, 0x4B, false, false, true, true, 7, kMaskGen2, 22},
        "zmienia konfiguracje listy operatorow urzadzenia vimko\n"
        "-->  writentwk device,network01,network02,network03,\n"
        "     ,network04,network05,network06,network07,network08,\n"
        "     ,network09,network10,network11,network12,network13,\n"
        "     ,network14,network15,network16,network17,network18,\n"
        "     ,network19,network20,network21,network22,network23,\n"
        "     ,network24,network25"),
    Write("writentwk3", {kNetwork, 60, 0x5F, true, false, true, false, 7, kMaskGen3, 22},
        "zmienia konfiguracje listy operatorow urzadzenia vimko-3"),
    Prefix("korvalen", SessionAndArgs<KorvalenCommand>,
        "ustawia w urzadzeniu zadanie odczytu danych\n"
        "-->  korvalen device,code"),
    Read("readdfrm", {kMaskGen3, 0, 0, 0x85, 25},
        "czyta status programownia i wersje firmware przystawki KORV\n"
        "-->  readdfrm device"),
    Prefix("writedfrm", SessionAndArgs<WriteAdapterFirmCommand>,
        "programuje firmware w przystawce KORV\n"
        "-->  writedfrm device,file ('file' tylko w trybie 'text')"),
    Prefix("wrfirmex", SessionAndArgs<WriteFirmExCommand>,
        "programuje firmware w module vimko\n"
        "-->  wrfirmex device"),
    WholeLine("help", SessionOnly<HelpCommand>),
    Exit("exit",
        "zakonczenie sesji telnet"),
};
// clang-format on

}  // namespace

// The span views the static constexpr array, so the rows and any pointers taken to them stay valid
// for the whole run.
std::span<const ConsoleCommand> ConsoleCommands() {
    return kCommands;
}

// A linear scan by exact word that ignores the match kind, so "writecal" is found here although no
// line ever selects it. If two rows shared a word, the first would be returned.
const ConsoleCommand* FindConsoleCommand(std::string_view word) {
    for (const ConsoleCommand& row : kCommands) {
        if (word == row.word) return &row;
    }
    return nullptr;
}

// Pure and without shared state, so any session thread may call it at once. The returned command
// points into kCommands, and args is a copy.
ConsoleDispatch DispatchConsoleLine(const std::string& line) {
    ConsoleDispatch out;
    const ConsoleCommand* longest = nullptr;
    for (const ConsoleCommand& row : kCommands) {
        std::string_view word = row.word;
        // A whole-line match ends the scan at once, even when a prefix row was already noted,
        // which is how whole-line words win over prefixes regardless of their place in the table.
        if (row.match == CommandMatch::kWholeLine && line == word) {
            out.kind = ConsoleDispatch::kExact;
            out.command = &row;
            return out;
        }
        // Only a strictly longer word replaces the one held, so of two equally long matching words
        // the earlier row stays. Help-only rows never get here.
        if (row.match == CommandMatch::kPrefix && line.starts_with(word) &&
            (longest == nullptr || word.size() > std::string_view(longest->word).size())) {
            longest = &row;
        }
    }
    if (longest != nullptr) {
        size_t length = std::string_view(longest->word).size();
        out.command = longest;
        // The size test comes first, which keeps line[length] in range. "readcfg " (size 8, word
        // length 7) fails 8 > 8 and is kMissingArgs. "writecfg3 A,1" picks writecfg3 over writecfg
        // (9 characters against 8), finds a blank at index 9 and passes size 13 > 10.
        if (line.size() > length + 1 && line[length] == ' ') {
            out.kind = ConsoleDispatch::kPrefix;
            // Only the one blank is skipped; further leading blanks stay in the argument text, so
            // "writecfg3 A,1" gives "A,1".
            out.args = line.substr(length + 1);
        } else {
            out.kind = ConsoleDispatch::kMissingArgs;
        }
        return out;
    }
    // No row matched. An empty line only brings the next prompt. Anything else becomes kUnknown,
    // including a line beginning with "writecal".
    out.kind = line.empty() ? ConsoleDispatch::kEmpty : ConsoleDispatch::kUnknown;
    return out;
}
