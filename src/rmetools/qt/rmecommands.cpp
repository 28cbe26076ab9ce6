// rmecommands.cpp - the click handlers of the reduced-matrix-element tools and their menus.
#include "rmetools/qt/rmecommands.h"

#include <QAction>
#include <QMenu>
#include <QTextCursor>
#include <QTextEdit>
#include <functional>
#include <string>

#include "core/boxnumbers.h"
#include "core/clocktext.h"
#include "core/logbook.h"
#include "session/rungate.h"
#include "session/session.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/vbtext.h"
#include "rmetools/tools/rmebuilders.h"
#include "rmetools/tools/rmecompare.h"
#include "rmetools/tools/rmeconverters.h"
#include "rmetools/tools/rmetoolio.h"
#include "shell/display.h"
#include "windows/windowaccess.h"

namespace rmecommands {

namespace {

// Turns menu clicks into calls of the rmetools routines. installRmeMenus builds the submenus and
// ties each item to a handler without arguments; a click goes through admitted to the handler,
// which asks for a count, a configuration, an operator name or files, and passes them on. A
// cancelled file, name or configuration dialog ends the handler, while a cancelled count goes on
// to the tool as 0. Handlers built on logKind ask nothing themselves and bring the Log Book to the
// front first.
const char* kTitle = "Tessalin";

// Count kind: the entry's leading number, rounded half to even; 0 for Cancel or beyond range.
Int16 askCount(const std::string& prompt) {
    auto a = platform::inputBox(prompt, kTitle, "");
    return a ? rmetools::countEntry(*a) : Int16(0);
}

// Configuration kind: the first character is the letter, the rest the count.
bool askConfiguration(const std::string& title, std::string& letter, Int16& N) {
    auto a = platform::inputBox("Give open-shell electron configuration, e.g. f3, f12, or d6...", title, "");
    // Only Cancel or an empty entry counts as no answer. A letter followed by something that is no
    // number still returns true, with N = 0, and the tool gets both.
    if (!a || a->empty()) return false;
    // Example: "f12" gives letter "f" and N = 12.
    letter = a->substr(0, 1);
    const std::string rest = a->substr(1);
    N = core::boxNumber(rest) ? rmetools::countEntry(rest) : Int16(0);
    return true;
}

// Log kind: the Log Book in front, the tool, then the completion time after a normal end.
void logKind(const std::function<bool()>& tool) {
    Display* d = Display::instance();
    // Moving the cursor to the end scrolls the log to its newest text before the window appears.
    if (QTextEdit* t = d->rtfText()) t->moveCursor(QTextCursor::End);
    d->show();
    d->raise();
    // The tool runs to its end inside this call. When it returns false, no completion line is
    // printed, so that line in the log marks a normal end.
    if (tool()) linePRINT("Work completed at " + core::timeText());
}

QWidget* mainWidget() { return windowaccess::mainWidget(); }

}  // namespace

// The input box is answered before the tool starts, since its result is the tool's argument. The
// count is passed on without a range test, as in the other handlers that only ask for a count.
void mnubuildrmzi_Click() {
    rmetools::buildZiRME(askCount("Give no. of f-shell electron to build the zi (i=5..14) (Hsoo and Hci) operator reduced matrix elements"));
}
void mnurunzic_Click() {
    rmetools::buildZicRME(askCount("Give no. of f-shell electron to build the zi and zc (Hsoo and Hci) operator reduced matrix elements"));
}
void mnurunhss_Click() {
    rmetools::buildZissRME(askCount("Give no. of f-shell electron to build the zi (Hss) operator reduced matrix elements"));
}
void mnurunthreemetic_Click() {
    rmetools::buildTicRME(askCount("Give no. of f-shell electron to build the three-particle operator tic matrix elements"));
}
void mnurunthreeme_Click() {
    rmetools::buildTiRME(askCount("Give no. of f-shell electron to build the three-particle operator ti (ordinary) matrix elements"));
}

void mnubuildrmeoccf_Click() {
    auto a = platform::inputBox("Give name of orthogonal CCF operator g(K)i to calculate the reduced matrix elements", kTitle, "");
    // Trimming makes an entry of blanks equal to Cancel: both leave an empty name and end the
    // handler without a message.
    const std::string name = a ? vb::Trim(*a) : std::string();
    if (name.empty()) return;
    const auto pa = name.find('('), pb = name.find(')');
    // A and B are positions counted from 1, with 0 for a bracket that is not there. For "g(10)2"
    // the brackets stand at indices 1 and 4, so A = 2 and B = 5.
    const long A = pa == std::string::npos ? 0 : static_cast<long>(pa) + 1;
    const long B = pb == std::string::npos ? 0 : static_cast<long>(pb) + 1;
    // B - A < 1 catches a missing ")" (B = 0) as well as a ")" placed before the "(". "g()"
    // passes, with B - A = 1 and nothing between the brackets.
    if (A < 1 || B - A < 1) {
        platform::msgBox("Error in orthogonal CCF operator g(K)i ", platform::Buttons::OK, platform::Icon::None,
                         "Error in the operator name!");
        return;
    }
    // A, counted from 1, is also the index from 0 of the first character after "(". For "g(10)2"
    // this is substr(2, 2) = "10".
    const std::string inside = name.substr(static_cast<std::size_t>(A), static_cast<std::size_t>(B - A - 1));
    // Text that is no number gives K = 0, which passes the range test below; the form of the name
    // is then left to validOCCFName.
    const Int16 K = core::boxNumber(inside) ? rmetools::countEntry(inside) : Int16(0);
    if (K < 0 || K > 12) {
        platform::msgBox("Error in orthogonal CCF operator g(K)i ", platform::Buttons::OK, platform::Icon::None,
                         "Error in the ranke of the operator " + name);
        return;
    }
    std::string why;
    // validOCCFName judges the whole name, not just the rank, and puts its reason into why for the
    // message. It has to come before the loop, which starts building with N = 3.
    if (!rmetools::validOCCFName(name, why)) {
        platform::msgBox("Error in orthogonal CCF operator g(K)i : " + why, platform::Buttons::OK, platform::Icon::None,
                         "Error in the operator name!");
        return;
    }
    // Each table from the one the run before wrote; the chain stops at the first that fails.
    for (Int16 N = 3; N <= 13; ++N)
        if (!rmetools::buildOCCFRME(N, name, K)) return;
}

// The argument is the mode number listed at BuilderMode: 1 U(k), 2 V(1k), 3 f(k), 4 U(K)LCCF. The
// tool's bool result goes back through the lambda so that logKind can tell a normal end.
void mnuLCCFrme_Click() { logKind([] { return rmetools::buildUkRME(4); }); }
void mnurundoubleto_Click() { logKind([] { return rmetools::buildUkRME(2); }); }
void mnurununitop_Click() { logKind([] { return rmetools::buildUkRME(1); }); }
void mnurunelectop_Click() { logKind([] { return rmetools::buildUkRME(3); }); }
// By the menu captions, 4 makes the coefficients of fractional parentage and 5 the RUV of
// alternative phase.
void mnumakecfp_Click() { logKind([] { return rmetools::makeRUV(4); }); }
void mnumakecfpap_Click() { logKind([] { return rmetools::makeRUV(5); }); }
// Mode 5 lies outside BuilderMode; its item stands in the convert submenu, unlike those of modes 1
// to 4.
void convertracahoptr2_Click() { logKind([] { return rmetools::buildUkRME(5); }); }

void mnuconvertsooci_Click() {
    rmetools::convertZicToMkPk(askCount("Give no. of f-shell electron to convert reduced matrix elements: from zi and zc (Hsoo and Hci) "
                                        "operators to mk/T11 and pk/t11 operators"));
}
void mnuconvertss_Click() {
    rmetools::convertZissToMk(
        askCount("Give no. of f-shell electron to convert reduced matrix elements: from zi (Hss) operators to mk/T22 operators"));
}
void mnucheckortho_Click() {
    rmetools::checkOrthoZiMkPk(askCount("Give no. of f-shell electron to check orthogonality relation for zi and calculate matrix "
                                        "elements for mssk, msook and pk"));
}

void mnuconvertnewcrossrme_Click() {
    // The filter is written as caption|pattern pairs and goes through qtFilter, because Qt's file
    // dialogs expect a different form.
    const QString in = qtdialogs::dialogs().openFile(
        mainWidget(), "Open file for the new Ridevozeza RME",
        qtdialogs::qtFilter("All Files (*.*)|*.*|Energies (*.log)|*.log|Rich Text Format (*.rtf)|*.rtf|Plain Text (*.txt)|*.txt"), "");
    // An empty path means the dialog was cancelled; returning here keeps the second dialog from
    // opening.
    if (in.isEmpty()) return;
    const QString out = qtdialogs::dialogs().saveFile(
        mainWidget(), "Open file for the new Ridevozeza RME after conversion",
        qtdialogs::qtFilter("All Files (*.*)|*.*|Energies (*.eng)|*.eng|Rich Text Format (*.rtf)|*.rtf|Plain Text (*.txt)|*.txt"), "");
    if (out.isEmpty()) return;
    // toStdString gives the paths in UTF-8. Both are known by now, so nothing is converted unless
    // both dialogs were answered.
    rmetools::convertLineEnds(in.toStdString(), out.toStdString());
}

void mnucomparefkRME_Click() {
    std::string letter;
    Int16 N = 0;
    // askConfiguration fills letter and N by reference; when it returns false they are not used.
    if (askConfiguration(kTitle, letter, N)) rmetools::checkFkComplement(letter, N);
}
void mnucomparetwoEScross_Click() {
    // This comparison needs the session's run besides the count, hence calcRun(). C++ does not fix
    // which of the two arguments is evaluated first, so neither may rely on the other.
    rmetools::compareFkRef(calcRun(), askCount("Give no. of f-shell electron to compare reduced matrix elements with those of Ridevozeza for "
                                    "2-particle electrostatic interactions"));
}
void mnucompareticross_Click() {
    rmetools::compareTiRef(askCount("Give no. of f-shell electron to compare reduced matrix elements with those of Ridevozeza for "
                                    "3-particle ti operators"));
}
void mnucompareUkSO_Click() {
    rmetools::compareUkV11Ref(calcRun(), askCount("Give no. of f-shell electron to compare reduced matrix elements with those of Ridevozeza for "
                                       "U(K) and SO interactions"));
}
void mnucompareticRME_Click() {
    std::string letter;
    Int16 N = 0;
    if (askConfiguration("Compare RME for three-particle operators tic", letter, N)) rmetools::checkTicComplement(letter, N);
}
void mnucomparemkpk_Click() {
    rmetools::compareMkPkRef(
        askCount("Give no. of f-shell electron to compare reduced matrix elements with those of Ridevozeza for SOO and CI"));
}

void mnucompareFIenergiescross_Click() {
    // The program's own energies are asked for first and the reference file second, matching the
    // argument order of compareEnergiesRef. The offered file types differ too: .eng here, .log for
    // the reference.
    const QString own = qtdialogs::dialogs().openFile(
        mainWidget(), "Open file for energies calculated from this program",
        qtdialogs::qtFilter("All Files (*.*)|*.*|Energies (*.eng)|*.eng|Rich Text Format (*.rtf)|*.rtf|Plain Text (*.txt)|*.txt"), "");
    if (own.isEmpty()) return;
    const QString ref = qtdialogs::dialogs().openFile(
        mainWidget(), "Open file for energies calculated from Ridevozeza program",
        qtdialogs::qtFilter("All Files (*.*)|*.*|Energies (*.log)|*.log|Rich Text Format (*.rtf)|*.rtf|Plain Text (*.txt)|*.txt"), "");
    if (ref.isEmpty()) return;
    rmetools::compareEnergiesRef(own.toStdString(), ref.toStdString());
}

}  // namespace rmecommands

