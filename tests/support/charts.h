// charts.h - the chart windows a test has opened: top-level ones and those the main window holds.
#pragma once

#include <QApplication>

#include <algorithm>
#include <vector>

#include "properties/qt/chartform.h"
#include "shell/frmmain.h"

namespace guitest {

inline std::vector<chartform*> openCharts() {
    std::vector<chartform*> v;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<chartform*>(w)) v.push_back(c);
    for (QObject* o : frmMain::instance()->children())
        if (auto* c = qobject_cast<chartform*>(o); c && std::find(v.begin(), v.end(), c) == v.end()) v.push_back(c);
    return v;
}

}  // namespace guitest
