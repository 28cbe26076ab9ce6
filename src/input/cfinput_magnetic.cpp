// cfinput_magnetic.cpp - the input window's magnetic-parameter commands: ai -> Mk/Pk by
// weighted least squares (with an optional fit to a5..ac at fixed ratios) and Mk/Pk -> ai.
#include <algorithm>
#include <string>

#include "core/logbook.h"
#include "core/errors.h"
#include "input/cfinputform.h"
#include "input/model/magneticconversion.h"
#include "platform/prompt.h"
#include "platform/qt/flexgrid.h"
#include "platform/vbtext.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& t) { return t.toStdString(); }

constexpr int kFirstMagneticRow = 10;   // Grid2 rows 10..15: M0, M2, M4, P2, P4, P6
// Indexed by row minus kFirstMagneticRow, so the order must stay that of k in the fitted set:
// entry 0 names row 10 and entry 5 names row 15.
const char* const kMagneticNames[] = {"M0 ", "M2 ", "M4 ", "P2 ", "P4 ", "P6 "};

// Reports a failed command twice, in the Log Book and in a box, so that the log still shows why no
// result follows.
void failure(const std::string& text) {
    linePRINT("## " + std::string(input::kMagneticErrorTitle) + ": " + text);
    platform::msgBox(text, platform::Buttons::OK, platform::Icon::Exclamation, input::kMagneticErrorTitle);
}

// The coefficient table, or a clear report (box and Log Book) of the missing or bad install file.
bool magneticTable(input::MagneticCoefficients& table) {
    std::string error;
    if (input::loadMagneticCoefficients(table, error)) return true;
    failure(error);
    return false;
}

void logLines(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) linePRINT(l);
}

}  // namespace

// Fits Mk and Pk twice to the same typed ai, first to all twelve and then to a5 .. a11 and ac with
// optional ratios. Each fit is logged in full before its values are offered for the minor table.
void CFinputForm::mnuoptionconversionai2MkPk_Click() {
    // Made first and held to the end of the handler, so it spans the grid writes done in adopt and
    // each early return. The reverse conversion, which writes no cell, has none.
    const ChangeMark mark(this);
    input::MagneticCoefficients table;
    if (!magneticTable(table)) return;
    const std::string title = input::kMagneticTitle;
    try {
        // A cancelled box becomes an empty text, so cancel and a blank answer both end the command
        // here, before anything is logged.
        const std::string given = platform::inputBox("Give values of ai ", title, "").value_or("");
        if (given.empty()) return;
        DArray b = input::aiValuesFromAnswer(given);
        linePRINT("Given values of Intra-atomic magnetic parameters ai are");
        linePRINT(given);
        // Unlike the values, the errors may be left out: an empty or cancelled answer goes on to
        // aiWeightsFromAnswer as an empty text.
        const std::string errors = platform::inputBox("Give error values of ai (if any)", title, "").value_or("");
        DMatrix W = input::aiWeightsFromAnswer(errors);

        // The minor table's rows 10..15 receive an adopted set (made when the table is shorter).
        auto adopt = [this](const input::MagneticFit& fit) {
            // Sixteen rows are needed because the last index is 15. A table of 8 rows gets rows 8
            // to 15 added: 8 and 9 receive a number but no name, 10 to 15 receive both.
            if (Grid2->Rows() < kFirstMagneticRow + 6) {
                const int old = Grid2->Rows();
                Grid2->setRows(kFirstMagneticRow + 6);
                // Starting at 1 or later leaves the header row 0 alone even when the table had no
                // rows. Rows that were already there keep their names and alignment.
                for (int r = std::max(old, 1); r < Grid2->Rows(); ++r) {
                    Grid2->setTextMatrix(r, 0, QString::number(r));
                    if (r >= kFirstMagneticRow) Grid2->setTextMatrix(r, 1, kMagneticNames[r - kFirstMagneticRow]);
                    Grid2->setCellAlignment(r, 0, Qt::AlignCenter);
                    Grid2->setCellAlignment(r, 1, Qt::AlignRight | Qt::AlignVCenter);
                    Grid2->setCellAlignment(r, 2, Qt::AlignRight | Qt::AlignVCenter);
                }
            }
            // k counts from 1, so k = 1 lands in row 10 (M0) and k = 6 in row 15 (P6).
            for (long k = 1; k <= 6; ++k)
                Grid2->setTextMatrix(kFirstMagneticRow - 1 + static_cast<int>(k), 2, q(input::adoptedCellText(fit, k)));
        };
        // Only Yes writes to the table. No and Cancel have the same effect here: the values are
        // dropped and the command goes on.
        auto offer = [&](const std::string& lead, const input::MagneticFit& fit) {
            if (platform::msgBox(input::adoptionMessage(lead, fit), platform::Buttons::YesNoCancel,
                                 platform::Icon::None, title) == platform::Answer::Yes)
                adopt(fit);
        };

        // First fit: all twelve ai.
        input::MagneticFit fit = input::fitMkPkToAllAi(table.C, b, W);
        linePRINT("Conversion of all given a1, a2, a3, a4,  a5, .. a11 and ac into Mk and Pk parameters:");
        logLines(input::fittedParameterLines(fit));
        linePRINT("Original and fitted values of ai (error):");
        logLines(input::fittedAiLines(table.labels, b, fit));
        offer("Values of Mk and Pk are ", fit);

        // Ratios of the second fit. An answer whose first ratio is 0 (or no number) would leave
        // the block neither tied nor free: it is refused and the question asked again.
        DArray r(6);
        // Fills one block of the shared array r, starting at index first, and repeats the question
        // until the answer is accepted. Cancelling counts as a blank answer, so it does not end
        // the command.
        auto askRatios = [&](const std::string& block, long first, const std::string& logLead) {
            const std::string prompt =
                "Give ratios betweem " + block + " parameters (if any, or leave blank for freely-varying)";
            const std::string boxTitle = "Ratios for intra-atomic magnetic parameters " + block;
            while (true) {
                const std::string answer = platform::inputBox(prompt, boxTitle, "").value_or("");
                if (input::ratiosFromAnswer(answer, r, first, block)) {
                    // A block left blank has no ratios to show, so nothing is logged for it.
                    if (!vb::Trim(answer).empty()) {
                        linePRINT(logLead);
                        linePRINT(input::ratioLine(r, first));
                    }
                    return;
                }
                platform::msgBox("The first of the ratios between " + block +
                                     " parameters must be a number other than 0: \"" + answer +
                                     "\" is refused.\rGive the ratios again, or leave blank for freely-varying " +
                                     block + " parameters.",
                                 platform::Buttons::OK, platform::Icon::Exclamation, boxTitle);
            }
        };
        // Both questions must come before the second fit, which takes r as a whole: Mk fills it
        // from index 1, Pk from index 4.
        askRatios("Mk", 1, "Mk  parameters are set at the ratios: \r");
        askRatios("Pk", 4, "Pk  parameters are set at the ratios: ");

        // Second fit: a5 .. a11 and ac.
        input::MagneticFit second = input::fitMkPkToA5Ac(table.C, b, W, r);
        linePRINT("Conversion of given a5, .. a11 and ac into Mk and Pk parameters:");
        logLines(input::fittedParameterLines(second));
        linePRINT("Original and fitted values of ai (error):");
        logLines(input::fittedAiLines(table.labels, b, second));
        // Both offers write to the same six rows, so a Yes here replaces a first set that was
        // adopted.
        offer("Values of Mk and Pk (as fitted from a5, .. a11 and ac) are ", second);
    } catch (const std::exception& e) {
        // Log lines already written and a first set already adopted stay as they are when a later
        // step throws.
        failure(failureText(e));
    }
}

