// molcas_mo.cpp - the molecular-orbital composition table of a RASSCF log: for each listed
// orbital of the open-shell ion, the share of each atomic orbital of its open f, d and s shells.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "converters/molcas.h"
#include "converters/textlines.h"
#include "core/textformat.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"

namespace converters {

namespace {
std::string num(long v) { return std::to_string(v); }
// Last occurrence of `what` that starts at or before the 1-based position `pos` (0: none).
long lastAtOrBefore(const std::string& s, const std::string& what, long pos) {
    // InStr-style positions count from 1 and rfind counts from 0, so pos 7 searches from index 6
    // and a match at index 4 comes back as 5. Without the early return, pos 0 would wrap to a huge
    // index and the whole string would be searched.
    if (pos < 1) return 0;
    std::size_t r = s.rfind(what, static_cast<std::size_t>(pos - 1));
    return r == std::string::npos ? 0 : static_cast<long>(r) + 1;
}
}  // namespace

// Both branches start after storeoutputslot has run, so it sees the output state before either of
// them replaces it.
void MolcasSession::getMOmatrix() {
    storeoutputslot();
    if (logtype == "RASSI") {
        rassiHeff();
        return;
    }
    getMOtable();
}

// Works in four passes: cut the block of listed orbitals out of inputText, slice it per orbital
// and collect basis numbers and shares per shell label, settle on a basis function for each label,
// then print one row per label. The early returns come before outputText is assigned, though
// selStart and selLength may already have moved by then.
void MolcasSession::getMOtable() {
    struct Shell {
        bool on;
        std::vector<std::string> labels;
        bool sType;
    };
    // A "*" as principal quantum number means no prefix, so the label stays "f3-"; with "4" it
    // becomes "4f3-".
    auto pqn = [](const std::string& p) { return p == "*" ? std::string() : p; };
    std::vector<Shell> shells;
    {
        Shell f{fOrbit, {}, false}, d{dOrbit, {}, false}, s{sOrbit, {}, true};
        // The order matters twice: the count cuts the list from the end (3 keeps f3-, f2-, f1-),
        // and the search below looks for each label after the previous hit.
        for (const char* x : {"f3-", "f2-", "f1-", "f0 ", "f1+", "f2+", "f3+"})
            if (static_cast<int>(f.labels.size()) < nforbits) f.labels.push_back(pqn(fshellpqn) + x);
        for (const char* x : {"d2-", "d1-", "d0 ", "d1+", "d2+"})
            if (static_cast<int>(d.labels.size()) < ndorbits) d.labels.push_back(pqn(dshellpqn) + x);
        s.labels.push_back(pqn(sshellpqn) + "s  ");
        shells = {f, d, s};
    }
    const std::string atomLabel = OSLabel;
    const long p0 = vb::InStr(inputText, "MOLCAS");
    if ((p0 < 1 || p0 > 5000) &&
        platform::msgBox("This is not the usual Molcas output log file! Please check! Still proceed?",
                         platform::Buttons::YesNoCancel, platform::Icon::None, "File type mismatch") != platform::Answer::Yes)
        return;
    const StrArray moIndexList = splitWords(MOindices);
    const long n = moIndexList.ubound();
    bool stop = false;
    std::string moBlockText;
    step([&] {
        // With fewer than two listed orbitals the current selStart and selLength are used as they
        // stand.
        if (n >= 2) {
            long s = vb::InStr(inputText, "MOLECULAR ORBITALS FOR SYMMETRY SPECIES");
            s = vb::InStr(s + 70, inputText, " " + moIndexList(1) + "  ");
            const long e = vb::InStr(s + 100, inputText, "--") + 2;
            // The block ends at the number after the last listed one, or at the dashes if they
            // come first. For a list of 12 13 14 it runs from " 12  " up to " 15  ".
            long r = vb::InStr(s + 100, inputText, " " + vb::CStr(vb::Val(moIndexList(n)) + 1) + "  ");
            if (r == 0 || r > e) r = e;
            if (s < 5 || r - s + 3 < 0) throw std::out_of_range("Invalid procedure call: the listed orbitals are not found");
            selStart = s - 5;
            selLength = r - s + 3;
        }
        // selStart counts from 0 and Mid from 1, hence the + 1. The appended dashes give the last
        // orbital an end mark, since the cut may drop the ones in the log.
        moBlockText = vb::Mid(inputText, selStart + 1, selLength) + "  --";
    }, stop);
    if (stop) return;
    // aoBasisNo / aoPercent per shell: [m][i][k], m = 0..count, i = 0..nt, k = 0..50, for the
    // orbitals the log lists (nt of the mcNroots columns); the columns past them stay empty, so
    // that a declared count far beyond the log's orbitals asks for no memory.
    const int nr = std::max<int>(mcNroots, 0);
    const int nt = static_cast<int>(std::min<long>(nr, std::max<long>(n, 0)));
    struct Table {
        // The two arrays run in parallel, and index 0 is reserved: slot k = 0 holds the entry
        // chosen for an orbital, and no[m][0][0] the basis function chosen for the whole row.
        std::vector<std::vector<std::vector<Int16>>> no;
        std::vector<std::vector<std::vector<std::string>>> pc;
    };
    std::vector<Table> tables(shells.size());
    for (std::size_t sh = 0; sh < shells.size(); ++sh) {
        const std::size_t c = shells[sh].labels.size() + 1;
        tables[sh].no.assign(c, std::vector<std::vector<Int16>>(static_cast<std::size_t>(nt) + 1, std::vector<Int16>(51)));
        tables[sh].pc.assign(c, std::vector<std::vector<std::string>>(static_cast<std::size_t>(nt) + 1,
                                                                        std::vector<std::string>(51)));
    }
    for (long i = 1; i <= n && !stop; ++i) {
        std::string moText;
        if (!step([&] {
                // Keeps i within the nt columns allocated above, because i is then no larger than
                // either n or nr.
                if (i > nr) throw std::out_of_range("Subscript out of range: more listed orbitals than roots");
                const std::string& w = moIndexList(i);
                const long p = vb::InStr(moBlockText, " " + w + "  ");
                const long e = vb::InStr(p + 100, moBlockText, "--");
                long q = vb::InStr(p + 50, moBlockText, " " + vb::CStr(vb::Val(w) + 1) + "  ");
                if (q == 0 || q > e) q = e;
                if (p == 0 || q - p + 1 < 0) throw std::out_of_range("Invalid procedure call: orbital " + w + " is not found");
                moText = vb::Mid(moBlockText, p, q - p + 1);
            }, stop))
            continue;
        for (std::size_t sh = 0; sh < shells.size() && !stop; ++sh) {
            if (!shells[sh].on) continue;
            auto& T = tables[sh];
            const auto& labels = shells[sh].labels;
            // Where the entry before the label begins; the basis number and share of one hit.
            auto record = [&](long pos, std::size_t w, std::size_t m, std::size_t k) {
                // An entry normally starts right after the closing bracket of the previous one. If
                // that lies more than 25 characters back, the start is taken five characters
                // before the nearest atom label, leaving room for the basis number, or failing
                // that at a fixed distance before the hit.
                long b = lastAtOrBefore(moText, ")", pos) + 1;
                if (pos - b > 25 || b <= 0) {
                    b = lastAtOrBefore(moText, atomLabel, pos) - 5;
                    if (b <= 0) b = pos - 11 - static_cast<long>(w);
                }
                const std::string seg = vb::Mid(moText, b, pos - b);
                // The same orbital label also occurs on other atoms, so a hit counts only if the
                // open-shell atom's label stands before it. From "  12 HO1 " the number read is
                // 12.
                if (seg.find(atomLabel) != std::string::npos) {
                    T.no[m][static_cast<std::size_t>(i)][k] = vb::CInt(vb::Val(seg));
                    T.pc[m][static_cast<std::size_t>(i)][k] = textInParens(vb::Mid(moText, pos, static_cast<long>(w) + 15));
                }
            };
            step([&] {
                std::size_t w = labels[0].size();
                if (!shells[sh].sType) {
                    long start = 0;
                    for (std::size_t m = 1; m <= labels.size(); ++m) {
                        long pos = 0;
                        // The padding between label and bracket is not known beforehand, so the
                        // width grows until the label matches. The width found is kept for the
                        // next label.
                        while (pos <= 0 && w < 50) {
                            pos = vb::InStr(start + 2, moText, padField(labels[m - 1], static_cast<Int16>(w), 0) + "(");
                            if (pos <= 0) ++w;
                        }
                        if (pos > 0) {
                            record(pos, w, m, m);
                            start = pos;
                        } else if (w > 40) {
                            // A failed search has driven the width up to 50; without this reset
                            // the remaining labels would never be searched. start stays at the
                            // last hit.
                            w = labels[0].size();
                        }
                    }
                } else {
                    std::size_t k = 0;
                    long pos = 0;
                    std::string key;
                    while (pos <= 0 && w < 50) {
                        key = padField(labels[0], static_cast<Int16>(w), 0) + "(";
                        pos = vb::InStr(2, moText, key);
                        if (pos <= 0) ++w;
                    }
                    // All s functions share one label, so every hit gets its own slot k in log
                    // order, whereas f and d labels store a single hit in slot m.
                    while (pos > 0) {
                        ++k;
                        if (k > 50) throw std::out_of_range("Subscript out of range: more than 50 s functions");
                        record(pos, w, 1, k);
                        pos = vb::InStr(pos + 2, moText, key);
                    }
                }
            }, stop);
        }
    }
    if (stop) return;
    // One basis function per atomic orbital across the orbitals.
    for (std::size_t sh = 0; sh < shells.size(); ++sh) {
        if (!shells[sh].on) continue;
        auto& T = tables[sh];
        for (std::size_t m = 1; m < T.no.size(); ++m) {
            for (int i = 1; i <= nt; ++i) {
                double mx = 0;
                // Slot 0 takes the entry with the largest absolute share: 0.10, -0.62, 0.31
                // selects the second. On a tie the later slot wins.
                for (int k = 1; k <= 50; ++k)
                    if (std::fabs(vb::Val(T.pc[m][static_cast<std::size_t>(i)][static_cast<std::size_t>(k)])) >= mx) {
                        mx = std::fabs(vb::Val(T.pc[m][static_cast<std::size_t>(i)][static_cast<std::size_t>(k)]));
                        T.no[m][static_cast<std::size_t>(i)][0] = T.no[m][static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
                        T.pc[m][static_cast<std::size_t>(i)][0] = T.pc[m][static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
                    }
            }
            // Starts from the first orbital's choice and moves to the numbered function with the
            // largest share in any orbital. If orbital 1 has 0.62 from function 12 and orbital 2
            // has 0.85 from function 19, the row uses 19.
            Int16 bf = nt >= 1 ? T.no[m][1][0] : 0;
            double mx = 0;
            for (int i = 1; i <= nt; ++i) {
                const double v = std::fabs(vb::Val(T.pc[m][static_cast<std::size_t>(i)][0]));
                if (v > mx) {
                    mx = v;
                    if (T.no[m][static_cast<std::size_t>(i)][0] > 0) bf = T.no[m][static_cast<std::size_t>(i)][0];
                }
            }
            T.no[m][0][0] = bf;
            for (int i = 1; i <= nt; ++i) {
                auto& no = T.no[m][static_cast<std::size_t>(i)];
                auto& pc = T.pc[m][static_cast<std::size_t>(i)];
                no[0] = 0;
                // Runs again over the slots because an orbital's own largest share may belong to
                // another function; where it has a nonzero share from bf, that one replaces it in
                // slot 0.
                for (int k = 1; k <= 50; ++k)
                    if (std::fabs(vb::Val(pc[static_cast<std::size_t>(k)])) > 0 && no[static_cast<std::size_t>(k)] == bf) {
                        no[0] = bf;
                        pc[0] = pc[static_cast<std::size_t>(k)];
                    }
                if (no[0] > 0 && T.no[m][0][0] == 0) T.no[m][0][0] = no[0];
            }
        }
    }
    std::string text = "% MO";
    for (int j = 1; j <= nr; ++j) {
        // Pads to length 9j - 2, so the numbers start at characters 8, 17, 26, each the fourth
        // character of its column: rows have a four-character margin and fields of nine.
        text += std::string(static_cast<std::size_t>(std::max<long>(0, 9L * j - 2 - static_cast<long>(text.size()))), ' ');
        text += num(j);
    }
    for (std::size_t sh = 0; sh < shells.size(); ++sh) {
        if (!shells[sh].on) continue;
        const auto& T = tables[sh];
        for (std::size_t m = 1; m < T.no.size(); ++m) {
            std::string row = "    ";
            // Runs to nr, not nt, so that rows keep as many columns as the heading; those past nt
            // are blank.
            for (int i = 1; i <= nr; ++i)
                row += padField(i <= nt ? T.pc[m][static_cast<std::size_t>(i)][0] : std::string(), 9, 0);
            const Int16 bf = T.no[m][0][0];
            // A row without a basis function shows a blank instead of 0 before the "#".
            row += "   % AO " + atomLabel + padField(bf ? formatAligned(bf, "####") : std::string(), -3, 0) + "# " +
                   shells[sh].labels[m - 1];
            text += "\r\n" + row;
        }
    }
    outputText = text;
    outputTag = "3";
    reshowEnabled[4] = true;
    // Has to follow the assignments above, so that the new text and tag are in place when it runs.
    storeoutputslot();
}

}  // namespace converters
