#pragma once
// DBGridEh: a read-only grid bound to a data::Dataset.
//
// Cells are read on demand through Field::DisplayText (Russian number and
// date conventions), so the grid stays fast on 100 000 rows: no widgets and
// no copies per row. The grid follows the dataset's cursor both ways: a
// cursor move in code moves the current row, a row chosen by the user moves
// the cursor (SetRecNo). When the dataset's rows change (open, close, sort,
// filter, post) the grid starts over and shows the dataset's record.
//
// Columns keep their index whether shown or hidden, so title-click handlers
// count hidden columns too. Without columns of its own the grid shows every
// field of the dataset, titled by field name.

#include <QTableView>
#include <QColor>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

#include "data/dataset.h"

namespace platform {

struct GridColumn {
    enum class Button { None, CurrentRow, AllRows };

    QString fieldName;              // empty or unknown: an unbound column (empty cells)
    QString title;
    int width = -1;                 // -1: from the title
    Qt::Alignment alignment = {};   // none: numbers right, the rest left
    bool visible = true;
    std::optional<QColor> color;        // background of the column's cells
    std::optional<QColor> titleColor;   // background of its title
    std::optional<QColor> titleTextColor;   // text of its title
    Button button = Button::None;       // "…" cell button
    bool buttonVisible = true;
};

// Colours and font of one cell, filled by the cell-parameter callback.
struct CellParams {
    std::optional<QColor> background;
    std::optional<QColor> foreground;
    bool bold = false;
};

class DBGridEh : public QTableView {
    Q_OBJECT
public:
    explicit DBGridEh(QWidget *parent = nullptr);
    ~DBGridEh() override;

    // Points the grid at another dataset (nullptr: empty grid).
    void setDataset(data::Dataset *dataset);
    data::Dataset *dataset() const;

    // --- columns -----------------------------------------------------------
    int addColumn(const QString &fieldName, const QString &title, int width = -1,
                  Qt::Alignment alignment = {});
    int addColumn(const GridColumn &column);
    void setColumns(const QList<GridColumn> &columns);
    void clearColumns();
    int gridColumnCount() const;
    const GridColumn &gridColumn(int index) const;
    int columnByField(const QString &fieldName) const;      // -1 when absent
    // The dataset's field a column shows (for FieldAt in the cell callbacks,
    // without looking the name up per cell); -1 for an unbound column or
    // a closed dataset.
    int columnFieldIndex(int index) const;
    void setColumnVisible(int index, bool visible);
    void setColumnTitle(int index, const QString &title);
    void setColumnColor(int index, std::optional<QColor> color);
    void setColumnTitleColor(int index, std::optional<QColor> color);
    void setColumnTitleTextColor(int index, std::optional<QColor> color);
    void setColumnAlignment(int index, Qt::Alignment alignment);
    void setColumnButton(int index, GridColumn::Button button);
    void setColumnButtonVisible(int index, bool visible);
    // Width of a column (also of a hidden one; applied when shown again).
    void setGridColumnWidth(int index, int width);

    void setTitlesBold(bool on);
    void setTitlesCentered(bool on);

    // --- colours -----------------------------------------------------------
    // Background of a whole row (visible row, 0-based); nullopt: default.
    using RowColorFn = std::function<std::optional<QColor>(int visibleRow)>;
    void setRowColor(RowColorFn fn);
    // Cell parameters (after column and row colours), like GetCellParams.
    using CellParamsFn = std::function<void(int visibleRow, int column, CellParams &params)>;
    void setCellParams(CellParamsFn fn);

    // --- selection ---------------------------------------------------------
    void setMultiSelect(bool on);
    bool multiSelect() const;
    // Record numbers (1-based, ascending) of the selected rows; in single
    // selection the current record.
    QList<int> selectedRecNos() const;

    // Repaints after a change that colour callbacks depend on.
    void refreshView();

    // The grid draws its lines itself, where and as Qt's table draws them
    // (a cell is one pixel short of its column and row); setShowGrid(true)
    // hands them back to Qt's drawing, which strokes them pixel by pixel.
    bool drawsOwnGridLines() const { return !showGrid(); }
    QRect visualRect(const QModelIndex &index) const override;
    int sizeHintForRow(int row) const override;
    int sizeHintForColumn(int column) const override;

signals:
    void titleClick(int column, const QString &fieldName);
    void dblClick();
    void editButtonClick(int column);
    // Emitted before the grid handles a key; a handler that accepts the
    // event consumes the key.
    void keyPressed(QKeyEvent *event);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    friend class DatasetTableModel;
    friend class GridDelegate;
    void datasetRowsChanged();
    void datasetCursorMoved();
    void syncFromDataset();
    void applyColumns();
    void applyColumn(int index);
    bool buttonShownAt(int row, int column) const;
    QRect buttonRect(const QRect &cellRect) const;
    void rebuildAutoColumns();
    void paintGridLines(const QRegion &region);

    class DatasetTableModel *m_model = nullptr;
    QPointer<data::Dataset> m_dataset;
    QList<QMetaObject::Connection> m_links;
    QList<GridColumn> m_columns;
    bool m_autoColumns = true;
    bool m_titlesBold = false;
    bool m_titlesCentered = false;
    bool m_syncing = false;
    bool m_multi = false;
    RowColorFn m_rowColor;
    CellParamsFn m_cellParams;
    int m_pressRow = -1;
    int m_pressColumn = -1;
};

} // namespace platform
