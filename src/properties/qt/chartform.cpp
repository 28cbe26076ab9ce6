// chartform.cpp - the chart window.
#include "properties/qt/chartform.h"

#include <QApplication>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMenuBar>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QValueAxis>
#include <QVBoxLayout>
#include <cmath>

#include "core/boxnumbers.h"
#include "platform/qt/windowplacement.h"
#include "platform/atomicfile.h"
#include "input/model/inputshared.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/vbtext.h"
#include "properties/chartmath.h"
#include "properties/chiresults.h"
#include "fitting/statewindowlink.h"
#include "platform/savenames.h"
#include "platform/xlsx.h"
#include "session/session.h"
#include "shell/programinfo.h"
#include "properties/qt/svgpicture.h"
#include "shell/frmabout.h"
#include "windows/windowaccess.h"
#include "shell/settings.h"
#include "shell/helpviewer.h"

namespace {
// The limits of the axes: min x, max x, min y and max y, words parted by blanks or ";".
const core::NumberBox kAxisLimitsBox{"Set min and max of axes", "[xmin] [xmax] [ymin] [ymax]", {}, ";"};
// Twips per pixel at 96 dots per inch (1440 / 96). The divisions are whole-number ones: 10995 / 15
// gives a 733 pixel wide window, and 400 / 15 gives 26, not 26.7.
constexpr int kTw = 15;
}

// The window has no parent, so the main widget's destroyed signal has to delete it. The chart is
// also the context object of that connection: if the chart is closed first, the connection goes
// with it and the lambda cannot delete it a second time.
chartform* chartform::create() {
    auto* c = new chartform(nullptr);
    if (QWidget* m = windowaccess::mainWidget()) QObject::connect(m, &QObject::destroyed, c, [c] { delete c; });
    return c;
}

chartform::chartform(QWidget* parent) : QMainWindow(parent) {
    placement::openWholly(this, "chartform");
    setWindowFlag(Qt::Window, true);
    // Closing the window deletes it, so a pointer from create() must not be used after the user
    // may have closed the chart.
    setAttribute(Qt::WA_DeleteOnClose, true);
    setObjectName("chartform");
    setWindowTitle("Chart");
    resize(10995 / kTw, 7710 / kTw);
    auto* c = new QWidget(this);
    // The chart and its picture in the window's larger face; the menu bar keeps the program's.
    QFont f = QApplication::font();
    f.setPointSize(12);
    c->setFont(f);
    auto* lay = new QVBoxLayout(c);
    lay->setContentsMargins(0, 0, 0, 0);
    chart_ = new QChart;
    view_ = new QChartView(chart_, c);
    view_->setObjectName("MSChart1");
    view_->setRenderHint(QPainter::Antialiasing);
    lay->addWidget(view_);
    Picture1 = new QLabel(c);
    Picture1->setObjectName("Picture1");
    Picture1->setToolTip("This is just an image of a chart copied or opened from another source. It cannot be edited. "
                         "You should choose [Edit->Recover Chart] for the original chart.");
    Picture1->hide();
    lay->addWidget(Picture1);
    setCentralWidget(c);
    // Captions are 1-based with slot 0 left empty; drawChart names curve j from slot j + 2, so the
    // first curve takes slot 2.
    chicaptions.assign(6, "");
    buildMenus();
    // A new size of the chart lays its legend out again (a corner legend is placed by hand).
    connect(chart_, &QGraphicsWidget::geometryChanged, this, [this] { applyLegend(); });
}

