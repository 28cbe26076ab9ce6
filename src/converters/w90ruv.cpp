// w90ruv.cpp - reading the orbital Hamiltonian of one shell and its projection on C(k)q.
#include "converters/w90ruv.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "converters/textlines.h"
#include "core/inputchecks.h"
#include "core/logbook.h"
#include "core/matrix.h"
#include "core/tensorops.h"
#include "core/textfiles.h"
#include "core/textformat.h"
#include "platform/vbtext.h"

namespace converters {

namespace {

// Derives crystal-field parameters from the Hamiltonian of one shell, read from Wannier90 text in
// two layouts or from WIEN2k EECE output. w90ruv checks the request, reads the matrix by the
// layout in ntype and cuts out the block of one atom; w90transf_H turns a Wannier90 block from
// real orbitals to the m basis with the matrices of w90tranform, and projectOnCkq projects the
// result on C(k)q. Energies are held in eV while reading and scaled to cm^-1 in the projection. A
// bad number field refuses the file, whereas other reading faults ask the user whether to go on.
const char* const kTitle = "Error in Wannier90 RUV extraction";

// One entry of the orbital table: column m, value, imaginary or real.
struct UEntry {
    // m runs from -l to l, and v holds only the sign or 1; the factor for the normalisation is
    // applied when the table is copied into the matrices.
    int m;
    double v;
    bool imag;
};

// Cuts blanks and tabs at the end only; a string of nothing else gives an empty one.
std::string trimRight(const std::string& s) {
    std::size_t e = s.find_last_not_of(" \t");
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

std::string hashLine() { return std::string(57, '#'); }

// f() with a refused number field placed on line `line` (from 1) of the file.
template <class F>
double onFileLine(std::size_t line, F f) {
    try {
        return f();
    } catch (const NumberFieldError& e) {
        throw NumberFieldError(e.problem, line);
    }
}

}  // namespace

// The number of pairs (k, q) with k = 2, 4, ... 2l and q = -k ... k: 5 for p, 5 + 9 = 14 for d, 5
// + 9 + 13 = 27 for f. It must agree with the loops of projectOnCkq, which fill that many rows; 0
// marks a shell that is not handled.
Int16 cfParameterCount(Int16 l) {
    switch (l) {
        case 1: return 5;
        case 2: return 14;
        case 3: return 27;
        default: return 0;
    }
}

// Fills the real and imaginary parts of the matrix whose row i is the source's i-th real orbital
// and whose column m + l + 1 is the component m. Only the listed elements are written; the others
// rely on redim for their zeros.
void w90tranform(DMatrix& Tre, DMatrix& Tim, Int16 l, Int16 ntype) {
    const int n = 2 * l + 1;
    Tre.redim(0, n, 0, n);
    Tim.redim(0, n, 0, n);
    // An orbital made of +m and -m has two terms, and this factor brings its norm to 1.
    const double s = 1.0 / std::sqrt(2.0);
    // Rows: the source's orbitals in its order; pairs (m, value).
    static const std::vector<std::vector<UEntry>> d1 = {
        {{-2, 1, true}, {2, -1, true}}, {{-1, 1, false}, {1, -1, false}}, {{-1, 1, true}, {1, 1, true}},
        {{-2, 1, false}, {2, 1, false}}, {{0, 1, false}}};
    // The same orbitals as in d1 with rows 2 and 3 exchanged. Taking the wrong table would mix up
    // two orbitals without any error showing.
    static const std::vector<std::vector<UEntry>> d0 = {
        {{-2, 1, true}, {2, -1, true}}, {{-1, 1, true}, {1, 1, true}}, {{-1, 1, false}, {1, -1, false}},
        {{-2, 1, false}, {2, 1, false}}, {{0, 1, false}}};
    static const std::vector<std::vector<UEntry>> f1 = {
        {{-1, 1, false}, {1, -1, false}}, {{-1, 1, true}, {1, 1, true}},   {{0, 1, false}},
        {{-3, 1, false}, {3, -1, false}}, {{-3, 1, true}, {3, 1, true}},   {{-2, 1, false}, {2, 1, false}},
        {{-2, 1, true}, {2, -1, true}}};
    // The same seven combinations as in f1 in another order; m = 0, for instance, is row 3 there
    // and the last row here.
    static const std::vector<std::vector<UEntry>> f0 = {
        {{-3, 1, true}, {3, 1, true}},    {{-2, 1, false}, {2, 1, false}}, {{-1, 1, true}, {1, 1, true}},
        {{-1, 1, false}, {1, -1, false}}, {{-2, 1, true}, {2, -1, true}},  {{-3, 1, false}, {3, -1, false}},
        {{0, 1, false}}};
    const std::vector<std::vector<UEntry>>* table = nullptr;
    if (l == 2) table = ntype == kW90Headed ? &d1 : &d0;
    if (l == 3) table = ntype == kW90Headed ? &f1 : &f0;
    // There is no table for other shells. w90ruv refuses l = 1 for the Wannier90 layouts
    // beforehand, so it does not get here with one.
    if (!table) return;
    for (int i = 1; i <= n; ++i)
        for (const UEntry& e : (*table)[i - 1]) {
            // An m = 0 orbital is a single term and stays unscaled. For l = 2, the first row of d1
            // puts 0.7071 into Tim(1, 1) and -0.7071 into Tim(1, 5).
            double v = e.m == 0 ? e.v : e.v * s;
            (e.imag ? Tim : Tre)(i, e.m + l + 1) = v;
        }
}

// Forms T^+ H T for a real H and the complex T = Tre + i Tim, split into real products. Hre and
// Him must already have room for the indices 1 to n.
void w90transf_H(const DMatrix& H, DMatrix& Hre, DMatrix& Him, Int16 l, Int16 ntype) {
    const int n = 2 * l + 1;
    // An EECE block is passed on without a change of basis. Its imaginary part is not an argument
    // here, so Him is zeroed and w90ruv puts in the one it has read.
    if (ntype == kWien2kEece) {
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                Hre(i, j) = H(i, j);
                Him(i, j) = 0;
            }
        return;
    }
    DMatrix Tre, Tim;
    w90tranform(Tre, Tim, l, ntype);
    DMatrix A(n, n), B(n, n), HU(n, n), t1(n, n), t2(n, n), TreT(n, n), TimT(n, n), Hn(n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            A(i, j) = Tre(i, j);
            B(i, j) = Tim(i, j);
            Hn(i, j) = H(i, j);
        }
    matTranspose(TreT, A);
    matTranspose(TimT, B);
    // Re = Tre^T H Tre + Tim^T H Tim
    matMultiply(HU, Hn, A);
    matMultiply(t1, TreT, HU);
    // HU holds H Tim from here on, and the first product of the imaginary part uses it again.
    // Nothing may overwrite HU in between.
    matMultiply(HU, Hn, B);
    matMultiply(t2, TimT, HU);
    matAddScaled(Hre, t1, t2, 1, 1);
    // Im = Tre^T H Tim - Tim^T H Tre
    matMultiply(t1, TreT, HU);
    matMultiply(HU, Hn, A);
    matMultiply(t2, TimT, HU);
    // The minus sign comes from the conjugate of T on the left side.
    matAddScaled(Him, t1, t2, 1, -1);
}

// For each pair (k, q) it sums the products of the elements of H and C(k)q and divides by the norm
// of C(k)q. Row p of ruvBkq holds the real and imaginary part, and row p of cfpkqlist the k and q
// they belong to.
void projectOnCkq(const DMatrix& Hre, const DMatrix& Him, Int16 l, double scale, DMatrix& ruvBkq,
                  IMatrix& cfpkqlist, Int16& nRUV) {
    const Int16 count = cfParameterCount(l);
    // Returns before anything is resized, so for a shell that is not handled the caller's arrays
    // and nRUV stay as they were.
    if (count == 0) return;
    nRUV = count;
    ruvBkq.redim(0, nRUV, 0, 2);
    cfpkqlist.redim(0, nRUV, 0, 2);
    const int n = 2 * l + 1;
    int p = 0;
    DMatrix cre, cim;
    // Only even k up to 2l occur within one shell. For l = 2, p = 1 to 5 are k = 2 and p = 6 to 14
    // are k = 4, so p = 3 is the pair (2, 0).
    for (Int16 k = 2; k <= 2 * l; k = static_cast<Int16>(k + 2))
        for (Int16 q = static_cast<Int16>(-k); q <= k; ++q) {
            ++p;
            cfpkqlist(p, 1) = k;
            cfpkqlist(p, 2) = q;
            double norm = 0;
            buildCkqMatrix(l, k, q, cre, cim, norm);
            double re = 0, im = 0;
            for (int i = 1; i <= n; ++i)
                for (int j = 1; j <= n; ++j) {
                    // The matrix elements of C(k)q between states of given m are real, so cre is
                    // enough for both sums.
                    re += Hre(i, j) * cre(i, j);
                    im += Him(i, j) * cre(i, j);
                }
            // Guards the division; with a zero norm the plain sums are stored without the scale.
            if (norm > 0) {
                re = re / norm * scale;
                im = im / norm * scale;
            }
            ruvBkq(p, 1) = re;
            ruvBkq(p, 2) = im;
        }
}

// Reads `text` in the layout `ntype` and returns the parameters with a status and, where it stops
// early, a message. nw90atom is the number of atoms for the Wannier90 layouts but the atom type
// for EECE output. Done is set only at the very end.
W90Result w90ruv(const std::string& text, Int16 nw90atom, Int16 l, Int16 ntype, Int16& iatom,
                 const std::string& source) {
    W90Result res;
    const int n = 2 * l + 1;
    const bool wien = ntype == kWien2kEece;
    // The Wannier90 matrix covers the shells of all atoms together: two atoms with l = 2 give 10
    // rows. An EECE block holds one shell.
    const int nall = wien ? n : n * nw90atom;
    // iatom is a reference, so the caller sees the corrected number too.
    if (iatom < 1) iatom = 1;
    if (l < 0 || nall < 1) {
        res.message = "No orbitals for l = " + std::to_string(l) + ".";
        return res;
    }
    if (cfParameterCount(l) == 0) {
        res.message = "Crystal-field parameters are derived for p, d and f shells only (l = 1, 2 or 3), not l = " +
                      std::to_string(l) + ".";
        return res;
    }
    // w90tranform has tables for l = 2 and 3 only. The p shell remains possible for EECE output,
    // which needs no transformation.
    if (!wien && l == 1) {
        res.message = "Wannier90 orbitals are transformed for d and f shells only (l = 2 or 3).";
        return res;
    }
    // Not a text (control bytes, nothing at all): no Hamiltonian to look for.
    if (const std::string problem = core::textFileProblem(text); !problem.empty()) {
        res.message = problem;
        return res;
    }
    // The indices run from 1 as in the files; row and column 0 are spare.
    DMatrix Hall(0, nall, 0, nall), Hblock(0, n, 0, n), Himblock(0, n, 0, n);
    const std::vector<std::string> lines = splitTextLines(text);
    bool found = false;
    // A field that holds no usable number refuses the whole file, without the question: no
    // element of it is taken. Other faults ask whether to go on.
    std::string field;  // the field being read, for a refusal
    // Tells the calling handler whether to leave: true means that res is filled and must be
    // returned, false that the user chose to go on. The type of the exception decides, so a number
    // error must reach it as NumberFieldError to refuse the file.
    auto failed = [&](const std::exception& e) {
        if (const auto* bad = dynamic_cast<const NumberFieldError*>(&e)) {
            res.status = W90Result::Status::Refused;
            // Takes the bare problem, since the line and the field are passed separately.
            res.message = core::numberFieldRefusal(source, static_cast<long long>(bad->line), field, bad->problem) +
                          ". Nothing of the file was taken.";
            return true;
        }
        if (askStillContinue(e.what(), kTitle)) return false;
        res.status = W90Result::Status::Abandoned;
        res.message = "The extraction was abandoned after: " + std::string(e.what());
        return true;
    };

    // A line of numbers holds the count its layout gives it, or the file is refused naming
    // that line: a number added, removed or split by a blank would shift every later element.
    // Blank lines hold nothing and are passed over.
    std::size_t ln = 0;
    // Moves to the next line with content but does not consume it; false means the text has ended.
    // lineWords reads lines[ln] without a check of its own, so this has to be called first.
    auto nextLine = [&]() -> bool {
        while (ln < lines.size() && lines[ln].find_first_not_of(" \t") == std::string::npos) ++ln;
        return ln < lines.size();
    };
    // The words of the next line in `form` (ln moves past it), a comma beside a blank or at
    // the line end counting as a blank, as between free-format fields ("1, 0.0" are two
    // words, "1,5" one, which the number check refuses).
    auto lineWords = [&](const core::LineForm& form) {
        // After the increment ln is the number, from 1, of the line just taken. The errors below
        // and the number and integer helpers rely on that.
        std::string t = lines[ln++];
        // Works from left to right on the changed text, so in "1 ,,5" the first comma becomes a
        // blank and the second then stands beside one and goes too.
        for (std::size_t k = 0; k < t.size(); ++k)
            if (t[k] == ',' && (k + 1 == t.size() || t[k + 1] == ' ' || t[k + 1] == '\t' ||
                                (k > 0 && (t[k - 1] == ' ' || t[k - 1] == '\t'))))
                t[k] = ' ';
        const core::LineWords w = core::readLineWords(t, form);
        if (!w.ok) throw NumberFieldError(w.problem, ln);
        return w;
    };
    auto number = [&](const std::string& word) { return onFileLine(ln, [&] { return strictNumber(word); }); };
    auto integer = [&](const std::string& word) {
        return onFileLine(ln, [&] { return static_cast<double>(strictInteger(word)); });
    };

    if (ntype == kW90Headed) {
        // The headed layout, line by line: a header (any text); the Wannier-function count;
        // the lattice-vector count; the degeneracy weights, fifteen to a line and the rest on
        // the last; then one record "R1 R2 R3 m n re im" a line.
        ln = lines.empty() ? 0 : 1;
        long count = 0, nrpts = 0;
        try {
            field = "the Wannier-function count";
            if (!nextLine()) throw std::runtime_error("Input past end of file");
            count = static_cast<long>(integer(lineWords(core::LineForm("count"))[0]));
        } catch (const std::exception& e) {
            if (failed(e)) return res;
        }
        // A count still at 0 after a fault the user chose to pass over ends here as well, since
        // nall is at least 1. A fitting count makes the block arithmetic further down valid.
        if (count != nall) {
            res.message = "The file holds " + std::to_string(count) + " Wannier functions, not the " +
                          std::to_string(nall) + " of " + std::to_string(nw90atom) + " atom(s) with l = " +
                          std::to_string(l) + ".";
            return res;
        }
        try {
            field = "the lattice-vector count";
            if (!nextLine()) throw std::runtime_error("Input past end of file");
            nrpts = static_cast<long>(integer(lineWords(core::LineForm("nrpts"))[0]));
            field = "the degeneracy weights";
            // Takes the weights line by line: 20 of them are expected as 15 and then 5.
            for (long done = 0; done < nrpts;) {
                if (!nextLine()) throw std::runtime_error("Input past end of file");
                const long onLine = std::min<long>(15, nrpts - done);
                std::string form;
                for (long k = 1; k <= onLine; ++k) form += "w" + std::to_string(done + k) + " ";
                const core::LineWords w = lineWords(core::LineForm(form));
                // The weights are only checked to be whole numbers; their values are not used.
                for (const std::string& x : w.words) integer(x);
                done += onLine;
            }
        } catch (const std::exception& e) {
            if (failed(e)) return res;
        }
        const core::LineForm record("R1 R2 R3 m n re im");
        while (nextLine()) {
            try {
                // field is set ahead of each reading step, so that a refusal can name what was
                // being read.
                field = "the record of a matrix element";
                const core::LineWords w = lineWords(record);
                field = "the lattice vector";
                const double r1 = integer(w[0]), r2 = integer(w[1]), r3 = integer(w[2]);
                field = "an orbital index";
                const long m = static_cast<long>(integer(w[3])), nn = static_cast<long>(integer(w[4]));
                field = "the real part of an element";
                const double re = number(w[5]);
                field = "the imaginary part of an element";
                // Read for the check alone: the value is dropped, but an unusable one still
                // refuses the file.
                number(w[6]);
                // This is no NumberFieldError, so the user is asked; on Yes the record is skipped
                // and reading goes on.
                if (m < 1 || nn < 1)
                    throw std::out_of_range("Line " + std::to_string(ln) + ": the orbital indices " +
                                            std::to_string(m) + ", " + std::to_string(nn) + " lie below 1");
                // Only the elements within the home cell are kept, and the records of other
                // lattice vectors are checked and passed over. The doubles hold whole numbers, so
                // comparing them with 0 is exact.
                if (r1 == 0 && r2 == 0 && r3 == 0 && m <= nall && nn <= nall) {
                    Hall(m, nn) = re;
                    found = true;
                }
            } catch (const std::exception& e) {
                if (failed(e)) return res;
            }
        }
        if (!found) {
            res.message = "The file holds no Hamiltonian records for the lattice vector (0, 0, 0).";
            return res;
        }
    } else if (ntype == kW90Block) {
        // The block layout: after the marker line "0    0    0", one line for each row i of the
        // matrix, holding the pairs "re im" of its elements (i, 1) to (i, nall).
        std::string form;
        // Names for the expected words of a row; for nall = 2 the form is "re1 im1 re2 im2", so a
        // row must hold four numbers.
        for (int j = 1; j <= nall; ++j) form += "re" + std::to_string(j) + " im" + std::to_string(j) + " ";
        const core::LineForm row(form);
        while (ln < lines.size()) {
            std::string f = lines[ln++];
            // Only the part before the first comma is compared with the marker.
            const std::size_t comma = f.find(',');
            if (comma != std::string::npos) f.resize(comma);
            const std::size_t b = f.find_first_not_of(" \t");
            // The blanks inside the marker count: four between the zeros. Only those around it are
            // ignored.
            if (b == std::string::npos || trimRight(f.substr(b)) != "0    0    0") continue;
            found = true;
            for (int i = 1; i <= nall; ++i) {
                try {
                    field = "row " + std::to_string(i) + " of the matrix";
                    if (!nextLine()) {
                        // Ends the row loop after this fault; otherwise the same question would
                        // come up again for every remaining row.
                        i = nall;
                        throw std::runtime_error("Input past end of file");
                    }
                    const core::LineWords w = lineWords(row);
                    for (int j = 1; j <= nall; ++j) {
                        field = "the real part of element (" + std::to_string(i) + ", " + std::to_string(j) + ")";
                        // Words count from 0 and elements from 1: element 3 has its real part in
                        // word 4 and its imaginary part in word 5.
                        const double re = number(w[static_cast<std::size_t>(2 * j - 2)]);
                        field = "the imaginary part of element (" + std::to_string(i) + ", " + std::to_string(j) + ")";
                        number(w[static_cast<std::size_t>(2 * j - 1)]);
                        Hall(i, j) = re;
                        // Elements below a ten-thousandth of the first diagonal element are set to
                        // 0: with H(1, 1) = 5 the limit is 0.0005, so 0.0003 goes. This needs row
                        // 1 to be read first, as the loop does.
                        if (std::fabs(Hall(1, 1)) * 0.0001 > std::fabs(Hall(i, j))) Hall(i, j) = 0;
                    }
                } catch (const std::exception& e) {
                    if (failed(e)) return res;
                }
            }
        }
        if (!found) {
            res.message = "The file holds no block marked \"0    0    0\" (the lattice vector (0, 0, 0)).";
            return res;
        }
    } else {
        // The blanks on both sides belong to the mark: type 1 would otherwise be found in 11 or 21
        // as well.
        const std::string atomMark = "      " + std::to_string(nw90atom) + " ";
        // Reads n rows from line li on and leaves li behind the last one. False means the caller
        // has to return res at once.
        auto readRows = [&](std::size_t& li, DMatrix& M) -> bool {
            for (int i = 1; i <= n; ++i) {
                try {
                    if (li >= lines.size()) {
                        li = lines.size();
                        throw std::runtime_error("Input past end of file");
                    }
                    StrArray w;
                    splitlineitems(lines[li++], w);
                    field = "a potential element";
                    // The first five items of a line are passed over, so item 6 is column 1. The
                    // values are turned from Ry to eV, the unit the projection expects. li has
                    // already moved on and so is the line's number from 1.
                    for (long fi = 6; fi <= w.ubound(); ++fi) M(i, fi - 5) = onFileLine(li, [&] { return strictNumber(w(fi)); }) * kEvPerRy;
                } catch (const std::exception& e) {
                    if (failed(e)) return false;
                }
            }
            return true;
        };
        for (std::size_t li = 0; li < lines.size();) {
            const std::string line = lines[li++];
            if (line.find("SLater integraL F^2L") != std::string::npos) {
                try {
                    StrArray w;
                    splitlineitems(line, w);
                    // The items 1 to 3 used below are the atom type, the rank and the value.
                    if (w.ubound() < 3) throw std::runtime_error("Input past end of line: " + line);
                    field = "the rank of a Slater integral";
                    const double rank = onFileLine(li, [&] { return strictNumber(w(2)); });
                    // Compared as numbers before any conversion: a rank or atom type beyond the
                    // integers (5e9, -4e9) is no line of this atom.
                    const double half = vb::roundHalfEven(rank / 2);
                    field = "the atom type of a Slater integral";
                    const double type = std::trunc(onFileLine(li, [&] { return strictNumber(w(1)); }));
                    // Half the rank is the slot: F^4 gives 2, F^6 gives 3. Anything outside 0 to 3
                    // becomes -1 and is passed over, and the test below also drops ranks above 2l,
                    // such as F^6 for a d shell.
                    const int cidx = half >= 0 && half <= 3 ? static_cast<int>(half) : -1;
                    if (type == nw90atom && cidx <= l && cidx >= 0) {
                        field = "a Slater integral";
                        // From Ry to eV, then to meV by the 1000 and on to cm^-1; 1 Ry comes out
                        // near 109737 cm^-1.
                        double cm = onFileLine(li, [&] { return strictNumber(w(3)); }) * kEvPerRy * kCmPerMeV * 1000;
                        res.slater[static_cast<std::size_t>(cidx)] = cm;
                        // The rank as split, with the blank that ended it.
                        linePRINT("Slater integral F^" + w(2) + "  = " + formatField(cm, "#####0.##", 0) +
                                  "cm^-1 for atom type#" + std::to_string(nw90atom));
                    }
                } catch (const std::exception& e) {
                    if (failed(e)) return res;
                }
            }
            if (line.find("spin up   Potential real part") != std::string::npos &&
                line.find(atomMark) != std::string::npos) {
                found = true;
                // Cleared for every block found. The search goes on to the end of the text, so a
                // later block replaces an earlier one, and without this the earlier imaginary part
                // would stay beside the new real part.
                Himblock.redim(0, n, 0, n);
                if (!readRows(li, Hblock)) return res;
                if (li + 1 < lines.size()) {
                    // The heading of the imaginary part is looked for on the second line after the
                    // real rows. Both lines are consumed whether it is there or not; without it
                    // Himblock keeps its zeros.
                    const std::string& second = lines[li + 1];
                    li += 2;
                    if (second.find("Potential imaginary part") != std::string::npos && !readRows(li, Himblock))
                        return res;
                } else {
                    // Too little is left for another block, so the search ends.
                    li = lines.size();
                }
            }
        }
        if (!found) {
            res.message = "The file holds no \"spin up   Potential real part\" block of atom type " +
                          std::to_string(nw90atom) + ".";
            return res;
        }
    }

    // The block of the chosen atom (a WIEN2k block is already the chosen atom type's).
    if (!wien) {
        try {
            if (iatom > nw90atom)
                throw std::out_of_range("Subscript out of range: atom #" + std::to_string(iatom) + " of " +
                                        std::to_string(nw90atom));
            // Cuts the diagonal block of the atom from the full matrix: atom 2 with l = 2 starts
            // after 5 rows and columns, so it takes 6 to 10.
            for (int i = 1; i <= n; ++i)
                for (int j = 1; j <= n; ++j) Hblock(i, j) = Hall((iatom - 1) * n + i, (iatom - 1) * n + j);
        } catch (const std::exception& e) {
            if (failed(e)) return res;
        }
    }

    if (wien) {
        linePRINT("EECE Hamiltonian matrices (Real part)");
        printMatrix(Hblock, "##0.#####");
        linePRINT("EECE Hamiltonian matrices (Imaginary part)");
        printMatrix(Himblock, "##0.#####");
    } else {
        linePRINT("Wannier Hamiltonian matrix");
        printMatrix(Hall, "##0.#####");
    }
    linePRINT(hashLine());
    linePRINT(wien ? "Crystal field parameters (k q ReBkq ImBkq) derived from Wien2k eece results:"
                   : "Crystal field parameters derived from the Wannier90 Hamiltonian (k q ReBkq ImBkq):");

    DMatrix Hre(0, n, 0, n), Him(0, n, 0, n);
    w90transf_H(Hblock, Hre, Him, l, ntype);
    // Has to follow w90transf_H, which has just set Him to zero for this layout.
    if (wien) Him = Himblock;
    // The elements are in eV; this factor makes the parameters cm^-1.
    projectOnCkq(Hre, Him, l, kCmPerMeV * 1000, res.ruvBkq, res.cfpkqlist, res.nRUV);
    // Elements up to the Single bound can still sum to parameters beyond it.
    for (int p = 1; p <= res.nRUV; ++p)
        for (int part = 1; part <= 2; ++part)
            if (!std::isfinite(res.ruvBkq(p, part)) || std::fabs(res.ruvBkq(p, part)) > core::kSingleMax) {
                res.status = W90Result::Status::NoBlock;
                res.message = std::string(part == 1 ? "Re" : "Im") + " B" + std::to_string(res.cfpkqlist(p, 1)) +
                              std::to_string(res.cfpkqlist(p, 2)) +
                              " of the Hamiltonian lies beyond what a crystal-field parameter cell holds; the "
                              "Hamiltonian elements are out of range.";
                // With the count at 0, a caller that goes by nRUV takes none of the values already
                // computed. The check stands before the printing loop, so no parameter is logged
                // either.
                res.nRUV = 0;
                return res;
            }
    for (int p = 1; p <= res.nRUV; ++p)
        linePRINT(std::to_string(res.cfpkqlist(p, 1)) + "  " + formatField(res.cfpkqlist(p, 2), "##", 1) + "   " +
                  formatField(res.ruvBkq(p, 1), "##0.##", 1) + "  " + formatField(res.ruvBkq(p, 2), "##0.##", 1));
    linePRINT(hashLine());
    res.status = W90Result::Status::Done;
    return res;
}

}  // namespace converters
