#include "gui/ListViews.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <QWidget>
#include <QtGlobal>
#include <map>
#include <utility>

#include "core/settings/WindowSizes.h"

namespace zib::gui {

namespace {
constexpr int kMeasuredRows = 100;
}  // namespace

ColumnFitter::ColumnFitter(QTreeView* view)
    : QObject(view), view_(view), viewport_(view->viewport()) {
    view_->header()->setStretchLastSection(false);
    // The rows measured: those shown, the next hundred and the last hundred (Fit), enough
    // for the widths a reader meets and cheap at 100 000 rows.
    view_->header()->setResizeContentsPrecision(kMeasuredRows);
    view_->header()->setSectionResizeMode(QHeaderView::Interactive);
    viewport_->installEventFilter(this);
    view_->installEventFilter(this);
    connect(view_->header(), &QHeaderView::sectionResized, this, [this](int logical) {
        if (!fitting_ && logical != view_->header()->count() - 1) StretchLast();
    });
}

void ColumnFitter::Fit() {
    // Measured once shown, with the view's final font and style.
    if (!view_->isVisible()) return;
    QHeaderView* header = view_->header();
    const int n = header->count();
    if (n == 0) return;
    fitting_ = true;
    // QTreeView keeps its override protected; the view's public one is the same.
    const QAbstractItemView* view = view_;
    // Qt measures the rows shown and a thousand more; the last rows too, where the numbers
    // are the widest.
    const QAbstractItemModel* model = view_->model();
    const int rows = model ? model->rowCount(view_->rootIndex()) : 0;
    auto content = [&](int c) {
        int w = std::max(view->sizeHintForColumn(c), header->sectionSizeHint(c));
        for (int r = std::max(0, rows - kMeasuredRows); r < rows; ++r)
            w = std::max(w, view->sizeHintForIndex(model->index(r, c, view_->rootIndex())).width());
        return w;
    };
    for (int c = 0; c < n - 1; ++c) header->resizeSection(c, content(c));
    lastContent_ = content(n - 1);
    fitting_ = false;
    StretchLast();
}

void ColumnFitter::StretchLast() {
    QHeaderView* header = view_->header();
    const int n = header->count();
    if (n == 0) return;
    int others = 0;
    for (int c = 0; c < n - 1; ++c) others += header->sectionSize(c);
    fitting_ = true;
    header->resizeSection(n - 1, std::max(lastContent_, view_->viewport()->width() - others));
    fitting_ = false;
}

bool ColumnFitter::eventFilter(QObject* watched, QEvent* event) {
    // Compared with the pointers kept, not asked of the view: events still come while the
    // view is being destroyed, when it is no longer a view.
    if (watched == viewport_ && event->type() == QEvent::Resize) StretchLast();
    // Shown, the view has its final font and style: measured again.
    if (watched == view_ && event->type() == QEvent::Show) Fit();
    return QObject::eventFilter(watched, event);
}

RowsModel::RowsModel(QStringList headers, int rows, Cell cell, QObject* parent)
    : QAbstractTableModel(parent),
      headers_(std::move(headers)),
      rows_(rows),
      cell_(std::move(cell)) {}

int RowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int RowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant RowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) return {};
    return cell_(index.row(), index.column(), role);
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < headers_.size())
        return headers_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

void RowsModel::Reset(int rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

namespace {

// The sizes of the windows hidden during this run, by settings and window name: they are
// written to the store by SaveWindowSizes (when the main window goes), not as each window
// closes, since saving the store waits for the disk.
std::map<std::pair<const TRegFile*, std::string>, WindowSize>& KeptSizes() {
    static std::map<std::pair<const TRegFile*, std::string>, WindowSize> sizes;
    return sizes;
}

// Keeps the window's size each time the window is hidden.
class SizeKeeper : public QObject {
public:
    SizeKeeper(QWidget* window, TRegFile* settings, std::string name)
        : QObject(window), window_(window), settings_(settings), name_(std::move(name)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Hide && !window_->isMinimized()) {
            const QSize s = window_->size();
            KeptSizes()[{settings_, name_}] = {s.width(), s.height()};
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    TRegFile* settings_;
    std::string name_;
};

}  // namespace

void RememberWindowSize(QWidget* window, TRegFile* settings, const std::string& name) {
    if (!settings) return;
    std::optional<WindowSize> kept;
    if (const auto at = KeptSizes().find({settings, name}); at != KeptSizes().end())
        kept = at->second;
    else
        kept = ReadWindowSize(*settings, name);
    if (kept) {
        QSize size(kept->width, kept->height);
        if (const QScreen* screen =
                window->screen() ? window->screen() : QGuiApplication::primaryScreen())
            size = size.boundedTo(screen->availableGeometry().size());
        window->resize(size.expandedTo(window->minimumSize()));
    }
    window->installEventFilter(new SizeKeeper(window, settings, name));
}

void SaveWindowSizes(TRegFile* settings) {
    auto& sizes = KeptSizes();
    for (auto at = sizes.begin(); at != sizes.end();) {
        if (at->first.first != settings) {
            ++at;
            continue;
        }
        // Only a size that changed is written: most runs save nothing.
        if (ReadWindowSize(*settings, at->first.second) != at->second)
            // A size the store cannot keep is only lost for the next run.
            if (Status st = WriteWindowSize(*settings, at->first.second, at->second); !st)
                qWarning("%s", st.message().c_str());
        at = sizes.erase(at);
    }
}

}  // namespace zib::gui