void chartform::buildMenus() {
    QMenuBar* mb = menuBar();
    // Handlers hang on triggered, which Qt emits when the user picks an action but not on
    // setChecked(). That lets setXLog, mnushowmajorg_Click and others correct ticks without
    // calling themselves again. By the time a handler runs, Qt has already flipped a checkable
    // action, so isChecked() gives the new state.
    auto item = [this](QMenu* m, const QString& caption, const char* name, std::function<void()> f, bool checkable = false,
                       bool checked = false) {
        QAction* a = m->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(checkable);
        a->setChecked(checked);
        connect(a, &QAction::triggered, this, [f] { f(); });
        return a;
    };
    QMenu* file = mb->addMenu("&File");
    item(file, "&Open", "open", [this] { open_Click(); });
    item(file, "&New", "mnunew", [] { plotmagneticChi_Click(); });
    item(file, "&Save", "save", [this] { save_Click(); });
    item(file, "&Print", "print", [this] { print_Click(); });
    item(file, "E&xit", "exit", [this] { close(); });
    QMenu* edit = mb->addMenu("&Edit");
    // The enabled states are worked out again each time the menu opens, so paste, open and recover
    // need not keep them up to date.
    connect(edit, &QMenu::aboutToShow, this, [this] { edit_Click(); });
    item(edit, "&Copy to clipboard", "copy", [this] { copy_Click(); })->setShortcut(QKeySequence("Ctrl+C"));
    item(edit, "&Paste from clipboard", "paste", [this] { paste_Click(); })->setShortcut(QKeySequence("Ctrl+V"));
    recoverchart = item(edit, "&Recover chart", "recoverchart", [this] { recoverchart_Click(); });
    axislimits = item(edit, "Axis &Limits", "axislimits", [this] { axislimits_Click(); });
    QMenu* scale = edit->addMenu("&Axis scale");
    axisscale = scale->menuAction();
    // The linear and log items are independent check boxes, not an action group; setXLog and
    // setYLog keep exactly one of each pair ticked.
    linearxaxis = item(scale, "x-axis in linear scale", "linearxaxis", [this] { setXLog(false); }, true, true);
    logxaxis = item(scale, "x-axis in log scale", "logxaxis", [this] { setXLog(true); }, true);
    yaxislinear = item(scale, "y-axis in linear scale", "yaxislinear", [this] { setYLog(false); }, true, true);
    yaxislog = item(scale, "y-axis in log scale", "yaxislog", [this] { setYLog(true); }, true);
    QMenu* foot = edit->addMenu("&Footnote");
    mnufootnoteshow = item(foot, "&Show/Hide", "mnufootnoteshow", [this] { mnufootnoteshow_Click(); }, true);
    item(foot, "&Edit", "addfootnote", [this] { addfootnote_Click(); });
    mnuview = mb->addMenu("&View");
    QMenu* kind = mnuview->addMenu("&Type of graph");
    item(kind, "&A. Susceptibility vs Temp", "mnugraphST", [this] { graphKind(10); });
    item(kind, "B. Inverse Susceptibility vs Temp", "mnugraphIST", [this] { graphKind(20); });
    item(kind, "C. Susceptibility vs Inverse Temp", "mnugraphSIT", [this] { graphKind(30); });
    mnushowmajorg = item(mnuview, "Show &Major Grids", "mnushowmajorg", [this] { mnushowmajorg_Click(); }, true, true);
    mnushowminorg = item(mnuview, "Show M&inor Grids", "mnushowminorg", [this] { mnushowminorg_Click(); }, true);
    mnushowlegend = item(mnuview, "&Show Legend", "mnushowlegend", [this] { mnushowlegend_Click(); }, true, true);
    item(mnuview, "Set &Legend Position", "mnusetlegendposition", [this] { mnusetlegendposition_Click(); });
    QMenu* curves = mnuview->addMenu("&Curves to show");
    mnucurvesall = item(curves, "&All", "mnucurvesall", [this] { mnucurvesall_Click(); }, true, true);
    const char* names[4] = {"A&verage", "&x", "&y", "&z"};
    const char* objs[4] = {"mnushowcurveav", "mnushowcurvex", "mnushowcurvey", "mnushowcurvez"};
    // k is captured by value, because the loop variable is gone when the action fires.
    for (int k = 0; k < 4; ++k) mnushowcurve[k] = item(curves, names[k], objs[k], [this, k] { mnushowcurve_Click(k); }, true);
    QMenu* help = mb->addMenu("&Help");
    item(help, "Help &Manual", "mnuhelpmanual", [] { if (windowaccess::MainWindow* m = windowaccess::mainWindow()) m->mnuhelpmanual_Click(); });
    item(help, "Hints on what to do", "mnuhints", [this] { mnuhints_Click(); });
    item(help, "&Help on this window", "mnuhelpwin", [] { shell::showHelp(700); })->setShortcut(QKeySequence("F1"));
    item(help, "&About", "form2about", [this] { (new frmAbout(this))->show(); });
}

// Works in two ways. A code below 10 loads a new table and is multiplied by 10 in the caller's own
// variable; 10, 20 or 30 redraws the stored table as graph A, B or C and ignores the other
// arguments. So plotmagChi's code 1 stores the rows, becomes 10 and draws graph A, and
// graphKind(20) later redraws the same rows as B.
void chartform::plotmagnetigraph(int& chitype, int nrowsin, int nseriesin, const std::vector<std::vector<double>>& chidatain,
                                 const std::vector<std::string>& captionsin) {
    if (chitype < 10) {
        // The whole table's range: a long table evenly thinned to the rows a chart draws.
        nchiseries = std::min(nseriesin, 4);
        // The row count is clamped at both ends: a negative nrowsin counts as 0 and one larger
        // than the table as the table's size, so the iterator range on the next line stays inside
        // chidatain.
        tableRows = static_cast<int>(std::min<std::size_t>(chidatain.size(), static_cast<std::size_t>(std::max(nrowsin, 0))));
        chidata = props::chartRows(std::vector<std::vector<double>>(chidatain.begin(), chidatain.begin() + tableRows));
        // Rows are cut to five columns, in step with the five captions kept below. Shorter rows
        // are left as they are.
        for (auto& r : chidata)
            if (r.size() > 5) r.resize(5);
        nchirows = static_cast<int>(chidata.size());
        chicaptions.assign(6, "");
        for (std::size_t k = 1; k < captionsin.size() && k <= 5; ++k) chicaptions[k] = captionsin[k];
        // Without this step the tests below would not match; 1 becomes 10, 2 becomes 20 and 3
        // becomes 30.
        chitype *= 10;
        setWindowTitle(QString::fromStdString(props::chartCaption(chartTag.toStdString())));
    }
    props::GraphKind k;
    if (chitype == 10) k = props::GraphKind::A;
    else if (chitype == 20) k = props::GraphKind::B;
    else if (chitype == 30) k = props::GraphKind::C;
    else {
        // A code outside the three kinds, such as 4 turned into 40, just brings the window up:
        // tag, kind_ and the drawn curves stay as they were.
        show();
        return;
    }
    props::GraphTitles t = props::graphTitles(k);
    // A non-empty tag is what the other methods take as the sign that a graph has been drawn: the
    // scale commands redraw, copy_Click copies and Recover chart is enabled on that test.
    tag = QString(QChar(t.letter));
    kind_ = k;
    if (nchirows < tableRows)
        t.chart += " (" + std::to_string(nchirows) + " of the table's " + std::to_string(tableRows) + " rows drawn)";
    drawChart(props::graphCurves(k, chidata, nchiseries), t.chart, t.x, t.y);
    show();
    activateWindow();
}

