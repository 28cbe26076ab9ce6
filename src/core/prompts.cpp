// prompts.cpp - the input prompt through the prompt service.
#include "core/prompts.h"

#include "platform/prompt.h"

void inputDialog(const std::string& prompt, std::string& value) {
    try {
        auto answer = platform::inputBox(prompt, "Input Dialog Box", value);
        value = answer ? *answer : std::string();
    } catch (...) {
        // The box could not be shown: the value stays as it was.
    }
}
