// wien2kform.h - the WIEN2k window ("Wien2k for RUV"): a WIEN2k input file above, the
// atom-type table with the crystal-field atom type, the generated file below. The converter
// itself is converters::Wien2kSession; this window shows and edits its state.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include "converters/wien2k.h"

class FlexGrid;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTextEdit;

class Wien2kForm : public QMainWindow {
    Q_OBJECT
public:
    static Wien2kForm* instance();
    static bool exists();
    explicit Wien2kForm(QWidget* parent = nullptr);
    ~Wien2kForm() override;

    converters::Wien2kSession session;
    QString loadKind;   // the kind of input the next Load offers ("struct", "in1", ...)

    QTextEdit* inputRTbox = nullptr;
    QTextEdit* OutputRTbox = nullptr;
    FlexGrid* Grid1 = nullptr;
    QLineEdit* CFatomN = nullptr;
    QLabel* msgLabel = nullptr;
    QAction* recoverItems[6] = {};

public slots:
    void form2loadfile_Click();
    bool savertfbox(QTextEdit* box, const QString& fext, const QString& dtitle);
    void form2savetext_click();
    void form2saveinput_Click();
    void newentry_Click();
    void mnugeneratestruct_Click();
    void mnugenerateStep1in1_Click();
    void mnugenerateStep1inc_Click();
    void mnugenerateStep1in2_Click();
    void mnugenerateStep2in1_Click();
    void mnugeneratevorb_Click();
    void mnugenerateStep2klist_Click();
    void Grid1_DblClick();
    void Grid1_KeyPress(int code);

private:
    void buildWindow();
    void buildMenus();
    void initialgrid1();
    void pull();
    void push();
    // The input check of a generator: the loaded file's extensions or the text test, else Load.
    void inputCheck(const QStringList& extensions, const std::string& test, const QString& kind);
    QString lastDialogName_;
    QMenu* fileMenu_ = nullptr;
    QMenu* optionsMenu_ = nullptr;
    static QPointer<Wien2kForm> instance_;
};