// Counts the points really held by each series, in curve order. With a log axis this can be less
// than the number of rows, since drawChart leaves out values that are not positive.
std::vector<int> chartform::pointsPerCurve() const {
    std::vector<int> n;
    for (QAbstractSeries* s : chart_->series())
        if (auto* l = qobject_cast<QLineSeries*>(s)) n.push_back(static_cast<int>(l->count()));
    return n;
}

// Rebuilds the series, ranges, titles and axes from scratch, and brings the chart back in front of
// a pasted or opened picture. The xLog and yLog flags are read, not reset, so the chosen scales
// carry over from one graph kind to the next.
void chartform::drawChart(const std::vector<std::vector<std::pair<double, double>>>& curves, const std::string& title,
                          const std::string& xtitle, const std::string& ytitle) {
    Picture1->hide();
    view_->show();
    chart_->removeAllSeries();
    // removeAxis hands ownership back to the caller, so each axis has to be deleted here or it
    // would leak.
    for (QAbstractAxis* a : chart_->axes()) {
        chart_->removeAxis(a);
        delete a;
    }
    emptyGraph_ = true;
    bool first = true;
    for (std::size_t j = 0; j < curves.size(); ++j) {
        auto* s = new QLineSeries;
        s->setName(QString::fromStdString(props::seriesName(kind_, j + 2 < chicaptions.size() ? chicaptions[j + 2] : "")));
        for (const auto& [x, y] : curves[j]) {
            // Points a logarithmic axis cannot show are left out.
            if ((xLog && !(x > 0)) || (yLog && !(y > 0))) continue;
            s->append(x, y);
            // The first point kept seeds all four limits, so values of the previous graph cannot
            // widen the new range. Skipped points do not count: on a log x-axis, x values 0, 2 and
            // 300 give a range of 2 to 300.
            if (first) { xmin = xmax = x; ymin = ymax = y; first = false; }
            xmin = std::min(xmin, x); xmax = std::max(xmax, x);
            ymin = std::min(ymin, y); ymax = std::max(ymax, y);
        }
        if (s->count() > 0) emptyGraph_ = false;
        // A curve without points is added too, so that series k still matches entry k of the
        // curves menu in showselectedCurves. The chart owns the series from here on.
        chart_->addSeries(s);
    }
    std::string shownTitle = emptyGraph_ ? title + " (no points to show)" : title;
    // Points at the lowest temperatures that would flatten every curve onto the axis are left
    // above the plot, and the title says so.
    if (const auto v = emptyGraph_ ? std::nullopt : props::readableView(kind_, curves, yLog)) {
        // Only the limits change here; the points outside them stay in the series and come into
        // view again if the user sets wider axis limits.
        xmin = v->xlo;
        xmax = v->xhi;
        ymin = v->ylo;
        ymax = v->yhi;
        shownTitle += " (" + v->note + ")";
    }
    chart_->setTitle(QString::fromStdString(shownTitle));
    // Each drawing starts again from automatic ranges and from legend position 1, the top.
    autoScale = true;
    legendPositionCode = 1;
    legendShown = true;
    // This first call creates the axes, as the old ones were deleted above and the titles need an
    // axis to be set on. The second call below rebuilds them with the reset grid flags and carries
    // the titles over.
    applyAxes();
    if (auto* x = chart_->axes(Qt::Horizontal).value(0)) x->setTitleText(QString::fromStdString(xtitle));
    if (auto* y = chart_->axes(Qt::Vertical).value(0)) y->setTitleText(QString::fromStdString(ytitle));
    majorGrid_ = true;
    minorGrid_ = false;
    applyAxes();
    applyLegend();
    showselectedCurves();
}