void installRmeMenus(windowaccess::MainWindow* mainWindow) {
    if (!mainWindow || !mainWindow->runMenu()) return;
    QMenu* run = mainWindow->runMenu();
    // The test finds the submenu by the object name that the first group call below gives it. The
    // two names must stay the same, or a second call would add the menus again.
    if (run->findChild<QMenu*>("mnurunbuildrme")) return;   // installed already
    // Place: right after "&Plot Graph" when present, else before the launchers' separator.
    QAction* before = mainWindow->runLaunchersSeparator();
    const QList<QAction*> acts = run->actions();
    // Takes the action after the one that carries the plot submenu: found at index 2 of 5, before
    // becomes acts[3]. If it is the last action, before is null, and insertMenu then appends at
    // the end.
    for (int i = 0; i < acts.size(); ++i)
        if (acts[i]->menu() && acts[i]->menu()->objectName() == "mnuplotgraph") before = i + 1 < acts.size() ? acts[i + 1] : nullptr;
    // name becomes the action's object name and caption the visible text, where & marks the
    // shortcut letter. handler is a plain function pointer, so only functions without arguments
    // fit.
    struct Item {
        const char* name;
        const char* caption;
        void (*handler)();
    };
    // The builds and conversions write the tables every calculation reads, the comparisons
    // work on the session's run: each passes the gate, so none runs while a run yields.
    auto group = [&](const char* name, const char* caption, std::initializer_list<Item> items) {
        // The Run menu is the parent: it owns the submenu and deletes it with itself, and
        // findChild above can reach it.
        auto* m = new QMenu(caption, run);
        m->setObjectName(name);
        for (const Item& it : items) {
            QAction* a = m->addAction(it.caption);
            a->setObjectName(it.name);
            // The handler is copied out because the items live only as long as this call of group,
            // while the connection stays. The lambda therefore captures h by value.
            void (*h)() = it.handler;
            QObject::connect(a, &QAction::triggered, [h] { admitted(h); });
        }
        // The suffix keeps the name of the menu's action apart from the name of the menu itself,
        // so a search by name can tell them apart.
        m->menuAction()->setObjectName(QString(name) + "_action");
        // Each group goes in front of the same action, so the submenus appear in the order of the
        // calls below.
        run->insertMenu(before, m);
    };
    using namespace rmecommands;
    group("mnurunbuildrme", "&Build Reduced Matrix Elements",
          {{"mnubuildrmzi", "z&i (i=5..14) for Hsoo and Hci", mnubuildrmzi_Click},
           {"mnurunzic", "&zi and zc for Hsoo and Hci", mnurunzic_Click},
           {"mnurunhss", "&Spin-spin zi operators (Hss)", mnurunhss_Click},
           {"mnurunthreemetic", "&Three-particle Operators tic", mnurunthreemetic_Click},
           {"mnurunthreeme", "Three-particle Operators ti (o&rdinary)", mnurunthreeme_Click},
           {"mnubuildrmeoccf", "&Orthogonal CCF Operator g(K)i", mnubuildrmeoccf_Click},
           {"mnuLCCFrme", "Orbital &LCCF Operator U(K)LCCF", mnuLCCFrme_Click},
           {"mnurundoubleto", "&Double Tensor Operator V^1k", mnurundoubleto_Click},
           {"mnurununitop", "&Unit Operator U^k", mnurununitop_Click},
           {"mnurunelectop", "&Electrostatic Operators f^k", mnurunelectop_Click},
           {"mnumakecfp", "&Make Coeffs. of Fractional Parentage", mnumakecfp_Click},
           {"mnumakecfpap", "Make RUV of &Alternative Phase", mnumakecfpap_Click}});
    // The Racah item uses buildUkRME like the build items, but is listed here with the
    // conversions.
    group("mnuconvertrme", "Con&vert Reduced Matrix Elements",
          {{"mnuconvertsooci", "&zi and zc to mk and pk for Hsoo and Hci", mnuconvertsooci_Click},
           {"mnuconvertss", "&Spin-spin zi to mk (T22 operators)", mnuconvertss_Click},
           {"convertracahoptr2", "&Racah operators - Tr(e_k^2)", convertracahoptr2_Click},
           {"mnucheckortho", "&Check orthogonality for zi, mk and pk", mnucheckortho_Click},
           {"mnuconvertnewcrossrme", "&New Ridevozeza RME/File", mnuconvertnewcrossrme_Click}});
    group("mnucomparerme", "Comp&are Reduced Matrix Elements",
          {{"mnucomparefkRME", "fk for electrostatic interaction", mnucomparefkRME_Click},
           {"mnucomparetwoEScross", "two-particle electrostatic int. (Ridevozeza)", mnucomparetwoEScross_Click},
           {"mnucompareticross", "&three-particle ti operators (Ridevozeza)", mnucompareticross_Click},
           {"mnucompareUkSO", "&U(K) and SO int.", mnucompareUkSO_Click},
           {"mnucompareticRME", "tic for three-particle operators", mnucompareticRME_Click},
           {"mnucomparemkpk", "&mk and pk for Hsoo and Hci", mnucomparemkpk_Click}});
    // A submenu with a single item; its handler reads two energy files and needs neither a count
    // nor the session's run.
    group("mnucompareenergycross", "Compare &Energy ",
          {{"mnucompareFIenergiescross", "&Ridevozeza/Reid's energies", mnucompareFIenergiescross_Click}});
}
