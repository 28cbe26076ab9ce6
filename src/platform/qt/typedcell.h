// typedcell.h - the judge of a grid's typed cells: the cell a key is typed into is noted with its
// text before the key, and when the cell is left (another cell, or another control) its new text
// is judged by the rule of the same column of the grid's file; a text the rule refuses is
// replaced by the one before, and a box says why in the reader's words. The rule becomes the
// grid's cell rule, so that a paste is judged by it too (FlexGrid::writeCells).
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>

class FlexGrid;

class TypedCellJudge : public QObject {
public:
    // Why the text of cell (row, col) is refused, "" when it is taken (a cell the rule does not
    // judge is taken).
    using Rule = std::function<std::string(int row, int col, const QString& text)>;
    // Puts the text before the key back into the cell (the window's own model too).
    using Restore = std::function<void(int row, int col, const QString& text)>;

    // Connects to the grid's keys before the window's own handlers are connected, so that the
    // text is noted before a key changes it; `window` is the context of the connections, so that
    // the window's teardown cuts them with its own. Without `restore` the grid's cell is set.
    TypedCellJudge(FlexGrid* grid, QObject* window, Rule rule, std::string title, Restore restore = {});

    // Judges the noted cell now (a command that reads the grid first); false when it was refused.
    bool check();

private:
    void note();
    FlexGrid* grid_;
    Rule rule_;
    std::string title_;
    Restore restore_;
    bool typed_ = false;
    int row_ = 0, col_ = 0;
    QString before_;
};
