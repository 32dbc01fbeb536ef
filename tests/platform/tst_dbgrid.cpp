// The bound grid: cursor both ways, rows changing under it, signals, cell
// buttons, colours, cells painted as the style paints them, multi-select,
// switching datasets, large lists.
#include "platform/dbgrid.h"
#include "data/dataset.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTest>

using data::Dataset;
using data::FieldType;
using data::ResultSet;
using platform::DBGridEh;
using platform::GridColumn;

namespace {

// Builds five records with four typed fields, in the field order id, s_caption, price, d_date
// (indices 0 to 3), which the field-index test relies on. The captions are chosen so that a
// descending sort puts "Шайба" first and the filter 'Болт%' keeps exactly two rows (ids 1 and 4).
// Prices are given as text for a Numeric field.
std::shared_ptr<ResultSet> makeRows()
{
    auto rs = std::make_shared<ResultSet>();
    // Each call appends one column descriptor, so the call order below fixes each field's index.
    auto col = [&](const char *name, FieldType t) {
        ResultSet::Column c;
        c.name = QString::fromLatin1(name);
        c.type = t;
        rs->columns.push_back(c);
    };
    col("id", FieldType::Integer);
    col("s_caption", FieldType::Text);
    col("price", FieldType::Numeric);
    col("d_date", FieldType::Date);
    rs->appendRow({1, QStringLiteral("Болт"), QStringLiteral("12.5"), QDate(2024, 3, 5)});
    rs->appendRow({2, QStringLiteral("Винт"), QStringLiteral("3"), QDate(2024, 3, 6)});
    rs->appendRow({3, QStringLiteral("Гайка"), QStringLiteral("0.75"), QDate(2024, 3, 7)});
    rs->appendRow({4, QStringLiteral("Болт длинный"), QStringLiteral("20"), QDate(2024, 3, 8)});
    rs->appendRow({5, QStringLiteral("Шайба"), QStringLiteral("1.1"), QDate(2024, 3, 9)});
    return rs;
}

// Reads a cell's display text by grid column, not by field: in the fixture grid, column 0 is
// s_caption and column 1 is id.
QString cell(DBGridEh &g, int row, int col)
{
    return g.model()->index(row, col).data().toString();
}

// Viewport coordinates, as the mouse clicks below need them; valid only once the grid is shown and
// laid out.
QPoint cellCenter(DBGridEh &g, int row, int col)
{
    return g.visualRect(g.model()->index(row, col)).center();
}

} // namespace

// Each test gets a fresh dataset and grid from init and loses both in cleanup, so no cursor,
// colour or column change carries over between tests.
class TestDbGrid : public QObject {
    Q_OBJECT
    std::unique_ptr<Dataset> ds;
    std::unique_ptr<DBGridEh> grid;

private slots:
    void init()
    {
        // The dataset has no connection, so its rows come only from OpenWith; every case starts
        // from the same five records with the cursor on the first.
        ds = std::make_unique<Dataset>(nullptr);
        ds->OpenWith(makeRows());
        grid = std::make_unique<DBGridEh>();
        // Grid columns deliberately differ from the field order: s_caption, id, price, d_date,
        // with widths 150, 60, 80 and 100 that later checks compare against.
        grid->addColumn(QStringLiteral("s_caption"), QStringLiteral("Наименование"), 150);
        grid->addColumn(QStringLiteral("id"), QStringLiteral("Код"), 60);
        grid->addColumn(QStringLiteral("price"), QStringLiteral("Цена"), 80);
        grid->addColumn(QStringLiteral("d_date"), QStringLiteral("Дата"), 100);
        grid->setDataset(ds.get());
        grid->resize(500, 300);
        // Shown and exposed before any test so that visual rectangles, header positions and mouse
        // clicks have real geometry.
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
    }
    void cleanup()
    {
        // The grid goes first, so it is never left bound to a dataset that has already been
        // destroyed.
        grid.reset();
        ds.reset();
    }

