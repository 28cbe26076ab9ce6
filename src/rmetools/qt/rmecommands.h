// rmecommands.h - the Run-menu groups of the reduced-matrix-element tools: "&Build Reduced Matrix
// Elements", "&Convert Reduced Matrix Elements", "C&ompare Reduced Matrix Elements" and
// "Compare &Energy ", and their click handlers.
#pragma once

namespace windowaccess {
class MainWindow;
}

// Adds the four groups to the main window's Run menu, after "&Plot Graph" when it is there,
// else before the launchers' separator.
void installRmeMenus(windowaccess::MainWindow* mainWindow);

namespace rmecommands {

// Handlers (each asks for what its tool needs and calls it).
void mnubuildrmzi_Click();
void mnurunzic_Click();
void mnurunhss_Click();
void mnurunthreemetic_Click();
void mnurunthreeme_Click();
void mnubuildrmeoccf_Click();
void mnuLCCFrme_Click();
void mnurundoubleto_Click();
void mnurununitop_Click();
void mnurunelectop_Click();
void mnumakecfp_Click();
void mnumakecfpap_Click();
void mnuconvertsooci_Click();
void mnuconvertss_Click();
void convertracahoptr2_Click();
void mnucheckortho_Click();
void mnuconvertnewcrossrme_Click();
void mnucomparefkRME_Click();
void mnucomparetwoEScross_Click();
void mnucompareticross_Click();
void mnucompareUkSO_Click();
void mnucompareticRME_Click();
void mnucomparemkpk_Click();
void mnucompareFIenergiescross_Click();

}  // namespace rmecommands