// Replaces both axes with new ones built from the current limits, scale flags and grid flags. They
// are rebuilt and not adjusted because the linear and log axes are different Qt classes.
void chartform::applyAxes() {
    // The titles live only on the axes themselves, so they must be read before the old axes are
    // deleted.
    QString xt, yt;
    if (auto* a = chart_->axes(Qt::Horizontal).value(0)) xt = a->titleText();
    if (auto* a = chart_->axes(Qt::Vertical).value(0)) yt = a->titleText();
    for (QAbstractAxis* a : chart_->axes()) {
        chart_->removeAxis(a);
        delete a;
    }
    auto make = [&](bool log, double lo, double hi, int div) -> QAbstractAxis* {
        if (log) {
            auto* a = new QLogValueAxis;
            a->setBase(10);
            // Eight minor ticks fall between two powers of ten, for example 2 to 9 between 1 and
            // 10.
            a->setMinorTickCount(minorGrid_ ? 8 : 0);
            // A log axis cannot start at zero or below. Typed limits count only if both are
            // positive and in order; otherwise a lower limit that is not positive becomes a
            // thousandth of the upper, so 0 and 300 give 0.3 to 300. With an upper limit of zero
            // or less no range is set.
            if (!autoScale && lo > 0 && hi > lo) a->setRange(lo, hi);
            else if (hi > 0) a->setRange(lo > 0 ? lo : hi / 1000, hi);
            return a;
        }
        // Limits that are equal or reversed are centred on the lower one: 5 and 5 give 4 to 6, and
        // 10 and 5 give 9 to 11. A lower limit that is not a number gives 0 to 1.
        auto* a = new QValueAxis;
        // A single value (or none) still gets a range the axis can divide.
        if (hi > lo) a->setRange(lo, hi);
        else if (std::isfinite(lo)) a->setRange(lo - 1, lo + 1);
        else a->setRange(0, 1);
        // Automatic ranges are widened to round numbers with a tick count to suit. Typed limits
        // are kept exactly and cut into div equal parts, which takes one tick more than there are
        // parts: 5 divisions need 6 ticks.
        if (autoScale) a->applyNiceNumbers();
        else a->setTickCount(div + 1);
        a->setMinorTickCount(minorGrid_ ? 4 : 0);
        return a;
    };
    QAbstractAxis* x = make(xLog, xmin, xmax, xDivisions);
    QAbstractAxis* y = make(yLog, ymin, ymax, yDivisions);
    x->setTitleText(xt);
    y->setTitleText(yt);
    for (QAbstractAxis* a : {x, y}) {
        a->setGridLineVisible(majorGrid_);
        a->setMinorGridLineVisible(minorGrid_);
    }
    // The axes must belong to the chart before a series can be attached to them, and the chart
    // owns them from here on.
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);
    // Removing the old axes detached the series, so each one has to be attached to both new axes
    // or it would no longer follow their ranges.
    for (QAbstractSeries* s : chart_->series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
}

// Lays out the footnote band, then the legend. The order matters: the footnote sets the bottom
// margin, and the legend's band and the plot area are measured inside the margins.
void chartform::applyLegend() {
    // Changes to the margins and the layout made here can come back through the chart's
    // geometryChanged signal; the flag stops that from starting the layout again inside itself.
    // The flag is cleared at the very end, so an early return added in between would block every
    // later call.
    if (inLegendLayout_ || !chart_) return;
    inLegendLayout_ = true;
    QLegend* l = chart_->legend();
    const props::LegendPlace place = props::legendPlace(legendPositionCode);
    // The legend's state and position are noted now, because putting it back into the layout below
    // moves it.
    const bool wasDetached = !l->isAttachedToChart();
    const QPointF keptAt = l->geometry().topLeft();
    // Footnote: its text at the bottom left, wrapped to the chart's width, in a band below the
    // plot of 400 twips or the wrapped text's height, whichever is more.
    QGraphicsTextItem* foot = nullptr;
    // The chart has text items of its own, so the footnote is recognised by the mark in its data
    // slot 0. Finding it again means one item is reused from call to call; as a child of the chart
    // it is deleted with it.
    for (QGraphicsItem* k : chart_->childItems())
        if (auto* t = dynamic_cast<QGraphicsTextItem*>(k); t && t->data(0).toString() == "footnote") foot = t;
    if (!foot) {
        foot = new QGraphicsTextItem(chart_);
        foot->setData(0, "footnote");
    }
    foot->setPlainText(footnoteVisible ? footnote : QString());
    // The width leaves 10 pixels free on each side, with 40 as the least for a very narrow chart.
    // It must be set before the height is asked for, since the wrapping decides the height.
    foot->setTextWidth(std::max(40.0, chart_->size().width() - 20));
    // The minimum is 26 pixels (400 / 15); a wrapped text 40.3 pixels high gets a band of 41.
    const int band = std::max(400 / kTw, static_cast<int>(std::ceil(foot->boundingRect().height())));
    QMargins m = chart_->margins();
    m.setBottom(footnoteVisible ? 20 + band : 20);
    chart_->setMargins(m);
    // Qt's own layout leaves the legend's band on its side; a corner (or Custom) then takes the
    // legend out of the layout, keeps the plot area that band left, and places the legend at the
    // start or end of the band.
    chart_->setPlotArea(QRectF());
    // A legend taken out of the layout by an earlier call has to rejoin it first, or Qt would
    // reserve no band for it and there would be nothing to measure below.
    if (wasDetached) l->attachToChart();
    l->setVisible(legendShown);
    switch (place.side) {
    case props::LegendSide::Left: l->setAlignment(Qt::AlignLeft); break;
    case props::LegendSide::Right: l->setAlignment(Qt::AlignRight); break;
    case props::LegendSide::Bottom: l->setAlignment(Qt::AlignBottom); break;
    default: l->setAlignment(Qt::AlignTop); break;
    }
    if (legendShown && place.along != props::LegendAlong::Centre && chart_->layout()) {
        // Forces the layout to run now and not at the next event, so that the plot area and the
        // legend's geometry read next belong to the new margins and side.
        chart_->layout()->invalidate();
        chart_->layout()->activate();
        const QRectF plot = chart_->plotArea();
        const QRectF band = l->geometry();
        // The markers in one row: each its box, its label and a gap.
        const QFontMetricsF fm(l->font());
        // For two labels 40 and 60 wide in a font 15 high this gives 16 + (40 + 15 + 14) + (60 +
        // 15 + 14) = 174 pixels. Markers of hidden curves take no room.
        double want = 16;
        for (QLegendMarker* mk : l->markers())
            if (mk->isVisible()) want += fm.horizontalAdvance(mk->label()) + fm.height() + 14;
        const double w = std::min<double>(want, band.width());
        // Only after the band is measured may the legend leave the layout. The plot area is then
        // pinned, since Qt would otherwise spread the plot over the space the legend gave up.
        l->detachFromChart();
        chart_->setPlotArea(plot);
        // The old position is kept only if the legend was already free. On the first change from
        // an attached position to Custom there is none to keep, so it is placed at the start of
        // the band, and later layouts leave it there.
        const bool keep = place.along == props::LegendAlong::Kept && wasDetached;
        const double left = props::legendLeft(place.along == props::LegendAlong::Kept && !keep ? props::LegendAlong::Start
                                                                                            : place.along,
                                              plot.left(), plot.right(), w, keptAt.x());
        l->setGeometry(QRectF(left, keep ? keptAt.y() : band.top(), w, band.height()));
        l->update();
    }
    // The band's lower edge sits 10 pixels above the chart's bottom, inside the margin of 20 +
    // band reserved above.
    foot->setPos(10, chart_->size().height() - 10 - band);
    foot->setVisible(footnoteVisible);
    view_->setToolTip(footnote);
    inLegendLayout_ = false;
}

