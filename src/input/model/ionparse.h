// ionparse.h - the number N of f electrons from an ion text such as "Er3+:LaCl3":
// N = Z' - q with Z' = 3 (La, Ac) ... 17 (Lu, Lr), q the ion's charge.
#pragma once

#include <string>

namespace input {

struct IonParse {
    bool changed = false;     // false: the text is too short, nothing to do
    bool knownSymbol = false;
    std::string symbol;       // in capitals
    std::string chargeChar;   // the character read as the charge
    int N = 0;
};

IonParse parseIonText(const std::string& text);
// Z' of a symbol in capitals (N plus the charge), 0 when it is no lanthanide or actinide.
int ionZprime(const std::string& symbol);

}  // namespace input
