#pragma once
// The console as the unit sessions see it when they relay a unit's answer to
// the operator who waits for it. The console implements it and the wiring
// installs it at start-up, so this layer needs nothing from the console's:
// the console sessions sit above the units they command.

#include <functional>
#include <string>

#include "server/device/line_frames.h"

class AnswerConsole {
  public:
    virtual ~AnswerConsole() = default;

    // True when `session` (an owner value below kOwnerSender) has a
    // logged-in client that may be given a unit's answer.
    virtual bool AcceptsAnswers(int session) const = 0;
    // True when the console prints answer frame `id` to the waiting client.
    virtual bool PrintsAnswer(int id) const = 0;
    // The whole text `session`'s client gets for `answer` of the unit in
    // `slot` with serial number `devId`, in the session's mode.
    virtual std::string AnswerText(int session, const AnswerFrame& answer, int slot,
                                   const std::string& devId) const = 0;
    // The line `session`'s client gets for a unit's acknowledgement or
    // refusal, in the session's mode; empty when nothing is printed (an
    // acknowledged block of a firmware transfer, whose loop watches the claim
    // itself).
    virtual std::string AcknowledgementText(int session, bool acknowledged) const = 0;
    // Runs `step` holding the session's send lock, the lock under which the
    // session's waiting loop prints its progress and its own ending; `step`
    // writes to the client with SendHeld only.
    virtual void WithSendLock(int session, const std::function<void()>& step) = 0;
    virtual void SendHeld(int session, const std::string& text) = 0;
};

// Installs the console the relay prints to (nullptr: none; answers are then
// only logged and their claims released). Set once before units connect.
void InstallAnswerConsole(AnswerConsole* console);