    void showsFieldsAsDisplayText()
    {
        QCOMPARE(grid->model()->rowCount(), 5);
        QCOMPARE(cell(*grid, 0, 0), QStringLiteral("Болт"));
        // Grid column 2 and field 2 are both price here, so the cell must equal the field's own
        // display text, shown below as "12,5".
        QCOMPARE(cell(*grid, 0, 2), ds->FieldAt(0, 2).DisplayText());
        QCOMPARE(cell(*grid, 0, 2), QStringLiteral("12,5"));
        QCOMPARE(cell(*grid, 0, 3), QStringLiteral("05.03.2024"));
        // numbers right, text left unless a column says otherwise
        QVERIFY(grid->model()->index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
        QVERIFY(grid->model()->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft);
        // an unbound or unknown field gives empty cells, not a failure
        const int extra = grid->addColumn(QStringLiteral("no_such_field"), QStringLiteral("?"));
        QCOMPARE(cell(*grid, 0, extra), QString());
    }

    void followsCursorBothWays()
    {
        // RecNo is 1-based and the grid's row is 0-based; the whole file relies on row = RecNo -
        // 1.
        QCOMPARE(ds->RecNo(), 1);
        QCOMPARE(grid->currentIndex().row(), 0);
        // dataset -> grid
        ds->SetRecNo(4);
        QCOMPARE(grid->currentIndex().row(), 3);
        ds->Prior();
        QCOMPARE(grid->currentIndex().row(), 2);
        ds->Last();
        QCOMPARE(grid->currentIndex().row(), 4);
        // grid -> dataset: keys and mouse
        grid->setFocus();
        // From the last record (set by Last above), Up moves the dataset to record 4, and Home
        // then moves it to record 1.
        QTest::keyClick(grid.get(), Qt::Key_Up);
        QCOMPARE(ds->RecNo(), 4);
        QTest::keyClick(grid.get(), Qt::Key_Home);
        QCOMPARE(ds->RecNo(), 1);
        // A click on row 2 makes record 3 current, whose caption is "Гайка".
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCenter(*grid, 2, 1));
        QCOMPARE(ds->RecNo(), 3);
        QCOMPARE(ds->FieldByName(QStringLiteral("s_caption")).AsString(), QStringLiteral("Гайка"));
        // whole row selected, one row only
        QCOMPARE(grid->selectionModel()->selectedRows().size(), 1);
    }

