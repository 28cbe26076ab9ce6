// frmoptions.h - the window "Options for Calculations": single runs of one parameter
// file and batch runs of a list, with the outputs, vector counts, shift and option words chosen.
#pragma once

#include <QMainWindow>
#include <QString>
#include <string>
#include <vector>

#include "calc/rundriver.h"
#include "core/arrays.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class RunPublisher;

class frmOptions : public QMainWindow {
    Q_OBJECT
public:
    // The one window, created with its defaults (and not shown) when it is not loaded.
    static frmOptions* instance();
    static bool exists();
    // Unloads the window; its next use loads it afresh with the defaults.
    static void unload();

    explicit frmOptions(QWidget* parent = nullptr);
    ~frmOptions() override;

    // Input box, preview and output names from the parameter file `qrvpar`.
    void genfilenames(const QString& qrvpar);
    // One calculation with the window's settings: 0 real, 1 complex, 2 free ion.
    rundriver::RunStatus optionsrun(Int16 ntype);
    // The calculation for every row of the batch grid.
    rundriver::RunStatus batchjobs(Int16 ntype);
    // Validates the component count and sets nLargestComponents / nKeptComponents.
    void NvectormaxText_Change();
    // The component count box made valid (a whole number 1 to 20; 3 when not a number).
    int componentCount();
    // Kind chosen in "Type of Calculations": 0, 1, 2.
    Int16 chosenKind() const;
    // Selects the tab "Single Calculation" (0) or "Batch Jobs" (1).
    void selectTab(int index);
    // Sets the kind in "Type of Calculations" (its click handler runs).
    void setKind(Int16 kind);

    // Batch list helpers (plain): fields of one line, quote-aware, separated by commas or tabs.
    static std::vector<std::string> batchListFields(const std::string& line);
    // Base folder of the grid's names from the Tag of the list box.
    static std::string baseFolderOf(const std::string& tag);
    // Reads a batch list into the grid; false when the file holds no line.
    bool loadBatchList(const QString& path);
    // Writes the grid as a batch list.
    bool saveBatchList(const QString& path, QString* error = nullptr);
    QString batchTag() const { return batchTag_; }
    void setBatchTag(const QString& tag) { batchTag_ = tag; }

    // Controls (named as in the window's description).
    QTabWidget* tabs = nullptr;
    QLineEdit* cfsetgroundtext = nullptr;
    QCheckBox* Checkactualshell = nullptr;
    QRadioButton* storevectorsoption0 = nullptr;
    QRadioButton* storevectorsoption1 = nullptr;
    QLineEdit* cfstorevectorstext = nullptr;
    QLineEdit* cfstatevectorsmintext = nullptr;
    QLineEdit* NvectormaxText = nullptr;
    QCheckBox* CheckprintHmatrix = nullptr;
    QCheckBox* logcalc = nullptr;
    QRadioButton* cfnatureoption[3] = {nullptr, nullptr, nullptr};
    QLineEdit* cfinputfiletext = nullptr;
    QPushButton* cmdbrowseinput = nullptr;
    QPushButton* Command1 = nullptr;
    QTextEdit* parRichTextBox1 = nullptr;
    QString parRichTextBox1Tag;
    QCheckBox* cfgeneralfilecheck = nullptr;
    QLineEdit* cfgeneralfiletext = nullptr;
    QCheckBox* cfenergiesfilecheck = nullptr;
    QLineEdit* cfenergiesfiletext = nullptr;
    QCheckBox* cfstatevectorsfilecheck = nullptr;
    QLineEdit* cfstatevectorsfiletext = nullptr;
    QLineEdit* batchjobsfiletext = nullptr;
    QPushButton* Commandbjfiledialog = nullptr;
    QTableWidget* bjFlexGrid1 = nullptr;
    QPushButton *cmddefault = nullptr, *cmdOK = nullptr, *cmdCancel = nullptr, *cmdApply = nullptr,
                *cmdrun = nullptr;
    QAction* mnueditIP = nullptr;

public slots:
    void cfgeneralfilecheck_Click();
    void cfenergiesfilecheck_Click();
    void cfstatevectorsfilecheck_Click();
    void storevectorsoption_Click();
    void cfnatureoption_Click();
    void cfstatevectorsmintext_Change();
    void cfstorevectorstext_Change();
    void logcalc_Click();
    void cmdbrowseinput_Click();
    void Command1_Click();
    void cmdApply_Click();
    void cmddefault_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdrun_Click();
    void mnurunrealcf_Click();
    void mnucomplexCF_Click();
    void mnurunfreeion_Click();
    void form2open_Click();
    void form2save_click();
    void form2close_Click();
    void mnueditIP_Click();
    void parRichTextBox1_Change();
    void Commandbjfiledialog_Click();
    void mnubjaddrow_Click();
    void mnubjaddrows_Click();
    void mnubjdeleterow_Click();
    void mnubjdeleterows_Click();
    void mnuhelpmanual_Click();
    void mnuhelpwin_Click();

protected:
    // Shown without a parameter file: it takes the input window's current file.
    void showEvent(QShowEvent* event) override;

private:
    void buildWindow();
    void Form_Load();
    // Validation before a run: false (and the message shown) when a value is not usable.
    bool settingsValid();
    rundriver::RunRequest requestFromControls() const;
    rundriver::RunStatus optionsRunOnce(const RunPublisher& publish, Int16 ntype);
    // The run and the batch once the gate admitted them: their questions, then their runs.
    rundriver::RunStatus optionsCalculation(const RunPublisher& publish, Int16 ntype);
    rundriver::RunStatus batchCalculations(const RunPublisher& publish, Int16 ntype);
    void openOutputs(const rundriver::RunRequest& r);
    void runMenuEntry(Int16 kind);
    bool loadingPreview_ = false;
    QString namedInput_;   // the parameter file the output names were made from
    bool batchFocus_ = false;
    QString batchTag_;
    static frmOptions* instance_;
};