void chartform::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    if (chart_) applyLegend();
}

// The code is a by-value parameter because plotmagnetigraph takes it by reference. Codes of 10 and
// more redraw the stored rows, so the empty table and captions are not looked at.
void chartform::graphKind(int code) { plotmagnetigraph(code, 0, 0, {}, {}); }

// Redraws the whole graph and not just the axes, because drawChart drops points with x not above 0
// on a log axis; going back to linear has to fetch them from the stored table again.
void chartform::setXLog(bool on) {
    xLog = on;
    linearxaxis->setChecked(!on);
    logxaxis->setChecked(on);
    if (!tag.isEmpty()) {
        int code = tag == "A" ? 10 : tag == "B" ? 20 : 30;
        const bool a = autoScale;
        plotmagnetigraph(code, 0, 0, {}, {});
        (void)a;
    }
}

// The same for the y-axis, where it is the points with y not above 0 that come and go.
void chartform::setYLog(bool on) {
    yLog = on;
    yaxislinear->setChecked(!on);
    yaxislog->setChecked(on);
    if (!tag.isEmpty()) {
        int code = tag == "A" ? 10 : tag == "B" ? 20 : 30;
        plotmagnetigraph(code, 0, 0, {}, {});
    }
}

// The box opens with the four current limits, so they can be edited in place. Limits are taken
// from the left, and those not given keep their values: "2 300" changes the x-axis alone.
void chartform::axislimits_Click() {
    const std::string cur = vb::CStr(xmin) + " " + vb::CStr(xmax) + " " + vb::CStr(ymin) + " " + vb::CStr(ymax);
    auto a = platform::inputBox("Give limits of axes:min  x, max x, min y and max y", "Set min and max of axes", cur);
    if (!a) return;
    // The whole answer, each limit a number of a coordinate's range ("1,234.5", 1e-400 or a fifth
    // word refused, and the axes left as they were).
    const core::BoxAnswer r = core::readBox(kAxisLimitsBox, *a);
    if (!r.ok) {
        platform::msgBox(r.problem, platform::Buttons::OK, platform::Icon::Exclamation, "Set min and max of axes");
        return;
    }
    std::vector<double> v;
    for (std::size_t i = 0; i < r.values.size() && r.has(i); ++i) v.push_back(r[i]);
    if (v.empty()) return;
    // Has to be off before applyAxes runs, or the typed limits would be rounded outwards.
    autoScale = false;
    if (v.size() >= 1) xmin = v[0];
    if (v.size() >= 2) xmax = v[1];
    // The division count follows the new width only if both ends were given; otherwise 0 is passed
    // as the width. "2 300" passes 298 for x and 0 for y.
    xDivisions = props::axisDivisions(v.size() >= 2 ? std::fabs(v[1] - v[0]) : 0, xDivisions, xLog);
    if (v.size() >= 3) ymin = v[2];
    if (v.size() >= 4) ymax = v[3];
    yDivisions = props::axisDivisions(v.size() >= 4 ? std::fabs(v[3] - v[2]) : 0, yDivisions, yLog);
    applyAxes();
}

// Cancel and a blank answer both hide the footnote but keep its old text, so Show/Hide can bring
// it back. The trimmed copy serves only for the blank test; the text is stored as typed.
void chartform::addfootnote_Click() {
    auto a = platform::inputBox("Give notes to this graph", "Add Footnote to Graph", footnote.toStdString());
    if (a && !vb::RTrim(*a).empty()) {
        footnoteVisible = true;
        footnote = QString::fromStdString(*a);
    } else {
        footnoteVisible = false;
    }
    mnufootnoteshow->setChecked(footnoteVisible);
    applyLegend();
}

void chartform::mnufootnoteshow_Click() {
    footnoteVisible = mnufootnoteshow->isChecked();
    // With no text yet, the footnote shows chartTag, which plotmagChi sets to the path of the
    // plotted table.
    if (footnoteVisible && footnote.isEmpty()) footnote = chartTag;
    applyLegend();
}

