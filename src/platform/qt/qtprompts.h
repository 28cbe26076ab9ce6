// qtprompts.h - the prompt service on screen: QMessageBox and QInputDialog.
#pragma once

#include "platform/prompt.h"

namespace platform {

class QtPrompts : public PromptService {
public:
    Answer message(const std::string& text, const std::string& title, Buttons buttons,
                   Icon icon) override;
    std::optional<std::string> input(const std::string& prompt, const std::string& title,
                                     const std::string& proposed) override;
};

}  // namespace platform
