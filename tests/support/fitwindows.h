// fitwindows.h - a test of the windows of a fit on default.par: the main window shown, the
// fitting and state windows' commands installed; what the test opened (the fitting and state
// windows, the charts it made) goes at its end.
#pragma once

#include <algorithm>
#include <vector>

#include "fitting/qt/cffitform.h"
#include "properties/qt/chartform.h"
#include "properties/qt/showvector.h"
#include "support/charts.h"
#include "support/defaultpar.h"

namespace guitest {

class WindowsOfAFitTest : public DefaultParTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        main = guitest::showMainWindow("0");
        installFitMenus();
        installPropertiesWindows();
        before = guitest::openCharts();
    }
    void TearDown() override {
        for (chartform* c : guitest::openCharts())
            if (std::find(before.begin(), before.end(), c) == before.end()) delete c;
        showvector::unloadInstance();
        guitest::unloadFitWindow();
        DefaultParTest::TearDown();
    }

    std::vector<chartform*> before;   // the charts open before the test
};

}  // namespace guitest
