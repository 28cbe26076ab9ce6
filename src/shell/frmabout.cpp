// frmabout.cpp - the About box.
#include "shell/frmabout.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

#include "platform/prompt.h"
#include "shell/toolicons.h"

namespace {

// Chosen when the program is built, not when it runs; a system that is neither Windows nor macOS
// gets the last name.
QString platformName() {
#if defined(Q_OS_WIN)
    return "Windows 95/.../XP/7/8/10/11";
#elif defined(Q_OS_MACOS)
    return "macOS";
#else
    return "Linux";
#endif
}

}  // namespace

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About ");
    setModal(true);
    // This call replaces the whole set of flags, so the title bar and close button must be named
    // again to remain.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    auto* picture = new QLabel(this);
    picture->setPixmap(programPicture());
    picture->setAlignment(Qt::AlignTop);
    lblTitle = new QLabel("Tessalin - Spectroscopic Analysis of f-shell Ions", this);
    QFont tf = lblTitle->font();
    // Scaled from the default font, so the title follows the user's setting: 10 points become
    // 13.5.
    tf.setPointSizeF(tf.pointSizeF() * 1.35);
    tf.setBold(true);
    lblTitle->setFont(tf);
    lblVersion = new QLabel(this);
    lblDescription = new QLabel(this);
    lblDescription->setWordWrap(true);
    // A wrapping label can shrink to a narrow, tall column; this width keeps the description in
    // readable lines.
    lblDescription->setMinimumWidth(360);
    cmdOK = new QPushButton("OK", this);
    // Return presses OK even while the focus is on no button.
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    cmdSysInfo = new QPushButton("&System Info...", this);
    connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);

    auto* texts = new QVBoxLayout;
    texts->addWidget(lblTitle);
    texts->addWidget(lblVersion);
    texts->addSpacing(8);
    texts->addWidget(lblDescription);
    // Spare height collects below the description, so the texts stay level with the top of the
    // picture.
    texts->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdSysInfo);
    buttons->addWidget(cmdOK);
    // Passing the dialog installs this as its layout; the nested layouts added below then belong
    // to it.
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addSpacing(10);
    all->addLayout(buttons);
    // The labels must have their texts before the next line, since the size hint is computed from
    // them and then fixed; a text set later would not enlarge the box.
    Form_Load();
    setFixedSize(sizeHint());
}

void frmAbout::Form_Load() {
    // Each arg() fills the lowest numbered placeholder left, so the order of the calls matters: 1,
    // 2, 3 and "Linux" give "Version 1.2.3 for Linux".
    lblVersion->setText(QString("Version %1.%2.%3 for %4")
                            .arg(kVersionMajor)
                            .arg(kVersionMinor)
                            .arg(kVersionRevision)
                            .arg(platformName()));
    lblDescription->setText(
        "This package is developed for the analysis of spectroscopic properties of f-shell ions "
        "doped at arbitrary symmetry sites.  Feedback and comments are most welcome: please "
        "write to the Tessalin developers at tessalin@example.org.");
}

void frmAbout::cmdOK_Click() { accept(); }

// The five values go in through a single arg() call, so a percent sign followed by a digit inside
// one of them is not taken for a placeholder.
void frmAbout::cmdSysInfo_Click() {
    // The system's facts in a message box: no outside viewer is started.
    const QString info = QString("Operating system: %1\nKernel: %2 %3\nProcessor: %4\nQt: %5")
                             .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(),
                                  QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture(),
                                  QString(qVersion()));
    platform::msgBox(info.toStdString(), platform::Buttons::OK, platform::Icon::Information,
                     "System Info");
}
