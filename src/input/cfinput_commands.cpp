// cfinput_commands.cpp - the tool windows' common commands as the input parameters window
// carries them: its File, Edit, Options and Help items, the openers, and the menu bar in
// its order (File, Edit, Run, Options, Functions, Help).
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include "input/cfinputform.h"
#include "input/model/parfile.h"
#include "platform/qt/flexgrid.h"
#include "shell/helpviewer.h"
#include "windows/toolcommands.h"

void CFinputForm::installCommonCommands() {
    using namespace toolwindows;
    // The settings are filled completely before install takes them. The callbacks capture this
    // window and read its state when they are called, not now.
    ToolWindowSettings s;
    s.fileMenu = fileMenu_;
    s.optionsMenu = optionsMenu_;
    s.optionsBefore = optionsmaxnolevels;
    s.newItem = s.showFiles = s.printSubmenu = s.printImage = s.printerSetup = s.reset = s.exit = true;
    s.copy = s.copyLabels = s.clear = s.cut = s.paste = s.inputBrackets = true;
    s.fonts = s.colours = true;
    s.helpManual = s.helpWindow = s.about = true;
    s.widening = Widening::None;
    s.helpContext = shell::kHelpInput;
    s.fontAsk = kTextBox | kGrid;
    for (QLineEdit* t : {Text1, Text2, Text3}) s.fontNamed.push_back({t, true});
    for (QLineEdit* t : freeionpar) s.fontNamed.push_back({t, true});
    for (FlexGrid* g : {Grid1, Grid2, GridFIP}) s.fontNamed.push_back({g, false});
    s.fontKinds = kLabel | kButton | kCheckBox | kComboBox;
    s.fontKindsUnderline = false;
    s.colourRule = ColourRule::GridOrWindow;
    s.imagePrint = ImagePrint::Origin1cm;
    s.setupOrientationToPrinter = true;
    s.textPrint = TextPrint::Staged15cm;
    // The printed text comes from the window as it stands, not from the saved file. Building the
    // set also writes defaults into empty cells of the first fifteen minor rows, so printing can
    // change what Grid2 shows.
    s.printText = [this](QWidget*) {
        const std::string par = input::writeParameterText(currentParameterSet());
        return parameterFile() + "\r\n\r\n" + QString::fromStdString(par);
    };
    s.printTextEnabled = [this] { return !Text1->isHidden(); };
    s.bracketGrids = {{GridFIP, 0, 1, 1}, {Grid2, 1, 2, 2}, {Grid1, 1, 1, -1}};
    // The mark is a local object, so it is built before the command runs and destroyed after it
    // has returned.
    s.aroundEdit = [this](const std::function<void()>& command) {
        const ChangeMark mark(this);
        command();
    };
    s.tag = [this] { return Tag(); };
    // False means that the check refused, the file dialog was cancelled or the writing failed.
    s.saveEdits = [this] { return form2savetext_click(); };
    s.newEntry = [this] { newentry_Click(); };
    s.resetCubic = [this] {
        cubiccfTag_.clear();
        cubiccf->setChecked(false);
        cubiccf_Click();
    };
    s.exitSettingsKey = "cfparameters";
    s.currentFile = [this] { return parameterFile(); };

    // Must come before the menu order is built, since the Edit and Help menus are reached through
    // the object it returns.
    ToolWindowCommands* c = install(this, s);

    // Menu bar: File, Edit, Run, Options, Functions, Help.
    QMenuBar* mb = menuBar();
    QList<QAction*> order = {fileMenu_->menuAction(), c->editMenu->menuAction(), runMenu()->menuAction(),
                             optionsMenu_->menuAction(), functionsMenu_->menuAction(), c->helpMenu->menuAction()};
    // All six are taken off before the first is added again, so they end up in the order of the
    // list, however they were created.
    for (QAction* a : order) mb->removeAction(a);
    for (QAction* a : order) mb->addAction(a);
    c->setObjectName("commonCommands");
    // Set after install, because the Edit menu is not there to be named earlier.
    c->settingsMutable().resetEnables = {runMenu(), optionsMenu_, c->editMenu};

    // File's opener: "&Save File" needs an ion name.
    connect(fileMenu_, &QMenu::aboutToShow, this, [this] { form2savetext->setEnabled(!Text1->text().isEmpty()); });
}
