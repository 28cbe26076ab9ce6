// qtprompts.cpp - message and input boxes on screen.
#include "platform/qt/qtprompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace platform {

Answer QtPrompts::message(const std::string& text, const std::string& title, Buttons buttons,
                          Icon icon) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromStdString(title));
    box.setText(QString::fromStdString(text));
    switch (icon) {
        case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
        case Icon::Information: box.setIcon(QMessageBox::Information); break;
        case Icon::Exclamation: box.setIcon(QMessageBox::Warning); break;
        case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
        case Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    QMessageBox::StandardButtons b;
    switch (buttons) {
        case Buttons::OK: b = QMessageBox::Ok; break;
        case Buttons::OKCancel: b = QMessageBox::Ok | QMessageBox::Cancel; break;
        case Buttons::YesNo: b = QMessageBox::Yes | QMessageBox::No; break;
        case Buttons::YesNoCancel: b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
        case Buttons::RetryCancel: b = QMessageBox::Retry | QMessageBox::Cancel; break;
        case Buttons::AbortRetryIgnore: b = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
    }
    box.setStandardButtons(b);
    switch (box.exec()) {
        case QMessageBox::Ok: return Answer::OK;
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        case QMessageBox::Retry: return Answer::Retry;
        case QMessageBox::Abort: return Answer::Abort;
        case QMessageBox::Ignore: return Answer::Ignore;
        default: return Answer::Cancel;
    }
}

std::optional<std::string> QtPrompts::input(const std::string& prompt, const std::string& title,
                                            const std::string& proposed) {
    bool ok = false;
    QString s = QInputDialog::getText(QApplication::activeWindow(), QString::fromStdString(title),
                                      QString::fromStdString(prompt), QLineEdit::Normal,
                                      QString::fromStdString(proposed), &ok);
    if (!ok) return std::nullopt;
    return s.toStdString();
}

}  // namespace platform