QImage chartform::renderChart() const {
    // The image is at least 400 by 300, each side on its own: a view of 350 by 600 gives 400 by
    // 600. A new QImage holds undefined pixels, so it is filled with white before the view is
    // drawn on it.
    QImage img(view_->size().expandedTo(QSize(400, 300)), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const_cast<QChartView*>(view_)->render(&p);
    return img;
}

void chartform::copy_Click() {
    // Cleared first, so when there is neither a drawn graph nor a picture the clipboard ends up
    // empty instead of keeping older content.
    QApplication::clipboard()->clear();
    // If neither widget is visible the chart counts as the one shown; edit_Click uses the same
    // test.
    if (view_->isVisible() || !Picture1->isVisible()) {
        if (!tag.isEmpty()) QApplication::clipboard()->setImage(renderChart());
    } else if (!Picture1->pixmap().isNull()) {
        QApplication::clipboard()->setPixmap(Picture1->pixmap());
    }
}

void chartform::paste_Click() {
    const QImage img = QApplication::clipboard()->image();
    if (!img.isNull()) Picture1->setPixmap(QPixmap::fromImage(img));
    Picture1->show();
    view_->hide();
    // The View commands act on the chart, which is now hidden; recoverchart_Click enables them
    // again.
    mnuview->setEnabled(false);
}

// The chart was merely hidden behind the picture, so its curves, axes and legend are still there
// and nothing has to be redrawn from the table.
void chartform::recoverchart_Click() {
    view_->show();
    Picture1->hide();
    mnuview->setEnabled(true);
    setWindowTitle(chartTag);
    update();
}

// Returns false before the window is touched if Qt cannot load the file, so the caller can report
// it while the present chart stays on show.
bool chartform::showPicture(const QString& path) {
    QPixmap pm(path);
    if (pm.isNull()) return false;
    show();
    setWindowTitle(path);
    Picture1->setPixmap(pm);
    Picture1->show();
    view_->hide();
    // The menu bar's height is added so that it does not take room from the picture.
    resize(pm.width(), pm.height() + menuBar()->sizeHint().height());
    return true;
}

void chartform::open_Click() {
    QString f = qtdialogs::dialogs().openFile(this, "Get graph or image file",
                                               qtdialogs::qtFilter("Pictures(*.png;*.bmp;*.jpg)|*.png;*.bmp;*.jpg;*.jpeg|All files|*.*"),
                                               QString::fromStdString(shell::proposedUserPath(dialogFileName.toStdString())));
    if (f.isEmpty() || !QFileInfo::exists(f)) return;
    dialogFileName = f;
    if (!showPicture(f))
        platform::msgBox("Invalid picture: " + f.toStdString(), platform::Buttons::OK, platform::Icon::Exclamation, "Tessalin");
}

// Returns true only once the file is written; a cancelled dialog gives false just as a failure
// does.
bool chartform::save_Click() {
    // The base of the proposal: this window's own table, else this window's last file, else the
    // parameter file (each only while it names an existing file).
    std::string base;
    if (!chartTag.isEmpty() && QFileInfo::exists(chartTag)) base = chartTag.toStdString();
    else if (!dialogFileName.isEmpty() && QFileInfo::exists(dialogFileName)) base = dialogFileName.toStdString();
    else base = input::parFileName;
    const QString proposed = QString::fromStdString(shell::proposedUserPath(props::chartSaveName(base, tag.toStdString())));
    // The picture is saved only when the chart is hidden and there is a pixmap to save; in any
    // other case the chart is.
    const bool chartShown = view_->isVisible() || Picture1->pixmap().isNull();
    // The dialog and the document are named after the graph they hold.
    const QString graph = chartShown && !tag.isEmpty() ? QString::fromStdString(props::graphTitles(kind_).chart).trimmed() : QString();
    QString f = qtdialogs::dialogs().saveFile(this, graph.isEmpty() ? QString("Save Picture") : "Save Picture: " + graph,
                                               qtdialogs::qtFilter(QString::fromStdString(props::pictureFilter())), proposed,
                                               props::pictureFilterShowing(proposed.toStdString()));
    if (f.isEmpty()) return false;
    // The format of the name's extension, else of the filter chosen (its extension is then added);
    // the clipboard is left alone.
    std::string name = f.toStdString();
    const props::PictureFormat format = props::pictureFormat(name, qtdialogs::dialogs().lastSaveFilterIndex());
    // The name can come back with an extension added, so f is refreshed before it is used for the
    // title, the messages and the write.
    f = QString::fromStdString(name);
    // Each format is drawn into memory first and then saved through the one atomic writer: a
    // full disk or a file-size limit leaves the old file as it was and says so.
    QByteArray bytes;
    QString failure;
    if (format == props::PictureFormat::Png || format == props::PictureFormat::Bmp) {
        QImage img = chartShown ? renderChart() : Picture1->pixmap().toImage();
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly) || !img.save(&buffer, format == props::PictureFormat::Png ? "PNG" : "BMP"))
            failure = "The picture could not be drawn.";
    } else {
        // The same minimum size as in renderChart, so the vector formats and the bitmaps of one
        // chart have equal dimensions.
        const QSize size = chartShown ? view_->size().expandedTo(QSize(400, 300)) : Picture1->pixmap().size();
        // Shared by the SVG and PDF branches: the view is painted through the given painter, so
        // curves and text stay vectors, while a pasted picture goes in as a bitmap.
        auto paintOn = [&](QPainter& p) {
            if (chartShown) view_->render(&p, QRectF(QPointF(0, 0), QSizeF(size)), view_->rect());
            else p.drawPixmap(0, 0, Picture1->pixmap());
        };
        if (format == props::PictureFormat::Svg) {
            if (!drawSvgPicture(size, paintOn, bytes)) failure = "The drawing could not be started.";
        } else {
            // A PDF page of the picture's size at 96 dots per inch, drawn as vectors.
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter pdf(&buffer);
            pdf.setTitle(graph.isEmpty() ? QFileInfo(f).completeBaseName() : graph);
            pdf.setCreator("Tessalin");
            pdf.setResolution(96);
            // Converts pixels to millimetres: 960 pixels at 96 per inch are 10 inches, or 254 mm.
            // With the resolution also 96 and no margins, one drawing unit is one pixel and the
            // drawing fills the page.
            pdf.setPageSize(QPageSize(QSizeF(size) * 25.4 / 96, QPageSize::Millimeter));
            pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter p;
            if (!p.begin(&pdf)) {
                failure = "The document could not be drawn.";
            } else {
                paintOn(p);
                // The PDF is completed when the painter ends, so the bytes are usable only after
                // this call has succeeded.
                if (!p.end()) failure = "The document could not be drawn.";
            }
        }
    }
    if (!failure.isEmpty()) {
        platform::msgBox(failure.toStdString() + " (" + f.toStdString() + ")", platform::Buttons::OK,
                         platform::Icon::Exclamation, "Tessalin");
        return false;
    }
    // An empty answer means success. The byte array is converted with its full length, so zero
    // bytes inside a picture survive.
    if (const std::string why = platform::writeFileAtomically(f.toStdString(), bytes.toStdString()); !why.empty()) {
        platform::msgBox(why, platform::Buttons::OK, platform::Icon::Exclamation, "Tessalin");
        return false;
    }
    // Remembered only after a successful write, so a failed save does not change the name proposed
    // next time.
    dialogFileName = f;
    return true;
}