void CFinputForm::mnuoptionconversionmkpk2ai_Click() {
    input::MagneticCoefficients table;
    if (!magneticTable(table)) return;
    const std::string title = input::kMagneticTitle;
    try {
        StrArray cells(6);
        for (int k = 1; k <= 6; ++k) {
            const int row = kFirstMagneticRow - 1 + k;
            // A table too short for the magnetic rows is read as empty texts and is not enlarged,
            // since this command only reads it.
            cells(k) = row < Grid2->Rows() ? s(Grid2->TextMatrix(row, 2)) : std::string();
        }
        DArray x;
        StrArray T;
        // Yields the set in two forms: x feeds the list shown in the prompt, T feeds the
        // conversion.
        input::presentMagneticValues(cells, x, T);
        const std::string list = input::presentValueList(x);
        const std::string answer = platform::inputBox(
            "Present Mk and Pk values are:\r" + list + "\rGive new parameter values", title, "").value_or("");
        linePRINT("Given values of Mk and Pk parameters:");
        // An empty or cancelled answer does not stop the command: the present values are converted
        // and their list is logged in place of the answer.
        if (!answer.empty()) {
            input::typedMagneticValues(answer, x, T);
            linePRINT(answer);
        } else {
            linePRINT(list);
        }
        linePRINT("Converted values of intra-atomic magnetic parameters ai are:");
        StrArray ai = input::magneticAiTexts(table.C, T);
        std::string text = "Values of ai are \r";
        // Each ai goes both to the Log Book and to the text of the closing box, so the two show
        // the same values.
        for (long i = 1; i <= 12; ++i) {
            linePRINT(table.labels(i) + "\t" + ai(i));
            text += "\r" + table.labels(i) + "\t" + ai(i);
        }
        platform::msgBox(text, platform::Buttons::OK, platform::Icon::Information, title);
    } catch (const std::exception& e) {
        failure(failureText(e));
    }
}
