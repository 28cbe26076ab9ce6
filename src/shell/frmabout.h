// frmabout.h - the About box: title, version and description of the program.
#pragma once

#include <QDialog>

#include "core/product.h"

class QLabel;
class QPushButton;

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);
    // Load step: version and description texts.
    void Form_Load();
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDescription = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;

public slots:
    void cmdOK_Click();
    void cmdSysInfo_Click();
};

// Version of the program.
inline constexpr int kVersionMajor = product::kVersionMajor;
inline constexpr int kVersionMinor = product::kVersionMinor;
inline constexpr int kVersionRevision = product::kVersionRevision;
