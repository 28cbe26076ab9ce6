// ionparse.cpp - electron count of a lanthanide or actinide ion from its symbol and charge.
#include "input/model/ionparse.h"

#include <map>

#include "platform/vbtext.h"

namespace input {

// Works out an f-electron count from an ion text: parseIonText cuts off the symbol and one charge
// character, ionZprime looks up Z', and N is the difference.
int ionZprime(const std::string& s) {
    static const std::map<std::string, int> z = {
        {"LA", 3}, {"AC", 3}, {"CE", 4}, {"TH", 4}, {"PR", 5}, {"PA", 5}, {"ND", 6}, {"U", 6},
        {"PM", 7}, {"NP", 7}, {"SM", 8}, {"PU", 8}, {"EU", 9}, {"AM", 9}, {"GD", 10}, {"CM", 10},
        {"TB", 11}, {"BK", 11}, {"DY", 12}, {"CF", 12}, {"HO", 13}, {"ES", 13}, {"ER", 14}, {"FM", 14},
        {"TM", 15}, {"MD", 15}, {"YB", 16}, {"NO", 16}, {"LU", 17}, {"LR", 17}};
    auto it = z.find(s);
    return it == z.end() ? 0 : it->second;
}

IonParse parseIonText(const std::string& text) {
    IonParse p;
    std::string t = vb::LTrim(text);
    std::string c;
    // U is the one-letter symbol here, so its charge is read from the second character, not the
    // third.
    if (!t.empty() && (t[0] == 'U' || t[0] == 'u')) {
        p.symbol = "U";
        c = t.size() >= 2 ? t.substr(1, 1) : "";
    } else {
        p.symbol = vb::UCase(t.substr(0, 2));
        c = t.size() >= 3 ? t.substr(2, 1) : "";
    }
    if (c.empty()) return p;
    p.changed = true;
    p.chargeChar = c;
    int q = 0;
    if (c[0] >= '1' && c[0] <= '9') q = c[0] - '0';
    else if (c == "+") q = 1;
    else if (c == "-") q = -1;
    if (t.size() > 3 && t[3] == '-') q = -q;
    int zp = ionZprime(p.symbol);
    p.knownSymbol = zp != 0;
    // "Er3+" gives 14 - 3 = 11. An unknown symbol has Z' = 0, so N is then meaningless and
    // knownSymbol must be tested.
    p.N = zp - q;
    return p;
}

}  // namespace input
