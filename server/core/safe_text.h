#pragma once
// Text that came from outside the system (a unit's description and serial,
// its parameter blocks, a tachograph link, a web service's answer) on its
// way to a console client or into the log. A control byte there would end a
// console line or a log entry early, so a unit could forge the prompt
// "command", hide the units listed after it, or write entries of its own;
// an ESC would drive the operator's terminal. Such bytes are replaced one
// for one by '?': the text keeps its length, so fixed-width columns stay
// aligned, and printable text is left byte for byte as it was.
//
// Replaced: bytes below 0x20, DEL (0x7F), and both bytes of the UTF-8 form
// of a C1 control (C2 80 to C2 9F), which a UTF-8 terminal takes as CSI,
// OSC and the like. Other bytes from 0x80 up are kept: units send their
// texts in CP1250 or in UTF-8, whose Polish letters use bytes 0x80 to 0x9F
// (CP1250 "s" with acute is 0x9C, UTF-8 the pair C5 9B), and a console in
// 8-bit C1 mode is not something an operator's terminal runs in.
//
// Pure; the stored data (the database rows) keeps what the unit sent.

#include <string>
#include <string_view>

inline constexpr char kControlStandIn = '?';
// A comma inside one field of a comma-separated answer becomes ';': the
// fields cannot shift, blanks (the manager's grouping splits descriptions
// at them) stay where they were, and ';' means nothing in the console's
// argument syntax, which splits on commas only.
inline constexpr char kCommaStandIn = ';';

// `text` with its control bytes replaced.
std::string SafeText(std::string_view text);
// SafeText, and every comma replaced: one field of an "answer " line.
std::string SafeAnswerField(std::string_view text);

// The same, appended to `out`.
void AppendSafeText(std::string& out, std::string_view text);
void AppendSafeAnswerField(std::string& out, std::string_view text);
