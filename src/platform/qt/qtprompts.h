// qtprompts.h - the prompt service on screen: message boxes and input boxes, each a child of the
// window whose command asks (qtdialogs::commandWindow), wholly on the screen of the window it
// opens over, its text wrapped to a readable width.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "platform/prompt.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QMessageBox;

namespace platform {

// The input box: the prompt wrapped into lines no wider than the screen allows, the answer's
// edit line holding the proposed text, OK and Cancel.
class InputBox : public QDialog {
public:
    InputBox(const QString& prompt, const QString& title, const QString& proposed, QWidget* parent = nullptr);
    QString answer() const;
    QLabel* promptLabel() const { return label_; }
    QLineEdit* edit() const { return edit_; }
    QDialogButtonBox* buttons() const { return buttons_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* label_;
    QLineEdit* edit_;
    QDialogButtonBox* buttons_;
};

// A prompt's text as a label shows it: its line ends (CR LF, or CR alone as the program's texts
// write them) made line breaks.
QString promptText(const std::string& text);

class QtPrompts : public PromptService {
public:
    Answer message(const std::string& text, const std::string& title, Buttons buttons,
                   Icon icon) override;
    std::optional<std::string> input(const std::string& prompt, const std::string& title,
                                     const std::string& proposed) override;

    // The boxes as message() and input() show them, for a caller that shows them itself.
    static std::unique_ptr<QMessageBox> messageBox(const std::string& text, const std::string& title,
                                                   Buttons buttons, Icon icon, QWidget* parent = nullptr);
    static std::unique_ptr<InputBox> inputBox(const std::string& prompt, const std::string& title,
                                              const std::string& proposed, QWidget* parent = nullptr);
};

}  // namespace platform
