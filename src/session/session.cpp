// session.cpp - the windows' one session.
#include "session/session.h"

Session& session() {
    static Session s;
    return s;
}

void Session::publish(CalcRun&& run, bool completed) {
    if (completed) {
        statesReplaced(last, true, true);
        last = std::move(run);
        // A failed or cancelled run never gets here, so a window comparing this count still finds
        // the same run.
        ++publishedRuns;
        return;
    }
    last.fitStepMemory.reset();
    last.derivativePattern.reset();
}
