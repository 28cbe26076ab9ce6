// molcasform.h - the MOLCAS window ("Molcas for RUV"): the loaded log above, the open-shell
// frame, one output below; Generate runs the stages, Options re-shows the five output slots.
// The converter itself is converters::MolcasSession; this window shows and edits its state.
#pragma once

#include <functional>

#include <QMainWindow>
#include <QPointer>

#include "converters/molcas.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QMenu;
namespace toolwindows {
class ToolWindowCommands;
}

class MolcasForm : public QMainWindow {
    Q_OBJECT
public:
    // The one instance (created on first use; a title-bar close unloads it).
    static MolcasForm* instance();
    static bool exists();
    explicit MolcasForm(QWidget* parent = nullptr);
    ~MolcasForm() override;

    converters::MolcasSession session;

    QTextEdit* inputRTbox = nullptr;
    QTextEdit* OutputRTbox = nullptr;
    QGroupBox* FrameOpenShellAtom = nullptr;
    QLineEdit* OSLabel = nullptr;
    QLineEdit* OSNumber = nullptr;
    QLineEdit* OSroot = nullptr;
    QPlainTextEdit* MOindices = nullptr;
    QLabel* Label6 = nullptr;
    QCheckBox* sOrbitCheck = nullptr;
    QCheckBox* dOrbitCheck = nullptr;
    QCheckBox* forbitCheck = nullptr;
    QLineEdit* OStotalNorbits = nullptr;
    QAction* mnufunctioncfp = nullptr;
    QAction* reshowItems[6] = {};

public slots:
    void form2loadfile_Click();
    void form2new_Click();
    // Saves a box through the save dialog; false when cancelled or failed.
    bool savertfbox(QTextEdit* box, const QString& fext, QString dtitle);
    void form2savetext_click();
    void form2saveinput_Click();
    void form2exit_Click();
    void mnugeneratebasicenergies_Click();
    void mnugenerateEmatrix_Click();
    void mnugenerateRootwf_Click();
    void mnugenerateMO_Click();
    void mnufunctioncombinemolcas_Click();
    void mnufunctioncfp_Click();
    void reshow(int slot);
    void sOrbitCheck_Click();
    void dOrbitCheck_Click();
    void forbitCheck_Click();
    void Label6_Click();
    void MOindices_DblClick();
    void Form_Resize();

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildWindow();
    void buildMenus();
    // The widgets into the session (box texts only when edited) and back.
    void pull();
    void push();
    void run(const std::function<void(converters::MolcasSession&)>& stage);
    void colour(long start, long length, const QColor& c);
    void installCommonCommands();
    QMenu* fileMenu_ = nullptr;
    QMenu* optionsMenu_ = nullptr;
    toolwindows::ToolWindowCommands* commands_ = nullptr;
    bool pushing_ = false;
    static QPointer<MolcasForm> instance_;
};

// The input window's Functions > MOLCAS opens this window: the start-up asks for it, and so
// does this window's own unit wherever it is part of a program, before anything runs.
void installMolcasCommand();
