// prompt.cpp - the prompt service switch and the scripted implementation.
#include "platform/prompt.h"

namespace platform {

namespace {
// The static inside the function is built on first use, so code that runs before main can already
// ask for a prompt.
ScriptedPrompts& builtin() {
    static ScriptedPrompts s;
    return s;
}
// Not owned: whoever installs a service must install another, or nullptr, before that one is
// destroyed.
PromptService* current = nullptr;

// There is no default label, so a compiler can warn when a new Buttons value has no case here; the
// last return serves a value outside the enumeration.
Answer firstButton(Buttons b) {
    switch (b) {
        case Buttons::OK:
        case Buttons::OKCancel: return Answer::OK;
        case Buttons::YesNo:
        case Buttons::YesNoCancel: return Answer::Yes;
        case Buttons::RetryCancel:
        case Buttons::ContinueCancel: return Answer::Retry;
        case Buttons::AbortRetryIgnore: return Answer::Abort;
    }
    return Answer::OK;
}
}  // namespace

PromptService& prompts() { return current ? *current : builtin(); }
void setPromptService(PromptService* service) { current = service; }
PromptService* installedPromptService() { return current; }

Answer msgBox(const std::string& text, Buttons buttons, Icon icon, const std::string& title) {
    return prompts().message(text, title, buttons, icon);
}

std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                    const std::string& proposed) {
    return prompts().input(prompt, title, proposed);
}

Answer ScriptedPrompts::message(const std::string& text, const std::string& title, Buttons buttons,
                                Icon icon) {
    // Recorded before the queue is looked at, so a question the script did not foresee shows up in
    // shown() too.
    shown_.push_back({false, text, title, buttons, icon, {}});
    if (answers_.empty()) return firstButton(buttons);
    Answer a = answers_.front();
    answers_.pop_front();
    return a;
}

std::optional<std::string> ScriptedPrompts::input(const std::string& prompt, const std::string& title,
                                                  const std::string& proposed) {
    shown_.push_back({true, prompt, title, Buttons::OKCancel, Icon::None, proposed});
    // An empty queue accepts the proposal; a queued nullopt is different and plays the user
    // pressing Cancel.
    if (inputs_.empty()) return proposed;
    auto a = inputs_.front();
    inputs_.pop_front();
    return a;
}

}  // namespace platform