void chartform::print_Click() {
    QPrinter& printer = qtdialogs::sharedPrinter();
    const qtdialogs::PrintJob job = qtdialogs::dialogs().print(this, "Print", printer, false);
    if (!job) return;  // Cancel prints nothing
    QPainter p;
    if (!p.begin(&printer)) {
        platform::msgBox("The printer could not be started.", platform::Buttons::OK, platform::Icon::Exclamation,
                         "Error in Printing");
        return;
    }
    // Prints whichever of chart and picture is shown, by the same rule as save_Click.
    const QImage img = view_->isVisible() || Picture1->pixmap().isNull() ? renderChart() : Picture1->pixmap().toImage();
    p.drawImage(QPoint(36 / kTw, 36 / kTw), img);
    // Ending the painter can fail as well, after a good start, so it is checked separately.
    if (!p.end())
        platform::msgBox("The printer stopped while printing.", platform::Buttons::OK, platform::Icon::Exclamation,
                         "Error in Printing");
}

void chartform::mnushowmajorg_Click() {
    majorGrid_ = mnushowmajorg->isChecked();
    mnushowminorg->setEnabled(majorGrid_);
    // Minor lines do not stand without the major ones: their item is unticked and disabled.
    // Turning the major grid on again enables the item but leaves the minor grid off.
    if (!majorGrid_) {
        mnushowminorg->setChecked(false);
        minorGrid_ = false;
    }
    applyAxes();
}

void chartform::mnushowminorg_Click() {
    minorGrid_ = mnushowminorg->isChecked();
    // With minor lines on, the axes run exactly between the current limits in xDivisions and
    // yDivisions parts instead of being rounded outwards.
    if (minorGrid_) autoScale = false;
    applyAxes();
}

void chartform::mnushowlegend_Click() {
    legendShown = mnushowlegend->isChecked();
    applyLegend();
}

void chartform::mnusetlegendposition_Click() {
    auto a = platform::inputBox("Select one of the following legend positions:\r\n(0) Top Left \r\n(1) Top \r\n(2) Top Right \r\n"
                                "(3) Left \r\n(4) Right \r\n(5) Bottom Left \r\n(6) Bottom \r\n(7) Bottom Right\r\n(8) Custom \r\n",
                                "Set Legend Position", "1");
    if (!a) return;
    int p = props::legendPosition(*a);
    // A negative result means the answer names no position, and the legend stays where it is.
    if (p < 0) return;
    legendPositionCode = p;
    applyLegend();
}

// Goes by position: series k belongs to menu entry k, in the order in which drawChart added the
// curves. A curve shows if "All" or its own entry is ticked, so with nothing ticked no curve is
// drawn.
void chartform::showselectedCurves() {
    const auto s = chart_->series();
    for (int k = 0; k < s.size() && k < 4; ++k) s[k]->setVisible(mnucurvesall->isChecked() || mnushowcurve[k]->isChecked());
}

void chartform::mnucurvesall_Click() { showselectedCurves(); }

void chartform::mnushowcurve_Click(int k) {
    (void)k;
    // "All" must be unticked first, since it would otherwise keep every curve visible whatever the
    // single entries say.
    mnucurvesall->setChecked(false);
    showselectedCurves();
}

