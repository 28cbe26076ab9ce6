// session.cpp - the windows' one session.
#include "fitting/session.h"

Session& session() {
    static Session s;
    return s;
}
