// smform.h - the superposition-model window: ion description, ligand table, intrinsic
// parameters and exponents, reference distance, and the crystal-field table they generate.
// The cells are the window's model (supmodel::SmData); every command reads them into the
// model, works on the model with the plain routines of src/supmodel and shows it again.
#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <string>

#include "supmodel/smdatafile.h"

class FlexGrid;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class smform : public QMainWindow {
    Q_OBJECT
public:
    // The one instance, created and loaded on first use.
    static smform* instance();
    static bool exists();

    explicit smform(QWidget* parent = nullptr);
    ~smform() override;

    // --- state other windows read and write ---------------------------------------------
    QString Tag() const { return tag_; }   // "load", "default", "edit", "new", "saved"
    void setTag(const QString& t) { tag_ = t; }
    // Tag of the "&Return" button: "Input" hands the crystal-field table to the input window,
    // anything else ("Fit") makes Return only hide this window.
    QString returnTag() const { return exitTag_; }
    void setReturnTag(const QString& t) { exitTag_ = t; }
    QString latticeTag() const { return latticeTag_; }   // "0" polar, "1" lattice coordinates
    QString cubicTag() const { return cubicTag_; }       // "cubic" while the cubic list is shown
    QString rememberedFile() const { return dataFile_; }
    bool validposition() const { return validposition_; }
    QString distanceunit() const { return distanceunit_; }
    // The window's data as its cells hold them now.
    supmodel::SmData data();
    // The ligands, reference distance and normalisation the sums run over (false with a
    // message text when they cannot be summed).
    bool ligandSet(supmodel::LigandSet& out, std::string& error);
    // Intrinsic parameters and exponents by rank (entries 2, 4, 6) from Grid3's leading numbers.
    void intrinsicParameters(double Bk[7], double tk[7]);

    // --- controls (tests and the windows that read or fill them) -------------------------
    QLineEdit* Text1 = nullptr;
    QPlainTextEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QLineEdit* nligand = nullptr;
    QCheckBox* cfconventions = nullptr;
    QPushButton* Estimatesmp_cmd = nullptr;
    FlexGrid* Grid3 = nullptr;
    QPushButton* fromlatticecmd = nullptr;
    FlexGrid* Grid2 = nullptr;
    QLabel* Label12 = nullptr;
    std::array<QRadioButton*, 2> Option1{};
    QLineEdit* ligandslist = nullptr;
    QPushButton* cubiccf = nullptr;
    QPushButton* complexcf = nullptr;
    FlexGrid* Grid1 = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* refdistance = nullptr;
    QPushButton* addbkq = nullptr;
    QPushButton* deletebkq = nullptr;
    QPushButton* newentry = nullptr;
    QPushButton* save = nullptr;
    QPushButton* exitButton = nullptr;   // "&Return"
    QPushButton* cmdclose = nullptr;
    QPushButton* cmdRun = nullptr;       // "Genera&te"
    QAction* form2complexcf = nullptr;
    QAction* mnurotate = nullptr;
    QAction* mnurotatepositions = nullptr;

public slots:
    // Generate.
    void cmdRun_Click();
    void mnugenerateall_Click();
    void mnugenerateselected_Click();
    // Estimate and Return.
    void Estimatesmp_cmd_Click();
    void mnureturn_Click();
    void exit_Click();          // the "&Return" and "&Close" buttons: Return, then the input window
    // Conventions and the cubic list.
    void cfconventions_Click();
    void cubiccf_Click();
    // Lattice coordinates and the neighbour listing.
    void fromlatticecmd_Click();
    void convertligandcoordinates();
    bool wien2kgetligands();
    void mnugetligandcoordinates_Click();
    // Turns of the ligand frame and of the ligands.
    void mnurotate_Click();
    void mnurotatepositions_Click();
    // Tables.
    void initialgridligandpositions();
    void initialgridBkq();
    void initialgridsmp();
    void form2complexcf_Click();
    void addBkq_click();
    void deletebkq_Click();
    void nligand_LostFocus();
    void nligand_DblClick();
    void refdistance_DblClick();
    // Files and life cycle.
    void newentry_Click();
    bool form2savetext_click();   // false: not saved
    // The input window's ion description into the boxes that are empty, the state word kept.
    void lendDescription(const QString& text1, const QString& text2, const QString& text3);
    void form2loadfile_Click();
    void mnuoptionsdefaultp_Click();
    void form2exit_Click();
    // Loads a data file without its dialog (false: the window is unchanged, the message shown).
    bool loadDataFile(const QString& path, bool fromDialog);
    // Writes the data file without its dialog (false: the message has been shown).
    bool saveDataFile(const QString& path);

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Form_Load();
    void Form_Activate();
    void buildControls();
    void buildMenus();
    // Cells <-> model.
    void takeData();
    void showData();
    void showCaption(const QString& caption) { setWindowTitle(caption); }
    void gridKey(FlexGrid* g, int code);
    void gridText(FlexGrid* g, const QString& text);
    void markEdit();
    void layoutBkqColumns();
    void fail(const std::string& message, const std::string& title = "Superposition Model");
    void rotateLigands(const char* prompt, const char* title, int sign);
    bool enterLatticeMode();
    bool convertLatticeTable();
    void setLatticeButton(int mode);
    QString proposedDataFile() const;   // 0 polar as designed, 1 lattice, 2 polar after a conversion

    supmodel::SmData data_;
    QString tag_;
    QString exitTag_;
    QString latticeTag_ = "0";
    QString cubicTag_;
    QString dataFile_;
    QString distanceunit_;
    bool validposition_ = false;
    bool filling_ = false;   // the window fills its own boxes (no state change)
};

// The input window's "SM Calc" opens this window for results: the start-up asks for it, and so
// does this window's own unit wherever it is part of a program, before anything runs.
void installSuperpositionCommand();
