/*
 * Implements the console side of the answer relay over the shared consoles array. A session
 * receives answers only while its slot is in use and logged in. Answer frames are printed by id in
 * the session's text or binary mode, and acknowledgements become short lines whose wording depends
 * on the mode.
 */
#include "server/console/console_answers.h"

#include <mutex>

#include "server/console/block_printers.h"
#include "server/console/console_slot.h"
#include "server/device/answer_relay.h"

bool ConsoleAnswers::AcceptsAnswers(int session) const {
    return session >= 0 && session < kMaxConsoles && consoles[session].inUse.load() &&
           consoles[session].loggedIn.load();
}

bool ConsoleAnswers::PrintsAnswer(int id) const {
    return HasAnswerPrinter(id);
}

std::string ConsoleAnswers::AnswerText(int session, const AnswerFrame& answer, int slot,
                                       const std::string& devId) const {
    AnswerTarget target{IsBinary(session), slot, devId};
    return PrintAnswer(answer.id, answer.bytes, target);
}

std::string ConsoleAnswers::AcknowledgementText(int session, bool acknowledged) const {
    bool binary = IsBinary(session);
    if (!acknowledged) return binary ? "reject\r\n" : "Odrzucono\r\n";
    // While firmware blocks are being uploaded, an accepted block yields an empty answer, but a
    // rejection is still reported.
    if (consoles[session].requestKind.load() == kRequestKindFirmwareBlocks) return std::string();
    return binary ? "done\r\n" : "Wykonano\r\n";
}

void ConsoleAnswers::WithSendLock(int session, const std::function<void()>& step) {
    std::lock_guard<std::mutex> lock(consoles[session].sendLock);
    step();
}

void ConsoleAnswers::SendHeld(int session, const std::string& text) {
    SendTextHeld(session, text);
}

ConsoleAnswers& TheConsoleAnswers() {
    // A function-local static is built once, on the first call, and that first call is
    // thread-safe.
    static ConsoleAnswers answers;
    return answers;
}
