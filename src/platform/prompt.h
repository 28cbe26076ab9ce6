// prompt.h - the one door through which the program asks the user anything:
// message boxes, Yes/No/Retry/Cancel boxes and input boxes. The window build
// installs a Qt implementation; tests and runs without a window install a
// scripted one that answers from a queue and records what was shown.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// ContinueCancel: the Retry/Cancel box with its first button captioned "Continue" (its answer
// is Retry), for a question whether to go on with work in hand.
enum class Buttons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore, ContinueCancel };
enum class Icon { None, Information, Exclamation, Critical, Question };
enum class Answer { OK, Cancel, Yes, No, Retry, Abort, Ignore };

class PromptService {
public:
    virtual ~PromptService() = default;
    // A message box; returns the button pressed.
    virtual Answer message(const std::string& text, const std::string& title, Buttons buttons,
                           Icon icon) = 0;
    // An input box showing `proposed` as the default answer; nullopt on Cancel.
    virtual std::optional<std::string> input(const std::string& prompt, const std::string& title,
                                             const std::string& proposed) = 0;
};

// The service in use (a scripted one until a window build installs its own).
PromptService& prompts();
// Installs `service` (not owned); nullptr restores the built-in scripted service.
void setPromptService(PromptService* service);
// The service installed now (nullptr: the built-in one), for whoever installs another for a
// while and puts this one back.
PromptService* installedPromptService();

// Short forms used throughout the program.
Answer msgBox(const std::string& text, Buttons buttons = Buttons::OK, Icon icon = Icon::None,
              const std::string& title = "Tessalin");
std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                    const std::string& proposed = "");

// Answers from a script; what was asked is recorded for the test to check.
// With the script empty, a message box answers its first button (OK, Yes,
// Retry or Abort) and an input box accepts its proposed text.
class ScriptedPrompts : public PromptService {
public:
    struct Shown {
        bool isInput = false;
        std::string text;
        std::string title;
        Buttons buttons = Buttons::OK;
        Icon icon = Icon::None;
        std::string proposed;
    };

    void pushAnswer(Answer a) { answers_.push_back(a); }
    void pushInput(std::optional<std::string> text) { inputs_.push_back(std::move(text)); }
    const std::vector<Shown>& shown() const { return shown_; }
    void clear() { answers_.clear(); inputs_.clear(); shown_.clear(); }
    std::size_t pendingAnswers() const { return answers_.size() + inputs_.size(); }

    Answer message(const std::string& text, const std::string& title, Buttons buttons,
                   Icon icon) override;
    std::optional<std::string> input(const std::string& prompt, const std::string& title,
                                     const std::string& proposed) override;

private:
    std::deque<Answer> answers_;
    std::deque<std::optional<std::string>> inputs_;
    std::vector<Shown> shown_;
};

// Installs a fresh ScriptedPrompts for the lifetime of the object (tests).
class ScopedScriptedPrompts {
public:
    ScopedScriptedPrompts() : previous_(installedPromptService()) { setPromptService(&script); }
    ~ScopedScriptedPrompts() { setPromptService(previous_); }
    ScopedScriptedPrompts(const ScopedScriptedPrompts&) = delete;
    ScopedScriptedPrompts& operator=(const ScopedScriptedPrompts&) = delete;
    ScriptedPrompts script;

private:
    PromptService* previous_;
};

}  // namespace platform