void chartform::mnuhints_Click() {
    platform::msgBox(
        "You may notice the following options or ways of analysis:\r\n"
        "(1) Show different types of curves (susceptibility vs temp or inverse of temp; or  inverse of susceptibility vs temp) from [View]->[Type of graph].\r\n"
        "(2) Change to log scale for either x and/or y axis from [Edit]->[Axis scale]. \r\n"
        "(3) Show curves for individual components (x, y, z or average) of susceptibility from [View]->[Curves to show]. \r\n"
        "(4) Change the lower and upper limits of either x and/or y axis from [Edit]->[Axis Limits].  \r\n"
        "(5) Add notes to your graph from [Edit]->[Footnote].  \r\n"
        "(6) You may paste graph onto this window but the new graph cannot be edited.\r\n",
        platform::Buttons::OK, platform::Icon::Information, "Hints for analysis of the magnetic susceptibility curves");
}

void chartform::edit_Click() {
    axislimits->setEnabled(view_->isVisible() || !Picture1->isVisible());
    axisscale->setEnabled(view_->isVisible() || !Picture1->isVisible());
    recoverchart->setEnabled(!tag.isEmpty());
}

// ---------------------------------------------------------------- the main window's plot command

namespace {
// Lives as long as the program, so the next open dialog starts from the table chosen last.
QString lastChiFile;  // the main window's dialog file name for the susceptibility tables
}  // namespace

// Reads the table completely before any window is made, so a failed read leaves no empty chart
// behind. It returns true once the chart is drawn.
bool plotmagChi(const QString& path) {
    const std::string p = path.toStdString();
    props::ReadOutcome o;
    // The form by the file's own extension (a folder named "x.xls" holds text tables too).
    if ((platform::hasExtension(p, ".xlsx") || platform::hasExtension(p, ".xls")) && shell::excelAvailable) {
        if (!QFileInfo::exists(path)) return false;
        platform::xlsx::Cells cells, held;
        const std::string err = platform::xlsx::readFirstSheet(p, cells, nullptr, &held);
        if (!err.empty()) {
            platform::msgBox(err, platform::Buttons::OK, platform::Icon::None, "Tessalin");
            return false;
        }
        o = props::readChiCells(cells, p, &held);
    } else {
        o = props::readChiText(p);
    }
    // A wrong header has its own fixed text with the reader's message in the title; other failures
    // show the reader's message itself.
    if (o.status == props::ReadStatus::BadHeader) {
        platform::msgBox("Incorrect structure of Excel for the magnetic susceptibility", platform::Buttons::OK,
                         platform::Icon::Critical, "Data file error: " + o.message);
        return false;
    }
    if (o.status != props::ReadStatus::Ok) {
        platform::msgBox(o.message, platform::Buttons::OK, platform::Icon::None, "Tessalin");
        return false;
    }
    // Every row is read; the chart draws the whole range (a long table evenly thinned).
    auto* c = chartform::create();
    c->show();
    // Must be set before plotmagnetigraph, which builds the window's title from it.
    c->chartTag = path;
    c->activateWindow();
    // A variable and not a literal, because plotmagnetigraph changes it to 10; 1 stands for a new
    // table drawn as graph A.
    int code = 1;
    c->plotmagnetigraph(code, static_cast<int>(o.table.rows.size()), 4, o.table.rows, o.table.captions);
    return true;
}

void plotmagneticChi_Click() {
    // From fitStep 1 on, the name is worked out anew at each call and replaces the one remembered
    // from the last dialog.
    if (calcRun().fitStep >= 1) {
        // The fitting window's last file when it names a susceptibility table, else the
        // parameter file's name.
        std::string base = props::proposeName(input::parFileName, "_Chi", "");
        const std::string fitFile = fitting::fitDialogFileName();
        const std::size_t at = fitFile.find("_Chi");
        // Something must stand before "_Chi": "run1_Chi.txt" has it at 4 and is taken, while a
        // bare "_Chi.txt" has it at 0 and is not.
        if (at != std::string::npos && at > 0) base = fitFile;
        lastChiFile = QString::fromStdString(base);
    }
    // A name without its extension is proposed with that of a table of the name that exists,
    // else with the first filter's; a table of the installation's folder is proposed in the
    // folder the user last chose.
    QString proposed = lastChiFile;
    // For "run1_Chi" with only "run1_Chi.txt" on disk the proposal is that file. With neither
    // table there it is "run1_Chi.xlsx" if excelAvailable is set, else "run1_Chi.txt". A name that
    // exists or already has an extension is left alone.
    if (!proposed.isEmpty() && !QFileInfo::exists(proposed) && QFileInfo(proposed).suffix().isEmpty()) {
        const std::vector<const char*> exts =
            shell::excelAvailable ? std::vector<const char*>{".xlsx", ".txt"} : std::vector<const char*>{".txt"};
        QString found;
        // The first match wins, so an .xlsx table goes before a .txt one of the same name.
        for (const char* ext : exts)
            if (QFileInfo::exists(proposed + ext)) {
                found = proposed + ext;
                break;
            }
        proposed = found.isEmpty() ? proposed + exts.front() : found;
    }
    proposed = QString::fromStdString(shell::proposedUserPath(proposed.toStdString()));
    // Run from the main window, the state window or a chart: the dialog opens over the window
    // whose command it is.
    const QString f = qtdialogs::dialogs().openFile(
        nullptr, "Give file name for magnetic susceptibility results",
        qtdialogs::qtFilter(shell::excelAvailable ? "Excel|*.xls*|plain text|*.txt|All files|*.*"
                                                  : "plain text|*.txt|All files|*.*"),
        proposed);
    if (f.isEmpty()) return;
    // Stored before the table is read, so the next dialog proposes this file even if reading it
    // fails.
    lastChiFile = f;
    plotmagChi(f);
}
