#pragma once
// The console sessions as the unit sessions print answers to them: the
// console's side of the answer relay, installed by the wiring at start-up.

#include "server/device/answer_console.h"

class ConsoleAnswers : public AnswerConsole {
  public:
    bool AcceptsAnswers(int session) const override;
    bool PrintsAnswer(int id) const override;
    std::string AnswerText(int session, const AnswerFrame& answer, int slot,
                           const std::string& devId) const override;
    std::string AcknowledgementText(int session, bool acknowledged) const override;
    void WithSendLock(int session, const std::function<void()>& step) override;
    void SendHeld(int session, const std::string& text) override;
};

// The one instance the wiring installs.
ConsoleAnswers& TheConsoleAnswers();
