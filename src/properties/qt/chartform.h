// chartform.h - the chart window: a susceptibility table drawn as chi against T (kind A),
// 1/chi against T (B) or chi against 1/T (C), over Qt Charts; or a picture. A table longer than
// a chart draws is evenly thinned over its whole range, and the title says so.
#pragma once

#include <QMainWindow>
#include <string>
#include <vector>

#include "properties/chartmath.h"

class QAction;
class QChart;
class QChartView;
class QLabel;
class QMenu;

class chartform : public QMainWindow {
    Q_OBJECT
public:
    explicit chartform(QWidget* parent = nullptr);
    // A new chart window of its own (no window it stands for: the window manager raises it
    // alone), closed with the main window.
    static chartform* create();

    // chitype below 10: a new table (rows: T then the series) replaces the stored one and the
    // code becomes 10, 20 or 30; 10, 20, 30 draw kind A, B, C from the stored table.
    void plotmagnetigraph(int& chitype, int nrowsin, int nseriesin, const std::vector<std::vector<double>>& chidatain,
                          const std::vector<std::string>& captionsin);
    // Shows a picture file in place of the chart (File Open of the main window, Open here).
    bool showPicture(const QString& path);

    // State.
    QString tag;        // chart kind letter, empty before the first chart
    QString chartTag;   // path of the plotted table
    std::vector<std::vector<double>> chidata;  // the rows drawn
    int nchirows = 0, nchiseries = 0;
    int tableRows = 0;                          // rows of the table given (nchirows when none were left out)
    std::vector<std::string> chicaptions;
    QChart* chart() const { return chart_; }
    QChartView* view() const { return view_; }
    QLabel* Picture1 = nullptr;
    QString footnote;
    bool footnoteVisible = false;
    int legendPositionCode = 1;
    bool legendShown = true;  // the chart's legend-shown flag
    bool xLog = false, yLog = false;
    bool autoScale = true;
    double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
    int xDivisions = 5, yDivisions = 5;
    QString dialogFileName;
    // Points drawn per curve (tests).
    std::vector<int> pointsPerCurve() const;
    bool emptyGraph() const { return emptyGraph_; }

    // Menu items.
    QAction *linearxaxis = nullptr, *logxaxis = nullptr, *yaxislinear = nullptr, *yaxislog = nullptr;
    QAction *mnufootnoteshow = nullptr, *mnushowmajorg = nullptr, *mnushowminorg = nullptr, *mnushowlegend = nullptr;
    QAction *mnucurvesall = nullptr, *mnushowcurve[4] = {nullptr, nullptr, nullptr, nullptr};
    QAction *axislimits = nullptr, *axisscale = nullptr, *recoverchart = nullptr;
    QMenu* mnuview = nullptr;

    // Commands.
    void graphKind(int code);
    void setXLog(bool on);
    void setYLog(bool on);
    void axislimits_Click();
    void addfootnote_Click();
    void mnufootnoteshow_Click();
    void copy_Click();
    void paste_Click();
    void recoverchart_Click();
    void open_Click();
    bool save_Click();
    void print_Click();
    void mnushowmajorg_Click();
    void mnushowminorg_Click();
    void mnushowlegend_Click();
    void mnusetlegendposition_Click();
    void mnucurvesall_Click();
    void mnushowcurve_Click(int k);
    void mnuhints_Click();
    void edit_Click();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildMenus();
    void drawChart(const std::vector<std::vector<std::pair<double, double>>>& curves, const std::string& title,
                   const std::string& xtitle, const std::string& ytitle);
    void applyAxes();
    void applyLegend();
    void showselectedCurves();
    QImage renderChart() const;

    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    bool majorGrid_ = true, minorGrid_ = false;
    bool emptyGraph_ = false;
    bool inLegendLayout_ = false;
    props::GraphKind kind_ = props::GraphKind::A;
};

// Run > "&Plot Graph" > "&Magnetic Susceptibility": asks for a table and plots it.
void plotmagneticChi_Click();
// Reads the table at `path` and plots it in a new chart window; false when nothing was drawn.
bool plotmagChi(const QString& path);
