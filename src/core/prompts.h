// prompts.h - the one-line input prompt that edits a value in place, through
// the program's prompt service (platform/prompt.h).
#pragma once

#include <string>

// Shows an input box titled "Input Dialog Box" with `prompt`, proposing `value`;
// the answer replaces `value` (the empty text on Cancel). When the box cannot
// be shown, `value` stays as it was.
void inputDialog(const std::string& prompt, std::string& value);
