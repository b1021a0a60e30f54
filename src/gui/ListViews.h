#pragma once
// What the program's lists share: columns sized to their content with the last one taking
// the rest of the width, a read-only model over rows computed on demand (so that a list of
// 100 000 rows costs nothing to build), and the size of a resizable window kept between
// runs.

#include <QAbstractTableModel>
#include <QObject>
#include <QStringList>
#include <functional>
#include <string>

class QTreeView;
class QWidget;

namespace zib {
class TRegFile;
}

namespace zib::gui {

// Sizes the columns of `view` to their content (the rows shown, the hundred after them and
// the last hundred), and the last one to the rest of the view's width, never less than its
// content; the last column follows the view's width as the window is resized, and the
// user may still resize any column. Fitted when the view is shown; call Fit() again once
// its rows change.
class ColumnFitter : public QObject {
    Q_OBJECT
public:
    explicit ColumnFitter(QTreeView* view);
    void Fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StretchLast();
    QTreeView* view_;
    QWidget* viewport_;
    int lastContent_ = 0;
    bool fitting_ = false;
};

// A read-only table of `rows` rows whose cells `cell(row, column, role)` gives when asked
// (Qt::DisplayRole, Qt::ToolTipRole...); an invalid QVariant for nothing.
class RowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using Cell = std::function<QVariant(int row, int column, int role)>;
    RowsModel(QStringList headers, int rows, Cell cell, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The rows changed: `rows` of them now, read again through the same cell function.
    void Reset(int rows);

private:
    QStringList headers_;
    int rows_;
    Cell cell_;
};

// Gives `window` the size kept under `name` in `settings` (when one is kept and fits on
// the screen), and keeps its size each time it is hidden: in memory for the rest of the
// run, in `settings` once SaveWindowSizes is called. `settings` may be null (nothing is
// kept); it must outlive the window.
void RememberWindowSize(QWidget* window, TRegFile* settings, const std::string& name);
// Writes the sizes kept for `settings` that differ from the stored ones (the main window
// calls it as it goes).
void SaveWindowSizes(TRegFile* settings);

}  // namespace zib::gui