    // op picks the change made in the switch below: 0 sort, 1 filter that keeps rows, 2 filter
    // that keeps none, 3 close, 4 reopen with one other row.
    void survivesRowChanges_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("firstCaption");
        QTest::newRow("sort descending") << 0 << 5 << QStringLiteral("Шайба");
        QTest::newRow("filter on") << 1 << 2 << QStringLiteral("Болт");
        QTest::newRow("filter to nothing") << 2 << 0 << QString();
        QTest::newRow("close") << 3 << 0 << QString();
        QTest::newRow("reopen with other rows") << 4 << 1 << QStringLiteral("Новый");
    }
    void survivesRowChanges()
    {
        QFETCH(int, op);
        QFETCH(int, rows);
        QFETCH(QString, firstCaption);
        // The cursor is moved off the first record first, so each change happens under a cursor
        // that has somewhere to move from.
        ds->SetRecNo(3);
        switch (op) {
        case 0: ds->SetSort(QStringLiteral("s_caption DESC")); break;
        case 1: ds->SetFilter(QStringLiteral("s_caption like 'Болт%'")); ds->SetFiltered(true); break;
        case 2: ds->SetFilter(QStringLiteral("s_caption like 'Я%'")); ds->SetFiltered(true); break;
        case 3: ds->Close(); break;
        case 4: {
            ds->Close();
            auto rs = makeRows();
            auto other = std::make_shared<ResultSet>();
            // Only the column descriptors are copied, so the reopened dataset has the same fields
            // but a single row.
            other->columns = rs->columns;
            other->appendRow({9, QStringLiteral("Новый"), QStringLiteral("1"), QDate(2024, 1, 1)});
            ds->OpenWith(other);
            break;
        }
        }
        QCOMPARE(grid->model()->rowCount(), rows);
        QCOMPARE(ds->RecordCount(), rows);
        // With no rows, there must be no current index and no selected record numbers left over
        // from record 3.
        if (rows == 0) {
            QVERIFY(!grid->currentIndex().isValid());
            QVERIFY(grid->selectedRecNos().isEmpty());
            return;
        }
        QCOMPARE(cell(*grid, 0, 0), firstCaption);
        // the grid stands on the dataset's record, whatever that is now
        QCOMPARE(grid->currentIndex().row(), ds->RecNo() - 1);
        // and still drives it
        grid->setCurrentIndex(grid->model()->index(rows - 1, 0));
        QCOMPARE(ds->RecNo(), rows);
        ds->First();
        QCOMPARE(grid->currentIndex().row(), 0);
    }

    void titleClickCountsHiddenColumns()
    {
        // Hides column 1 (id), so the click on logical section 2 lands on price, the second
        // visible title.
        grid->setColumnVisible(1, false);
        QSignalSpy spy(grid.get(), &DBGridEh::titleClick);
        QHeaderView *h = grid->horizontalHeader();
        // sectionViewportPosition takes the logical index, so this clicks 10 pixels inside the
        // price title whatever is hidden before it.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(2) + 10, h->height() / 2));
        QCOMPARE(spy.size(), 1);
        // The signal reports the logical column (2) and its field name; a count of visible columns
        // would give 1.
        QCOMPARE(spy.at(0).at(0).toInt(), 2);
        QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("price"));
        // showing it again keeps its width
        grid->setColumnVisible(1, true);
        // 60 is the width given to the id column in init.
        QCOMPARE(grid->columnWidth(1), 60);
    }

    void doubleClickOnRowsOnly()
    {
        QSignalSpy spy(grid.get(), &DBGridEh::dblClick);
        // A double click on row 1 makes record 2 current and emits once.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCenter(*grid, 1, 0));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(ds->RecNo(), 2);
        // below the last row there is nothing to open
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(20, grid->viewport()->height() - 5));
        QCOMPARE(spy.size(), 1);
    }

    void editButton_data()
    {
        // The mode travels as an int in the test data and is cast back to GridColumn::Button
        // below.
        QTest::addColumn<int>("mode");          // GridColumn::Button
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("emitted");
        QTest::newRow("current row, on current") << int(GridColumn::Button::CurrentRow) << true << 0 << 1;
        QTest::newRow("current row, on another") << int(GridColumn::Button::CurrentRow) << true << 2 << 0;
        QTest::newRow("all rows, on another") << int(GridColumn::Button::AllRows) << true << 2 << 1;
        QTest::newRow("button hidden") << int(GridColumn::Button::AllRows) << false << 0 << 0;
        QTest::newRow("no button") << int(GridColumn::Button::None) << true << 0 << 0;
    }
    void editButton()
    {
        QFETCH(int, mode);
        QFETCH(bool, visible);
        QFETCH(int, row);
        QFETCH(int, emitted);
        grid->setColumnButton(0, GridColumn::Button(mode));
        grid->setColumnButtonVisible(0, visible);
        QSignalSpy spy(grid.get(), &DBGridEh::editButtonClick);
        // The button is expected at the cell's right end, so the click goes 4 pixels in from the
        // right edge of column 0.
        const QRect r = grid->visualRect(grid->model()->index(row, 0));
        const QPoint onButton(r.right() - 4, r.center().y());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, onButton);
        QCOMPARE(spy.size(), emitted);
        if (emitted)
            QCOMPARE(spy.at(0).at(0).toInt(), 0);
        // the click made the row current either way
        QCOMPARE(ds->RecNo(), row + 1);
        // a click in the text part of the cell is not a button click
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 5, r.center().y()));
        QCOMPARE(spy.size(), emitted);
    }

    void rowAndCellColours()
    {
        // Rows whose id is even (rows 1 and 3, ids 2 and 4) get this colour from the row callback.
        const QColor pale(255, 238, 238);
        grid->setColumnColor(1, QColor(225, 228, 255));
        grid->setRowColor([this, pale](int row) -> std::optional<QColor> {
            // The row callback reads field 0, which is id; the grid's row number is used directly
            // as the dataset's row.
            if (ds->FieldAt(row, 0).AsInteger() % 2 == 0)
                return pale;
            return std::nullopt;
        });
        grid->setCellParams([](int row, int column, platform::CellParams &p) {
            if (row == 4 && column == 0) {
                p.foreground = QColor(Qt::red);
                p.bold = true;
            }
        });
        auto bg = [&](int row, int col) { return grid->model()->index(row, col).data(Qt::BackgroundRole).value<QBrush>().color(); };
        QCOMPARE(bg(1, 0), pale);                       // id 2
        QCOMPARE(bg(1, 1), pale);                       // row colour over column colour
        QCOMPARE(bg(0, 1), QColor(225, 228, 255));      // column colour
        // Row 0 has id 1, odd, and column 0 has no column colour, so no background role is given
        // at all.
        QVERIFY(!grid->model()->index(0, 0).data(Qt::BackgroundRole).isValid());
        QCOMPARE(grid->model()->index(4, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
        QVERIFY(grid->model()->index(4, 0).data(Qt::FontRole).value<QFont>().bold());
        // a callback that fails (a field missing) leaves default colours and no crash
        grid->setRowColor([this](int) -> std::optional<QColor> {
            ds->FieldByName(QStringLiteral("missing"));
            return QColor(Qt::black);
        });
        QVERIFY(!grid->model()->index(0, 0).data(Qt::BackgroundRole).isValid());
        // Paints the whole grid through the throwing callback, so the paint path is exercised as
        // well as the model's data.
        grid->grab();
    }

    // The grid paints its cells of plain text itself; every pixel must be
    // the style's own: plain, elided, right-aligned, centred, bold and
    // coloured cells, selected or not, in a window active or not.
    void paintsCellsAsTheStyle_data()
    {
        QTest::addColumn<QString>("style");
        QTest::newRow("Fusion") << "Fusion";
        QTest::newRow("Windows") << "Windows";
    }
    void paintsCellsAsTheStyle()
    {
        QFETCH(QString, style);
        // The style is owned here and declared before the local grid, so the grid is destroyed
        // first and never refers to a deleted style.
        std::unique_ptr<QStyle> look(QStyleFactory::create(style));
        QVERIFY(look);
        // Never shown: its delegate is painted directly onto images, so no window is involved.
        DBGridEh g;
        g.setStyle(look.get());
        g.addColumn(QStringLiteral("s_caption"), QStringLiteral("Наименование"), 150);
        // A 40-pixel column showing the same caption forces elided text, and the 22-pixel price
        // column below elides a number.
        g.addColumn(QStringLiteral("s_caption"), QStringLiteral("Узко"), 40);      // elided
        g.addColumn(QStringLiteral("id"), QStringLiteral("Код"), 60);
        g.addColumn(QStringLiteral("price"), QStringLiteral("Цена"), 80, Qt::AlignCenter);
        g.addColumn(QStringLiteral("d_date"), QStringLiteral("Дата"), 100);
        // An unbound column paints a cell with no text at all.
        g.addColumn(QString(), QStringLiteral("Пусто"), 30);                      // no text
        g.addColumn(QStringLiteral("price"), QStringLiteral("Ц"), 22);             // a number elided
        // The column colour goes on grid column 2, which here is id; the row colour is on row 2,
        // and bold red on row 3, column 0.
        g.setColumnColor(2, QColor(225, 228, 255));
        g.setRowColor([](int row) -> std::optional<QColor> {
            return row == 2 ? std::optional<QColor>(QColor(238, 255, 238)) : std::nullopt;
        });
        g.setCellParams([](int row, int column, platform::CellParams &p) {
            if (row == 3 && column == 0) {
                p.foreground = QColor(Qt::red);
                p.bold = true;
            }
            if (row == 4 && column == 3)
                p.bold = true;
        });
        g.setDataset(ds.get());
        QPalette palette = g.palette();
        // Inactive highlight colours are set apart from the active ones so that a selected cell in
        // an inactive window paints visibly differently.
        palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(200, 200, 200));
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(Qt::darkBlue));
        g.setPalette(palette);
        // Qt's own delegate, the reference for every pixel.
        QStyledItemDelegate styles;
        // Paints one cell onto a white image of the given size; QImage's == then compares the
        // results pixel by pixel.
        auto paint = [&](QAbstractItemDelegate *delegate, const QStyleOptionViewItem &option, const QModelIndex &index,
                         QSize canvas) {
            QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            delegate->paint(&painter, option, index);
            return image;
        };
        // Every combination of active and selected, for all 5 rows and 7 columns: 140 cells per
        // style.
        for (const bool active : {true, false}) {
            for (const bool selected : {false, true}) {
                for (int row = 0; row < g.model()->rowCount(); ++row) {
                    for (int column = 0; column < g.model()->columnCount(); ++column) {
                        QStyleOptionViewItem option;
                        option.initFrom(&g);
                        option.widget = &g;
                        option.state = QStyle::State_Enabled;
                        if (active)
                            option.state |= QStyle::State_Active;
                        if (selected)
                            option.state |= QStyle::State_Selected;
                        // Set from the style's hint, as a view would, since selection painting
                        // depends on it.
                        option.showDecorationSelected = look->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, &g);
                        // (the same text again elsewhere, as a grid draws it)
                        option.rect = QRect(selected ? 7 : 0, active ? 0 : 3, g.columnWidth(column), g.rowHeight(row));
                        const QModelIndex index = g.model()->index(row, column);
                        // (the grid draws the line along the cell's right and bottom edge)
                        QStyleOptionViewItem cellLessLine = option;
                        // The reference paints the cell less its last pixel column and row, while
                        // the grid's delegate gets the full cell; both must leave the same pixels.
                        cellLessLine.rect.adjust(0, 0, -1, -1);
                        // The canvas reaches exactly to the cell's right and bottom edges,
                        // inclusive.
                        const QSize canvas(option.rect.right() + 1, option.rect.bottom() + 1);
                        QVERIFY2(paint(g.itemDelegate(), option, index, canvas) == paint(&styles, cellLessLine, index, canvas),
                                 qPrintable(QStringLiteral("row %1, column %2, %3, %4").arg(row).arg(column)
                                                .arg(selected ? "selected" : "not selected",
                                                     active ? "active" : "not active")));
                    }
                }
            }
        }
    }

    // The grid draws its lines itself; the window must look as with Qt's own
    // lines: the same pixels, scrolled, with a hidden column, a selected row
    // and coloured cells, in both styles the program uses.
    void gridLinesAsQtDrawsThem_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("scrolled");
        QTest::newRow("Fusion") << QStringLiteral("Fusion") << false;
        QTest::newRow("Fusion, scrolled") << QStringLiteral("Fusion") << true;
        QTest::newRow("Windows") << QStringLiteral("Windows") << false;
        QTest::newRow("Windows, scrolled") << QStringLiteral("Windows") << true;
    }
    void gridLinesAsQtDrawsThem()
    {
        QFETCH(QString, style);
        QFETCH(bool, scrolled);
        std::unique_ptr<QStyle> look(QStyleFactory::create(style));
        QVERIFY(look);
        // Copies the five rows and adds 55 more (ids 6 to 60), enough to scroll. Day i % 28 + 1
        // stays between 1 and 28, so every April date is valid.
        auto rows = std::make_shared<ResultSet>(*makeRows());
        for (int i = 6; i <= 60; ++i)
            rows->appendRow({i, QStringLiteral("Строка %1").arg(i), QStringLiteral("%1.5").arg(i), QDate(2024, 4, i % 28 + 1)});
        Dataset many(nullptr);
        many.OpenWith(rows);
        // Builds one window with either Qt's grid lines (true) or the grid's own (false), all else
        // the same: a hidden id column, a column colour and the same cursor.
        auto shown = [&](bool qtLines) {
            auto g = std::make_unique<DBGridEh>();
            g->setStyle(look.get());
            g->setShowGrid(qtLines);
            g->addColumn(QStringLiteral("s_caption"), QStringLiteral("Наименование"), 150);
            g->addColumn(QStringLiteral("id"), QStringLiteral("Код"), 60);
            g->addColumn(QStringLiteral("price"), QStringLiteral("Цена"), 80);
            g->addColumn(QStringLiteral("d_date"), QStringLiteral("Дата"), 100);
            g->setColumnColor(2, QColor(225, 228, 255));
            g->setColumnVisible(1, false);
            g->setDataset(&many);
            g->resize(300, 260);
            g->show();
            // The scrolled case puts the cursor on record 40 and the view at its rightmost; the
            // other uses record 3 and no horizontal scrolling.
            many.SetRecNo(scrolled ? 40 : 3);
            if (scrolled)
                g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum());
            return g;
        };
        // One window at a time, each the active one, as a user sees it.
        auto painted = [&](bool qtLines, const std::function<void(DBGridEh &)> &repaintPart) {
            auto g = shown(qtLines);
            g->activateWindow();
            g->setFocus();
            if (!QTest::qWaitForWindowActive(g.get()) || !QTest::qWaitFor([&] { return g->hasFocus(); }))
                return QImage();
            // A first full paint, so that repaintPart repaints a part of a window that is already
            // painted rather than its first paint.
            g->grab();
            if (repaintPart)
                repaintPart(*g);
            return g->grab().toImage();
        };
        const QImage qts = painted(true, {});
        QVERIFY(!qts.isNull());
        QCOMPARE(painted(false, {}), qts);
        // The parts of a window repainted alone (a cell, a strip across
        // cells) get their lines too.
        QCOMPARE(painted(false, [](DBGridEh &g) {
                     g.viewport()->repaint(g.visualRect(g.model()->index(4, 2)));
                     g.viewport()->repaint(QRect(100, 40, 90, 30));
                 }),
                 qts);
        // Confirms that the false case really takes the grid's own drawing, so the equal pictures
        // are not Qt's lines compared with themselves.
        QVERIFY(shown(false)->drawsOwnGridLines());
    }

    // Titles are kept as pictures once drawn; they must look as Qt's own
    // header draws them: plain, bold and centred, coloured, with a hidden
    // column, in both styles, drawn the first time and from the pictures.
    void titlesAsQtDrawsThem_data()
    {
        QTest::addColumn<QString>("style");
        QTest::newRow("Fusion") << QStringLiteral("Fusion");
        QTest::newRow("Windows") << QStringLiteral("Windows");
    }
    void titlesAsQtDrawsThem()
    {
        QFETCH(QString, style);
        std::unique_ptr<QStyle> look(QStyleFactory::create(style));
        QVERIFY(look);
        // Title settings on the fixture grid: bold and centred titles, a title colour on column 2,
        // a title text colour on column 1, and column 3 hidden.
        grid->setStyle(look.get());
        grid->setTitlesBold(true);
        grid->setTitlesCentered(true);
        grid->setColumnTitleColor(2, QColor(255, 110, 110));
        grid->setColumnTitleTextColor(1, QColor(Qt::darkBlue));
        grid->setColumnVisible(3, false);
        QHeaderView *titles = grid->horizontalHeader();
        // Qt's own header, in a table of its own made as the grid is.
        QTableView table;
        table.setStyle(look.get());
        table.setModel(grid->model());
        table.verticalHeader()->hide();
        QHeaderView &plain = *table.horizontalHeader();
        // Qt's header is set up with clickable sections and no section highlighting for the
        // comparison with the grid's titles.
        plain.setSectionsClickable(true);
        plain.setHighlightSections(false);
        // Copies each section's size and hidden state, so both headers lay out the same sections.
        for (int i = 0; i < titles->count(); ++i) {
            plain.resizeSection(i, titles->sectionSize(i));
            plain.setSectionHidden(i, titles->isSectionHidden(i));
        }
        table.resize(grid->size());
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // (both windows inactive: some styles draw the active window's titles otherwise)
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        // Both shots are converted to RGB32, so only colours are compared.
        auto shot = [](QWidget *w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); };
        const QImage qts = shot(&plain);
        QCOMPARE(shot(titles), qts);      // drawn and kept
        QCOMPARE(shot(titles), qts);      // from what was kept
        // Changing a title must drop the kept picture; reset makes Qt's header read the header
        // data again so the two stay comparable.
        grid->setColumnTitle(0, QStringLiteral("Изделие"));
        plain.reset();
        QCOMPARE(shot(titles), shot(&plain));
    }

    // The titles' row keeps its measured height across reopenings, and is
    // measured again when what it shows changes.
    void titlesRowFollowsItsTitles()
    {
        QHeaderView *titles = grid->horizontalHeader();
        // Height of the title row with one-line titles, the baseline for the checks below.
        const int oneLine = titles->sizeHint().height();
        ds->Close();
        ds->OpenWith(makeRows());
        // Closing and reopening the dataset must not change the measured height.
        QCOMPARE(titles->sizeHint().height(), oneLine);
        grid->setColumnTitle(1, QStringLiteral("Код\nизделия"));
        QVERIFY(titles->sizeHint().height() > oneLine);
        grid->setColumnTitle(1, QStringLiteral("Код"));
        // Going back to one line must shrink the row back to exactly its first height, not just
        // below the two-line height.
        QCOMPARE(titles->sizeHint().height(), oneLine);
        QFont larger = titles->font();
        larger.setPointSizeF(larger.pointSizeF() * 2);
        // A doubled font must also make the row measure taller.
        titles->setFont(larger);
        QVERIFY(titles->sizeHint().height() > oneLine);
    }

    void titlesBoldAndCentred()
    {
        grid->setTitlesBold(true);
        grid->setTitlesCentered(true);
        QAbstractItemModel *m = grid->model();
        QVERIFY(m->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
        QVERIFY(m->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHCenter);
        // Column 2's title is read from the model, "Цена" as given in init.
        QCOMPARE(m->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Цена"));
    }

    void multiSelect()
    {
        // Before multi-select is on, the selection is just the current record.
        QCOMPARE(grid->selectedRecNos(), QList<int>{1});
        grid->setMultiSelect(true);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCenter(*grid, 0, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, cellCenter(*grid, 3, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, cellCenter(*grid, 2, 0));
        // The clicks hit records 1, 4 and 3; the list comes back in ascending order, not in click
        // order.
        QCOMPARE(grid->selectedRecNos(), (QList<int>{1, 3, 4}));
        // The last click, on row 2, makes record 3 current.
        QCOMPARE(ds->RecNo(), 3);          // the cursor is on the row clicked last
        // a cursor move in code does not drop the user's selection
        ds->SetRecNo(5);
        QCOMPARE(grid->selectedRecNos(), (QList<int>{1, 3, 4}));
        // rows changing under the grid clear the selection
        ds->SetSort(QStringLiteral("id DESC"));
        QVERIFY(grid->selectedRecNos().isEmpty());
    }

    void keyPassThrough()
    {
        // The spy is connected before the handler, so it counts every key whether or not the
        // handler accepts it.
        QSignalSpy spy(grid.get(), &DBGridEh::keyPressed);
        connect(grid.get(), &DBGridEh::keyPressed, this, [](QKeyEvent *e) {
            if (e->key() == Qt::Key_Down)
                e->accept();        // consumed by the screen
        });
        QTest::keyClick(grid.get(), Qt::Key_Down);
        QCOMPARE(spy.size(), 1);
        // The handler accepted Down, so the grid did not move and the cursor stays on record 1.
        QCOMPARE(ds->RecNo(), 1);
        QTest::keyClick(grid.get(), Qt::Key_End);
        QCOMPARE(spy.size(), 2);
        // End was left unaccepted, so the grid handled it and moved to record 5.
        QCOMPARE(ds->RecNo(), 5);
    }

    void switchesDatasets()
    {
        Dataset other(nullptr);
        auto rs = makeRows();
        auto two = std::make_shared<ResultSet>();
        two->columns = rs->columns;
        two->appendRow({7, QStringLiteral("Седьмой"), QStringLiteral("7"), QDate(2024, 7, 7)});
        two->appendRow({8, QStringLiteral("Восьмой"), QStringLiteral("8"), QDate(2024, 8, 8)});
        other.OpenWith(two);
        // The cursor on record 2 of the two-row dataset must appear as grid row 1 right after the
        // switch.
        other.SetRecNo(2);
        grid->setDataset(&other);
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->currentIndex().row(), 1);
        // the old dataset no longer moves the grid
        ds->SetRecNo(5);
        QCOMPARE(grid->currentIndex().row(), 1);
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QCOMPARE(other.RecNo(), 1);
        QCOMPARE(ds->RecNo(), 5);
        grid->setDataset(ds.get());
        QCOMPARE(grid->model()->rowCount(), 5);
        // Switching back shows the fixture dataset where its cursor now is: record 5, row 4.
        QCOMPARE(grid->currentIndex().row(), 4);
        // a dataset that goes away leaves an empty grid
        {
            // This dataset is destroyed while still bound; the grid must end up empty.
            Dataset gone(nullptr);
            gone.OpenWith(two);
            grid->setDataset(&gone);
        }
        QCOMPARE(grid->model()->rowCount(), 0);
    }

    // The field behind a column, for the cell callbacks: found whatever the
    // letter case, followed when the rows come with their columns in
    // another order, -1 for an unbound column or a closed dataset.
    void columnFieldIndex()
    {
        DBGridEh g;
        g.addColumn(QStringLiteral("PRICE"), QStringLiteral("Цена"));
        g.addColumn(QString(), QStringLiteral("Пусто"));
        g.addColumn(QStringLiteral("missing"), QStringLiteral("Нет"));
        g.addColumn(QStringLiteral("s_caption"), QStringLiteral("Наименование"));
        g.setDataset(ds.get());
        // "PRICE" matches the price field whatever the letter case (field 2); the unbound, the
        // unknown and the nonexistent column 4 all give -1, and s_caption gives 1.
        QCOMPARE(g.columnFieldIndex(0), 2);
        QCOMPARE(g.columnFieldIndex(1), -1);
        QCOMPARE(g.columnFieldIndex(2), -1);
        QCOMPARE(g.columnFieldIndex(3), 1);
        QCOMPARE(g.columnFieldIndex(4), -1);
        auto reordered = std::make_shared<ResultSet>();
        const auto rs = makeRows();
        // Columns in reverse order: d_date, price, s_caption, id, so price becomes field 1 and
        // s_caption field 2.
        reordered->columns = {rs->columns[3], rs->columns[2], rs->columns[1], rs->columns[0]};
        ds->Close();
        // With the dataset closed there are no fields, so even a bound column gives -1.
        QCOMPARE(g.columnFieldIndex(0), -1);
        ds->OpenWith(reordered);
        QCOMPARE(g.columnFieldIndex(0), 1);
        QCOMPARE(g.columnFieldIndex(3), 2);
    }

    void withoutColumnsShowsEveryField()
    {
        DBGridEh plain;
        plain.setDataset(ds.get());
        // With no columns added, the grid shows all four fields in field order, titled by field
        // name, so column 1 is s_caption.
        QCOMPARE(plain.model()->columnCount(), 4);
        QCOMPARE(plain.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("s_caption"));
    }

    void largeList()
    {
        const int n = 100000;
        auto rs = std::make_shared<ResultSet>();
        rs->columns = makeRows()->columns;
        for (int i = 0; i < n; ++i)
            rs->appendRow({i + 1, QStringLiteral("Позиция %1").arg(i), QStringLiteral("%1.25").arg(i), QDate(2024, 1, 1).addDays(i % 365)});
        Dataset big(nullptr);
        big.OpenWith(rs);
        QElapsedTimer t;
        t.start();
        grid->setDataset(&big);
        grid->repaint();
        // bind measures binding plus one full paint; the bound below expects binding not to visit
        // every row.
        const qint64 bind = t.restart();
        big.SetRecNo(n / 2);
        grid->repaint();
        // Record 50000 must appear as row 49999.
        QCOMPARE(grid->currentIndex().row(), n / 2 - 1);
        const qint64 jump = t.restart();
        big.SetSort(QStringLiteral("s_caption DESC"));
        grid->repaint();
        // The sort time is logged but has no bound below.
        const qint64 sort = t.restart();
        const int before = big.RecNo();
        for (int i = 0; i < 200; ++i)
            QTest::keyClick(grid.get(), Qt::Key_PageDown);
        // Each page-down must move more than one record, so 200 of them go past before + 200.
        QVERIFY(big.RecNo() > before + 200);
        const qint64 paging = t.elapsed();
        qInfo("100000 rows: bind+paint %lld ms, jump %lld ms, sort+paint %lld ms, 200 page-downs %lld ms",
              bind, jump, sort, paging);
        QVERIFY2(bind < 1000, "binding a large list must not touch every row");
        QVERIFY(jump < 500);
        QVERIFY(paging < 3000);
        QCOMPARE(big.RecNo(), grid->currentIndex().row() + 1);
        // Rebinds to the fixture dataset before the local big dataset is destroyed at return.
        grid->setDataset(ds.get());
    }
};

QTEST_MAIN(TestDbGrid)
#include "tst_dbgrid.moc"
