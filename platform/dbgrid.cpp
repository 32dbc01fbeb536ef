/*
 * Shows a data::Dataset in a QTableView. DatasetTableModel reads cells from the dataset on demand,
 * through the grid's column list, which is mapped to field indexes at each reset. GridDelegate
 * paints the cells, with a fast path for plain-text cells under the Fusion and Windows styles that
 * reuses glyph layouts it has cached. GridHeader keeps its measured height and pictures of the
 * titles. The grid keeps its current row and the dataset's cursor (RecNo, counted from 1) in step
 * in both directions, with m_syncing stopping each side from echoing the other. Grid lines are
 * filled in after the table paints, and each cell rect is one pixel smaller to leave room for
 * them.
 */
#include "platform/dbgrid.h"

#include "data/dataset.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QApplication>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QtMath>

#include <array>

namespace platform {

// --- model: reads cells from the dataset on demand -------------------------

class DatasetTableModel : public QAbstractTableModel {
public:
    // Holds no rows of its own; each call reads the grid's dataset, columns and callbacks through
    // m_grid.
    explicit DatasetTableModel(DBGridEh *grid) : QAbstractTableModel(grid), m_grid(grid) {}

    // The reset wraps resolve, so views drop every index before the column-to-field map is
    // rebuilt. datasetRowsChanged calls this for every open, refresh and column change.
    void restart()
    {
        beginResetModel();
        resolve();
        endResetModel();
    }
    void columnsChanged() { restart(); }

    // Model row r is dataset record r+1; a missing or closed dataset shows no rows.
    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (parent.isValid())
            return 0;
        data::Dataset *ds = m_grid->m_dataset;
        return ds && ds->Active() ? ds->RecordCount() : 0;
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_grid->m_columns.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        data::Dataset *ds = m_grid->m_dataset;
        // A column with no entry in m_fields (the map is built only at a reset) reads as empty.
        if (!ds || index.column() >= int(m_fields.size()))
            return {};
        switch (role) {
        case Qt::BackgroundRole:
        case Qt::ForegroundRole:
        case Qt::FontRole:
            return fromParams(params(index.row(), index.column()), role);
        default:
            return plainData(ds, index.row(), index.column(), role);
        }
    }

    // The delegate asks for all roles of a cell at once: the colour
    // callbacks then run once per cell, not once for each of the three
    // roles they fill.
    void multiData(const QModelIndex &index, QModelRoleDataSpan roleDataSpan) const override
    {
        data::Dataset *ds = m_grid->m_dataset;
        const bool valid = index.isValid() && ds && index.column() < int(m_fields.size());
        // The colour callbacks run only on the first colour or font role asked for, and the other
        // two roles reuse that result.
        std::optional<CellParams> p;
        for (QModelRoleData &rd : roleDataSpan) {
            // An invalid cell clears every requested role, not only the first.
            if (!valid) {
                rd.clearData();
                continue;
            }
            switch (rd.role()) {
            case Qt::BackgroundRole:
            case Qt::ForegroundRole:
            case Qt::FontRole:
                if (!p)
                    p = params(index.row(), index.column());
                rd.setData(fromParams(*p, rd.role()));
                break;
            default:
                rd.setData(plainData(ds, index.row(), index.column(), rd.role()));
                break;
            }
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= int(m_grid->m_columns.size()))
            return {};
        const GridColumn &c = m_grid->m_columns[section];
        switch (role) {
        case Qt::DisplayRole:
            return c.title;
        case Qt::FontRole:
            if (m_grid->m_titlesBold) {
                QFont font = m_grid->horizontalHeader()->font();
                font.setBold(true);
                return font;
            }
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue((m_grid->m_titlesCentered ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        case Qt::BackgroundRole:
            return c.titleColor ? QVariant(QBrush(*c.titleColor)) : QVariant();
        case Qt::ForegroundRole:
            return c.titleTextColor ? QVariant(QBrush(*c.titleTextColor)) : QVariant();
        default:
            return {};
        }
    }

    // Returns -1 for a column out of range, for one without a field name, or for one whose field
    // the dataset does not have.
    int fieldIndex(int column) const
    {
        return column >= 0 && column < int(m_fields.size()) ? m_fields[size_t(column)] : -1;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // Later steps override earlier ones. Example: a column colour of grey and a row colour of
    // yellow give yellow, and the cell callback may then change background, foreground or bold.
    CellParams params(int row, int col) const
    {
        CellParams p;
        const GridColumn &c = m_grid->m_columns[col];
        if (c.color)
            p.background = c.color;
        // Callbacks read fields; a failure there must not break painting.
        try {
            // If a callback throws, p keeps what was set before the throw, for example the row
            // colour.
            if (m_grid->m_rowColor) {
                if (auto colour = m_grid->m_rowColor(row))
                    p.background = colour;
            }
            if (m_grid->m_cellParams)
                m_grid->m_cellParams(row, col, p);
        } catch (...) {
        }
        return p;
    }

private:
    QVariant plainData(data::Dataset *ds, int row, int col, int role) const
    {
        switch (role) {
        case Qt::DisplayRole: {
            const int f = m_fields[col];
            // An empty string, not an empty QVariant, so the delegate still takes the cell as
            // plain text.
            if (f < 0)
                return QString();
            try {
                return ds->FieldAt(row, f).DisplayText();
            } catch (...) {
                return QString();
            }
        }
        case Qt::TextAlignmentRole: {
            const GridColumn &c = m_grid->m_columns[col];
            // An alignment set on the column wins; otherwise Integer, Numeric and Float fields are
            // right-aligned, as resolve marked them.
            if (c.alignment)
                return QVariant::fromValue(c.alignment | Qt::AlignVCenter);
            return QVariant::fromValue((m_numeric[col] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        }
        default:
            return {};
        }
    }

    QVariant fromParams(const CellParams &p, int role) const
    {
        // Any other role reaching here is FontRole.
        if (role == Qt::BackgroundRole)
            return p.background ? QVariant(QBrush(*p.background)) : QVariant();
        if (role == Qt::ForegroundRole)
            return p.foreground ? QVariant(QBrush(*p.foreground)) : QVariant();
        return p.bold ? QVariant(boldFont()) : QVariant();
    }

    // The grid's font made bold, made again only when the grid's font changes.
    const QFont &boldFont() const
    {
        const QFont &font = m_grid->font();
        // Fonts are compared by value, so a copy of the same font does not rebuild the bold one.
        if (!m_bold || m_boldOf != font) {
            m_boldOf = font;
            m_bold = font;
            m_bold->setBold(true);
        }
        return *m_bold;
    }

    void resolve()
    {
        data::Dataset *ds = m_grid->m_dataset;
        // Both vectors always match the column count, even when the dataset is closed, which
        // leaves every field at -1 and every column left-aligned.
        const int n = int(m_grid->m_columns.size());
        m_fields.assign(n, -1);
        m_numeric.assign(n, false);
        if (!ds || !ds->Active())
            return;
        for (int i = 0; i < n; ++i) {
            const QString &name = m_grid->m_columns[i].fieldName;
            // The lookup by name happens once per reset, not once per cell.
            const int f = name.isEmpty() ? -1 : ds->FieldIndex(name);
            m_fields[i] = f;
            if (f >= 0) {
                const data::FieldType t = ds->FieldAt(f).DataType();
                m_numeric[i] = t == data::FieldType::Integer || t == data::FieldType::Numeric
                    || t == data::FieldType::Float;
            }
        }
    }

    DBGridEh *m_grid;
    std::vector<int> m_fields;
    std::vector<bool> m_numeric;
    mutable QFont m_boldOf;
    mutable std::optional<QFont> m_bold;
};

// --- delegate: paints the cells and the "…" cell buttons -------------------------

namespace {

// How a style places the text of a cell: Fusion gives it the whole cell,
// Windows a box of the text's own size aligned in the cell.
enum class CellText { NotOurs, WholeCell, TextBox };

// Styles whose item view cells are those of QCommonStyle: a cell of plain
// text is painted here as they paint it, with one text layout instead of
// the five the general code makes (three to measure the cell's parts, one
// to elide, one to draw). A grid of a month or a long list repaints
// thousands of cells at a time.
CellText cellText(const QStyle *style)
{
    // Matched by exact class name: a style whose meta-object reports another name takes the
    // general painting path.
    const char *name = style->metaObject()->className();
    if (qstrcmp(name, "QFusionStyle") == 0)
        return CellText::WholeCell;
    if (qstrcmp(name, "QWindowsStyle") == 0)
        return CellText::TextBox;
    return CellText::NotOurs;
}

// One line of text, nothing else in the cell, and nothing drawn over it.
bool plainTextCell(const QStyleOptionViewItem &opt)
{
    // Check boxes, icons and wrapping need the general code's layout of the cell's parts.
    constexpr auto others = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration
        | QStyleOptionViewItem::WrapText;
    if (opt.features & others)
        return false;
    // An editor or a focus frame would be drawn over the text.
    if (opt.state & (QStyle::State_Editing | QStyle::State_HasFocus))
        return false;
    if (opt.direction != Qt::LeftToRight)
        return false;
    return !opt.text.contains(QChar::LineSeparator) && !opt.text.contains(u'\n');
}

// The glyphs of a cell's text as laid out, and where in the cell they are
// drawn.
struct LaidOutText {
    // Offset of the text's origin from the cell's top-left corner.
    QPoint at;
    QList<QGlyphRun> glyphs;
    // When set, the text is drawn without clipping.
    bool inside = false;        // no glyph reaches out of the cell
};

// A cell's text is laid out once for its font, its cell's size and its
// alignment, and drawn from that as often as it is shown: the same names,
// numbers and dates fill a list's columns, and every repaint (the cursor
// moving, scrolling back, the window activated) draws them again.
class CellTexts {
public:
    const LaidOutText &get(const QStyleOptionViewItem &opt, const QStyle *style, const QWidget *widget,
                           CellText placing)
    {
        // Cached layouts belong to one style, so a style change empties the cache.
        if (style != m_style) {
            m_style = style;
            m_texts.clear();
        }
        // The text margin QCommonStyle uses: the focus-frame margin plus one.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        // The text colour is not part of the key, because glyphs are drawn with whatever pen the
        // cell needs at paint time.
        const Key key{opt.text, fontNumber(opt.font), opt.rect.size(), int(opt.displayAlignment),
                      int(opt.textElideMode), margin};
        if (LaidOutText *known = m_texts.object(key))
            return *known;
        // The cache owns the layout. The reference returned is valid only until the next call to
        // get, which may evict it; paintPlainCell uses it before asking again.
        auto *t = new LaidOutText;
        layOut(*t, opt, margin, placing);
        m_texts.insert(key, t);
        return *t;
    }

private:
    struct Key {
        QString text;
        int font = 0;
        QSize size;
        int alignment = 0;
        int elide = 0;
        int margin = 0;
        bool operator==(const Key &) const = default;
        friend size_t qHash(const Key &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.text, k.font, k.size.width(), k.size.height(), k.alignment, k.elide, k.margin);
        }
    };

    int fontNumber(const QFont &font)
    {
        const qsizetype known = m_fonts.indexOf(font);
        if (known >= 0)
            return int(known);
        // Keys hold font numbers rather than fonts. After 16 distinct fonts both lists are emptied
        // together, because renumbering would make cached keys point to the wrong font.
        if (m_fonts.size() >= 16) {
            m_fonts.clear();
            m_texts.clear();
        }
        m_fonts.append(font);
        return int(m_fonts.size()) - 1;
    }

    static QTextLine lineIn(QTextLayout &layout, int width)
    {
        // Each layout pass drops the lines made before, so the same layout can be laid out again
        // at another width.
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(width);
        layout.endLayout();
        return line;
    }

    // As QCommonStyle places it: within the cell less the focus margins,
    // elided to fit, centred vertically.
    static void layOut(LaidOutText &t, const QStyleOptionViewItem &opt, int margin, CellText placing)
    {
        QTextOption textOption;
        textOption.setWrapMode(QTextOption::ManualWrap);
        textOption.setTextDirection(opt.direction);
        textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
        QTextLayout layout(opt.text, opt.font);
        layout.setTextOption(textOption);
        QRect box(QPoint(0, 0), opt.rect.size());
        // Whole-cell placing (Fusion): one line as wide as the cell less both margins.
        QTextLine line = lineIn(layout, box.width() - 2 * margin);
        if (placing == CellText::TextBox) {
            // Box placing (Windows): a box the size of the text plus margins, at most the cell's
            // size, aligned in the cell and laid out again in it. Example: a 100-pixel cell,
            // margin 3, text 40 wide, right-aligned: a 46-wide box at x 54, so the text spans 57
            // to 97.
            const QSize size(qCeil(line.naturalTextWidth()) + 2 * margin, qCeil(line.height()));
            box = QStyle::alignedRect(opt.direction, opt.displayAlignment, size.boundedTo(box.size()), box);
            line = lineIn(layout, box.width() - 2 * margin);
        }
        const QRect textRect = box.adjusted(margin, 0, -margin, 0);
        if (line.naturalTextWidth() > textRect.width()) {
            // Too long: elided as the style elides.
            layout.setText(QFontMetrics(opt.font).elidedText(opt.text, opt.textElideMode, textRect.width()));
            line = lineIn(layout, textRect.width());
        }
        // Only the vertical part of the alignment is used here; the horizontal part is already
        // applied inside the line by the text option.
        const QRect aligned = QStyle::alignedRect(opt.direction, opt.displayAlignment & Qt::AlignVertical_Mask,
                                                  QSize(textRect.width(), qCeil(line.height())), textRect);
        t.at = QPoint(textRect.x(), aligned.top());
        t.glyphs = layout.glyphRuns();
        QRectF ink;
        for (const QGlyphRun &run : std::as_const(t.glyphs))
            ink |= run.boundingRect();
        // The union of the glyphs' ink is measured in cell coordinates; glyphs that reach past the
        // cell, such as italic overhang or a text taller than the row, force clipping.
        t.inside = QRectF(QPointF(0, 0), QSizeF(opt.rect.size())).contains(ink.translated(t.at));
    }

    const QStyle *m_style = nullptr;
    QList<QFont> m_fonts;
    // Holds at most 1024 layouts, each with a cost of 1, and evicts those used least recently.
    QCache<Key, LaidOutText> m_texts{1024};
};

void paintPlainCell(QPainter *painter, const QStyleOptionViewItem &opt, const QStyle *style, const QWidget *widget,
                    CellText placing, CellTexts &texts, const std::optional<QColor> &foreground = std::nullopt)
{
    // The panel is a cell's colour or its selection; most cells have neither.
    const bool panel = opt.backgroundBrush.style() != Qt::NoBrush || (opt.state & QStyle::State_Selected);
    // A cell with empty text lays nothing out; with no panel either, nothing is drawn.
    const LaidOutText *t = opt.text.isEmpty() ? nullptr : &texts.get(opt, style, widget, placing);
    QColor colour;
    if (t) {
        // The colour group follows the option: Disabled for a disabled cell, Inactive while the
        // window is not active.
        QPalette::ColorGroup cg = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        if (cg == QPalette::Normal && !(opt.state & QStyle::State_Active))
            cg = QPalette::Inactive;
        // A selected cell always uses the highlighted text colour, even if the model gave a
        // foreground colour.
        if (opt.state & QStyle::State_Selected)
            colour = opt.palette.color(cg, QPalette::HighlightedText);
        else
            colour = foreground ? *foreground : opt.palette.color(cg, QPalette::Text);
    }
    auto drawText = [&] {
        painter->setPen(colour);
        for (const QGlyphRun &run : std::as_const(t->glyphs))
            painter->drawGlyphRun(opt.rect.topLeft() + t->at, run);
    };
    if (!panel && (!t || t->inside)) {
        // Text within its cell on the view's own background (most cells of
        // a list): nothing to clip, only the pen to put back.
        if (t) {
            const QPen pen = painter->pen();
            drawText();
            painter->setPen(pen);
        }
        return;
    }
    // A panel or text reaching out of the cell needs the full painter state saved and a clip to
    // the cell.
    painter->save();
    painter->setClipRect(opt.rect);
    if (panel)
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    if (t)
        drawText();
    painter->restore();
}

// Fills what a cell of one line of text needs, from one read of its roles,
// as QStyledItemDelegate::initStyleOption fills it, except that the text
// colour is handed back instead of being set into the option's palette
// (a palette copied for every cell of a month's grid). False for a cell
// whose display is not text: the general code fills and paints it.
bool readPlainCell(QStyleOptionViewItem &opt, const QModelIndex &index, std::optional<QColor> &foreground)
{
    // One multiData call for all five roles, so the model runs its colour callbacks once for the
    // cell.
    std::array<QModelRoleData, 5> roles{{QModelRoleData(Qt::DisplayRole), QModelRoleData(Qt::TextAlignmentRole),
                                         QModelRoleData(Qt::BackgroundRole), QModelRoleData(Qt::ForegroundRole),
                                         QModelRoleData(Qt::FontRole)}};
    index.multiData(roles);
    const QVariant &display = roles[0].data();
    // This returns before the option is touched; any display other than a string (a number or a
    // date value, for example) goes to the general code.
    if (display.isValid() && display.metaType() != QMetaType::fromType<QString>())
        return false;
    opt.index = index;
    // The font is resolved against the option's, so any property the role leaves unset comes from
    // the grid.
    if (const QVariant &font = roles[4].data(); font.isValid() && !font.isNull())
        opt.font = qvariant_cast<QFont>(font).resolve(opt.font);
    if (const QVariant &alignment = roles[1].data(); alignment.isValid() && !alignment.isNull())
        opt.displayAlignment = alignment.value<Qt::Alignment>();
    if (const QVariant &colour = roles[3].data(); colour.canConvert<QBrush>())
        foreground = qvariant_cast<QBrush>(colour).color();
    if (display.isValid()) {
        opt.features |= QStyleOptionViewItem::HasDisplay;
        opt.text = display.toString();
    }
    // An absent background role gives a brush with no style, which paintPlainCell treats as no
    // panel.
    opt.backgroundBrush = qvariant_cast<QBrush>(roles[2].data());
    opt.styleObject = nullptr;
    return true;
}

} // namespace

class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DBGridEh *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = cellOption(option);
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        // A cell colour shows through on the current row as well.
        const CellText placing = cellText(style);
        std::optional<QColor> foreground;
        // readPlainCell must fill the option before plainTextCell can check its text and features.
        if (placing != CellText::NotOurs && readPlainCell(opt, index, foreground) && plainTextCell(opt)) {
            paintPlainCell(painter, opt, style, widget, placing, m_texts, foreground);
        } else {
            // The option is rebuilt from scratch, because readPlainCell may have filled part of it
            // before failing.
            opt = cellOption(option);
            initStyleOption(&opt, index);
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        }
        if (!m_grid->buttonShownAt(index.row(), index.column()))
            return;
        QStyleOptionButton button;
        // The button sits at the right end of the shrunk cell and is drawn over the text with the
        // grid's style, on either painting path.
        button.rect = m_grid->buttonRect(opt.rect);
        button.text = QStringLiteral("…");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        button.palette = option.palette;
        m_grid->style()->drawControl(QStyle::CE_PushButton, &button, painter, m_grid);
    }

private:
    // The cell less the line the grid draws along its right and bottom edge,
    // as Qt's table gives it when it draws the lines.
    QStyleOptionViewItem cellOption(const QStyleOptionViewItem &option) const
    {
        QStyleOptionViewItem opt = option;
        // Keeps the delegate's rect the same as the one visualRect gives.
        if (m_grid->drawsOwnGridLines())
            opt.rect.adjust(0, 0, -1, -1);
        return opt;
    }

    DBGridEh *m_grid;
    mutable CellTexts m_texts;
};

// --- titles ------------------------------------------------------------------

namespace {

// The titles' row keeps its height for the titles it was measured for. Qt
// measures every title again whenever the rows change (each open and
// refresh of a list), though the titles rarely do.
class GridHeader : public QHeaderView {
public:
    explicit GridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

    QSize sizeHint() const override
    {
        Titles now = titles();
        // The height is measured again only when font, style, sort indicator, or any shown title's
        // text or font role has changed; on the first call m_hint is invalid, so it always
        // measures.
        if (m_hint.isValid() && now == m_measuredFor)
            return m_hint;
        m_hint = QHeaderView::sizeHint();
        m_measuredFor = std::move(now);
        return m_hint;
    }

protected:
    // A title is drawn once for what it shows and then kept as a picture:
    // the titles are painted again with every repaint of their grid (a new
    // list, the cursor moving, scrolling), each laying its text out anew.
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        if (!rect.isValid())
            return;
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        initStyleOptionForIndex(&opt, logicalIndex);
        const QAbstractItemModel *m = model();
        // The picture is made in device pixels, so it stays sharp on high-density screens.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        // The key holds everything the picture depends on, including the model's title colours and
        // the palette's cache key, so a change to any of them draws the title again.
        Drawn key{rect, logicalIndex, int(opt.state), int(opt.position), int(opt.selectedPosition),
                  int(opt.sortIndicator), opt.text, int(opt.textAlignment), painter->font(), palette().cacheKey(),
                  m ? m->headerData(logicalIndex, orientation(), Qt::BackgroundRole) : QVariant(),
                  m ? m->headerData(logicalIndex, orientation(), Qt::ForegroundRole) : QVariant(),
                  style(), ratio};
        if (const QPixmap *kept = m_drawn.object(key)) {
            painter->drawPixmap(rect.topLeft(), *kept);
            return;
        }
        // Drawn where it stands (brush origins and gradients as on the
        // screen) over the titles' background, with the painter's state.
        QPixmap picture(rect.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        // Filled first because the section's painting need not cover every pixel of its rect.
        picture.fill(viewport()->palette().color(viewport()->backgroundRole()));
        {
            QPainter p(&picture);
            // The translation lets the header paint the section at its real rect, so brush origins
            // and gradients line up as on screen.
            p.translate(-rect.topLeft());
            p.setFont(painter->font());
            p.setPen(painter->pen());
            p.setBrush(painter->brush());
            p.setBackground(painter->background());
            QHeaderView::paintSection(&p, rect, logicalIndex);
        }
        painter->drawPixmap(rect.topLeft(), picture);
        // The cache owns the copy and keeps at most 256 pictures.
        m_drawn.insert(key, new QPixmap(picture));
    }

private:
    struct Drawn {
        QRect rect;
        int section = -1;
        int state = 0, position = 0, selectedPosition = 0, sortIndicator = 0;
        QString text;
        int alignment = 0;
        QFont font;
        qint64 palette = 0;
        QVariant background, foreground;
        const QStyle *style = nullptr;
        qreal ratio = 1;
        bool operator==(const Drawn &) const = default;
        friend size_t qHash(const Drawn &d, size_t seed = 0)
        {
            // Only part of the key is hashed; equality still compares every field, so keys that
            // differ elsewhere land in the same bucket but never match.
            return qHashMulti(seed, d.rect.x(), d.rect.width(), d.rect.height(), d.section, d.state, d.text);
        }
    };
    mutable QCache<Drawn, QPixmap> m_drawn{256};

    // Everything a title's measure depends on.
    struct Titles {
        QFont font;
        const QStyle *style = nullptr;
        bool sortIndicator = false;
        int sortSection = -1;
        QList<QString> texts;       // a hidden section's is null
        QList<QVariant> fonts;
        bool operator==(const Titles &) const = default;
    };
    Titles titles() const
    {
        // Without a model the title lists stay empty.
        Titles t{font(), style(), isSortIndicatorShown(), sortIndicatorSection(), {}, {}};
        const QAbstractItemModel *m = model();
        const int n = m ? count() : 0;
        t.texts.reserve(n);
        t.fonts.reserve(n);
        for (int i = 0; i < n; ++i) {
            // A hidden section gives a null text and an empty font, so hiding or showing a column
            // changes the snapshot.
            const bool shown = !isSectionHidden(i);
            t.texts.append(shown ? m->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString() : QString());
            t.fonts.append(shown ? m->headerData(i, Qt::Horizontal, Qt::FontRole) : QVariant());
        }
        return t;
    }

    mutable QSize m_hint;
    mutable Titles m_measuredFor;
};

} // namespace

// --- grid --------------------------------------------------------------------

DBGridEh::DBGridEh(QWidget *parent)
    : QTableView(parent)
{
    m_model = new DatasetTableModel(this);
    // The header is installed before setModel, which then gives it the model.
    setHorizontalHeader(new GridHeader(this));
    setModel(m_model);
    setItemDelegate(new GridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setShowGrid(false);         // drawn by paintGridLines
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed row height: one line of the grid's font plus 6 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setStretchLastSection(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // The click also carries the column's field name; sections outside the column list are
        // ignored.
        if (section >= 0 && section < m_columns.size())
            emit titleClick(section, m_columns[section].fieldName);
    });
}

DBGridEh::~DBGridEh()
{
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
}

void DBGridEh::setDataset(data::Dataset *dataset)
{
    // Connections to the previous dataset are dropped first, so its signals no longer reach this
    // grid.
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    m_dataset = dataset;
    if (dataset) {
        m_links << connect(dataset, &data::Dataset::rowsChanged, this, &DBGridEh::datasetRowsChanged);
        m_links << connect(dataset, &data::Dataset::cursorMoved, this, &DBGridEh::datasetCursorMoved);
        m_links << connect(dataset, &QObject::destroyed, this, [this] { datasetRowsChanged(); });
    }
    // Always followed by a full resync, also for a null dataset, which leaves no rows and no
    // selection.
    datasetRowsChanged();
}

data::Dataset *DBGridEh::dataset() const
{
    return m_dataset;
}

void DBGridEh::rebuildAutoColumns()
{
    m_columns.clear();
    if (m_dataset && m_dataset->Active()) {
        // One column per field, titled with its field name; none while the dataset is closed.
        for (int i = 0; i < m_dataset->FieldCount(); ++i) {
            GridColumn c;
            c.fieldName = m_dataset->FieldNameAt(i);
            c.title = c.fieldName;
            m_columns.append(c);
        }
    }
}

void DBGridEh::datasetRowsChanged()
{
    const bool wasSyncing = m_syncing;
    // Held for the reset so the current-index changes it causes do not write a row back into the
    // dataset's cursor; the old value is put back so calls can nest.
    m_syncing = true;
    if (m_autoColumns)
        rebuildAutoColumns();
    m_model->restart();
    applyColumns();
    m_syncing = wasSyncing;
    // Called after the flag is restored; it sets the flag again itself, around placing the current
    // row on the dataset's cursor.
    syncFromDataset();
}

void DBGridEh::datasetCursorMoved()
{
    // Cursor moves that this grid itself caused are ignored.
    if (!m_syncing)
        syncFromDataset();
}

void DBGridEh::syncFromDataset()
{
    QItemSelectionModel *sm = selectionModel();
    if (!sm)
        return;
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    const int rows = m_model->rowCount();
    const int recNo = m_dataset && m_dataset->Active() ? m_dataset->RecNo() : 0;
    // Any RecNo outside 1..rows (0 for a closed dataset) clears the current cell and the
    // selection.
    if (rows == 0 || recNo < 1 || recNo > rows) {
        sm->clearCurrentIndex();
        sm->clearSelection();
    } else {
        int col = currentIndex().isValid() ? currentIndex().column() : 0;
        // The current column is kept when it is still shown; otherwise the first shown column is
        // used. Example: three columns with 0 and 1 hidden give column 2; if all are hidden the
        // loop stops at the last one.
        if (col >= m_columns.size() || isColumnHidden(col)) {
            col = 0;
            while (col < m_columns.size() - 1 && isColumnHidden(col))
                ++col;
        }
        const QModelIndex idx = m_model->index(recNo - 1, col);
        if (currentIndex().row() != idx.row() || !sm->isRowSelected(idx.row(), {})) {
            // In multi-select mode the current row moves without touching the user's selection.
            const auto flags = m_multi ? QItemSelectionModel::NoUpdate
                                       : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
            // Skipped when the row is already current and selected, which avoids extra selection
            // signals.
            sm->setCurrentIndex(idx, flags);
        }
        scrollTo(idx);
    }
    m_syncing = wasSyncing;
    viewport()->update();
}

// --- grid lines ------------------------------------------------------------------

void DBGridEh::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    // Drawn after the cells so the lines lie over them.
    if (drawsOwnGridLines())
        paintGridLines(event->region());
}

// The lines Qt's table draws, in the same places, as one-pixel fills: Qt
// strokes each line pixel by pixel, which took a tenth of painting a
// month's grid.
void DBGridEh::paintGridLines(const QRegion &region)
{
    const QHeaderView *across = horizontalHeader();
    const QHeaderView *down = verticalHeader();
    if (across->count() == 0 || down->count() == 0 || !model())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QColor colour = QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const bool rightToLeft = isRightToLeft();
    // Viewport coordinate of the last pixel of the last section; dirty rects are cut there so no
    // lines are drawn past the last row or column.
    const int lastX = across->length() - across->offset() - (rightToLeft ? 0 : 1);
    const int lastY = down->length() - down->offset() - 1;
    const bool edgeLines = style()->styleHint(QStyle::SH_Table_AlwaysDrawLeftTopGridLines, &option, this);
    QPainter painter(viewport());
    for (QRect dirty : region) {
        dirty.setBottom(qMin(dirty.bottom(), lastY));
        if (rightToLeft)
            dirty.setLeft(qMax(dirty.left(), viewport()->width() - lastX));
        else
            dirty.setRight(qMin(dirty.right(), lastX));
        if (!dirty.isValid())
            continue;
        int left = across->visualIndexAt(dirty.left());
        int right = across->visualIndexAt(dirty.right());
        // In right-to-left layout the left edge falls on the higher visual index.
        if (rightToLeft)
            std::swap(left, right);
        // visualIndexAt gives -1 beyond either end, so the ends are clamped to the first and last
        // column.
        if (left == -1) left = 0;
        if (right == -1) right = across->count() - 1;
        int top = down->visualIndexAt(dirty.top());
        int bottom = down->visualIndexAt(dirty.bottom());
        if (bottom == -1) bottom = down->count() - 1;
        // A top edge below every row leaves nothing to draw in this rect.
        if (top == -1 || top > bottom)
            continue;
        for (int visual = top; visual <= bottom; ++visual) {
            const int row = down->logicalIndex(visual);
            if (down->isSectionHidden(row))
                continue;
            // Each row's line is its bottom pixel, the one visualRect leaves out of the cell.
            const int y = rowViewportPosition(row) + rowHeight(row) - 1;
            painter.fillRect(QRect(dirty.left(), y, dirty.width(), 1), colour);
        }
        for (int visual = left; visual <= right; ++visual) {
            const int column = across->logicalIndex(visual);
            if (across->isSectionHidden(column))
                continue;
            // Each column's line is its right pixel, or its left pixel when the layout is right to
            // left.
            const int x = columnViewportPosition(column) + (rightToLeft ? 0 : columnWidth(column) - 1);
            painter.fillRect(QRect(x, dirty.top(), 1, dirty.height()), colour);
        }
        // When a header is hidden and the style asks for edge lines, the outer edge gets a line
        // only where the dirty rect starts exactly at the first row or column.
        if (edgeLines && across->isHidden()) {
            const int row = down->logicalIndex(top);
            if (!down->isSectionHidden(row) && rowViewportPosition(row) == dirty.top())
                painter.fillRect(QRect(dirty.left(), dirty.top(), dirty.width(), 1), colour);
        }
        if (edgeLines && down->isHidden()) {
            const int column = across->logicalIndex(left);
            if (!across->isSectionHidden(column)) {
                const int x = columnViewportPosition(column) + (rightToLeft ? columnWidth(left) - 1 : 0);
                if (x == (rightToLeft ? dirty.right() : dirty.left()))
                    painter.fillRect(QRect(x, dirty.top(), 1, dirty.height()), colour);
            }
        }
    }
}

QRect DBGridEh::visualRect(const QModelIndex &index) const
{
    QRect r = QTableView::visualRect(index);
    // One pixel less on the right and bottom, as in the delegate's cellOption, so scrolling, hit
    // tests and the button rect leave out the line.
    if (drawsOwnGridLines() && r.isValid())
        r.adjust(0, 0, -1, -1);
    return r;
}

int DBGridEh::sizeHintForRow(int row) const
{
    const int hint = QTableView::sizeHintForRow(row);
    // One pixel more, so the content still fits beside the line.
    return drawsOwnGridLines() && hint >= 0 ? hint + 1 : hint;   // (-1: no model)
}

int DBGridEh::sizeHintForColumn(int column) const
{
    const int hint = QTableView::sizeHintForColumn(column);
    return drawsOwnGridLines() && hint >= 0 ? hint + 1 : hint;   // (-1: no model)
}

void DBGridEh::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // The row changed, so the button shown only on the current row must be redrawn in its old and
    // new place.
    if (current.row() != previous.row()) {
        // The button of the current-row mode moves with the row.
        viewport()->update();
    }
    // No write-back while the grid is following the dataset, or when the current index was
    // cleared.
    if (m_syncing || !m_dataset || !current.isValid())
        return;
    if (m_dataset->RecNo() != current.row() + 1) {
        // Model row r becomes RecNo r+1. The flag stops the dataset's cursorMoved signal from
        // placing the grid again.
        m_syncing = true;
        m_dataset->SetRecNo(current.row() + 1);
        m_syncing = false;
    }
}

// --- columns -------------------------------------------------------------------

int DBGridEh::addColumn(const QString &fieldName, const QString &title, int width, Qt::Alignment alignment)
{
    GridColumn c;
    c.fieldName = fieldName;
    c.title = title;
    c.width = width;
    c.alignment = alignment;
    return addColumn(c);
}

int DBGridEh::addColumn(const GridColumn &column)
{
    // The first explicit column replaces the automatic ones. Example: an automatic grid of 5 field
    // columns has 1 column after addColumn, which returns 0.
    if (m_autoColumns) {
        m_autoColumns = false;
        m_columns.clear();
    }
    m_columns.append(column);
    // A full reset, so resolve maps the new column to its field.
    datasetRowsChanged();
    return int(m_columns.size()) - 1;
}

void DBGridEh::setColumns(const QList<GridColumn> &columns)
{
    // An empty list switches back to automatic columns, built from the dataset's fields.
    m_autoColumns = columns.isEmpty();
    m_columns = columns;
    datasetRowsChanged();
}

void DBGridEh::clearColumns()
{
    setColumns({});
}

int DBGridEh::gridColumnCount() const
{
    return int(m_columns.size());
}

const GridColumn &DBGridEh::gridColumn(int index) const
{
    return m_columns.at(index);
}

int DBGridEh::columnByField(const QString &fieldName) const
{
    // Field names are compared ignoring case; the first match wins.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int DBGridEh::columnFieldIndex(int index) const
{
    return m_model->fieldIndex(index);
}

void DBGridEh::applyColumn(int i)
{
    const GridColumn &c = m_columns[i];
    setColumnHidden(i, !c.visible);
    int width = c.width;
    // A width of 0 or less is measured from the title in the header's font, bold if titles are
    // bold, plus 16 and at least 64. Example: a 30-pixel title gives 64, a 100-pixel title 116.
    if (width <= 0) {
        QFont f = horizontalHeader()->font();
        f.setBold(m_titlesBold);
        width = qMax(64, QFontMetrics(f).horizontalAdvance(c.title) + 16);
    }
    // A hidden column keeps its last width.
    if (c.visible)
        setColumnWidth(i, width);
}

void DBGridEh::applyColumns()
{
    for (int i = 0; i < m_columns.size(); ++i)
        applyColumn(i);
}

void DBGridEh::setColumnVisible(int index, bool visible)
{
    if (index < 0 || index >= m_columns.size())
        return;
    m_columns[index].visible = visible;
    applyColumn(index);
}

void DBGridEh::setColumnTitle(int index, const QString &title)
{
    if (index < 0 || index >= m_columns.size())
        return;
    m_columns[index].title = title;
    // The header repaints, and GridHeader's size check sees the new title.
    emit m_model->headerDataChanged(Qt::Horizontal, index, index);
}

void DBGridEh::setColumnColor(int index, std::optional<QColor> color)
{
    if (index < 0 || index >= m_columns.size())
        return;
    m_columns[index].color = color;
    // Cell colours are read at paint time, so a repaint is enough.
    viewport()->update();
}

void DBGridEh::setColumnTitleColor(int index, std::optional<QColor> color)
{
    if (index < 0 || index >= m_columns.size())
        return;
    m_columns[index].titleColor = color;
    emit m_model->headerDataChanged(Qt::Horizontal, index, index);
}

void DBGridEh::setColumnTitleTextColor(int index, std::optional<QColor> color)
{
    if (index < 0 || index >= m_columns.size())
        return;
    m_columns[index].titleTextColor = color;
    emit m_model->headerDataChanged(Qt::Horizontal, index, index);
}

void DBGridEh::setColumnAlignment(int index, Qt::Alignment alignment)
{
    if (index < 0 || index >= m_columns.size())
        return;
    m_columns[index].alignment = alignment;
    // Cached text layouts are keyed by alignment, so the repaint lays the text out anew.
    viewport()->update();
}

void DBGridEh::setColumnButton(int index, GridColumn::Button button)
{
    if (index < 0 || index >= m_columns.size())
        return;
    m_columns[index].button = button;
    viewport()->update();
}

void DBGridEh::setColumnButtonVisible(int index, bool visible)
{
    if (index < 0 || index >= m_columns.size())
        return;
    m_columns[index].buttonVisible = visible;
    viewport()->update();
}

void DBGridEh::setGridColumnWidth(int index, int width)
{
    if (index < 0 || index >= m_columns.size())
        return;
    m_columns[index].width = width;
    applyColumn(index);
}

void DBGridEh::setTitlesBold(bool on)
{
    m_titlesBold = on;
    // The widths of columns measured from their titles are measured again only at the next
    // applyColumns, which runs at each reset.
    if (!m_columns.isEmpty())
        emit m_model->headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

void DBGridEh::setTitlesCentered(bool on)
{
    m_titlesCentered = on;
    if (!m_columns.isEmpty())
        emit m_model->headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

void DBGridEh::setRowColor(RowColorFn fn)
{
    m_rowColor = std::move(fn);
    // Callbacks are called at paint time, so a repaint applies them.
    viewport()->update();
}

void DBGridEh::setCellParams(CellParamsFn fn)
{
    m_cellParams = std::move(fn);
    viewport()->update();
}

void DBGridEh::refreshView()
{
    viewport()->update();
}

// --- selection -------------------------------------------------------------------

void DBGridEh::setMultiSelect(bool on)
{
    m_multi = on;
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // Places the current row again with the new selection flags.
    syncFromDataset();
}

bool DBGridEh::multiSelect() const
{
    return m_multi;
}

QList<int> DBGridEh::selectedRecNos() const
{
    QList<int> result;
    // In single mode the result is the dataset's cursor, or empty when it is closed or on no
    // record.
    if (!m_multi) {
        if (m_dataset && m_dataset->Active() && m_dataset->RecNo() > 0)
            result.append(m_dataset->RecNo());
        return result;
    }
    const auto rows = selectionModel()->selectedRows();
    // Selected rows become record numbers sorted ascending. Example: rows 4 and 1 selected give 2,
    // 5.
    for (const QModelIndex &i : rows)
        result.append(i.row() + 1);
    std::sort(result.begin(), result.end());
    return result;
}

// --- cell buttons, mouse and keys ---------------------------------------------------

bool DBGridEh::buttonShownAt(int row, int column) const
{
    if (column < 0 || column >= m_columns.size() || row < 0)
        return false;
    const GridColumn &c = m_columns[column];
    if (c.button == GridColumn::Button::None || !c.buttonVisible)
        return false;
    // AllRows shows the button on every row; any other button kind only on the current row.
    if (c.button == GridColumn::Button::AllRows)
        return true;
    return currentIndex().isValid() && currentIndex().row() == row;
}

QRect DBGridEh::buttonRect(const QRect &cell) const
{
    // A square the height of the row, at least 16 wide and never wider than the cell, at the
    // cell's right edge. Example: an 80x22 cell gives a 22-wide button; a 10-wide cell gives a
    // 10-wide one.
    const int w = qMin(cell.width(), qMax(16, cell.height()));
    return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
}

void DBGridEh::mousePressEvent(QMouseEvent *event)
{
    m_pressRow = m_pressColumn = -1;
    const QModelIndex idx = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && idx.isValid() && buttonShownAt(idx.row(), idx.column())
        && buttonRect(visualRect(idx)).contains(event->position().toPoint())) {
        m_pressRow = idx.row();
        m_pressColumn = idx.column();
    }
    // The table still handles the press, so a button click also makes its row current.
    QTableView::mousePressEvent(event);
}

void DBGridEh::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    if (m_pressColumn < 0 || event->button() != Qt::LeftButton)
        return;
    const int row = m_pressRow;
    const int column = m_pressColumn;
    // The press is forgotten before the signal, so a handler that opens a dialog does not leave it
    // set.
    m_pressRow = m_pressColumn = -1;
    const QModelIndex idx = indexAt(event->position().toPoint());
    // The click counts only if the release lands on the same cell's button.
    if (idx.isValid() && idx.row() == row && idx.column() == column
        && buttonRect(visualRect(idx)).contains(event->position().toPoint()))
        emit editButtonClick(column);
}

void DBGridEh::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    const QModelIndex idx = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && idx.isValid())
        emit dblClick();
}

void DBGridEh::keyPressEvent(QKeyEvent *event)
{
    // Ignored before the signal: a handler accepts the event to take the key for itself.
    event->ignore();
    emit keyPressed(event);
    if (event->isAccepted())
        return;
    event->accept();
    // Whole rows: Home and End go to the first and the last record.
    if ((event->key() == Qt::Key_Home || event->key() == Qt::Key_End)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Home and End with no modifier other than keypad are passed on as Ctrl+Home and Ctrl+End,
        // which the table treats as first and last row rather than first and last column; the
        // copy's accepted state goes back to the original.
        QKeyEvent jump(event->type(), event->key(), event->modifiers() | Qt::ControlModifier,
                       event->text(), event->isAutoRepeat(), event->count());
        QTableView::keyPressEvent(&jump);
        event->setAccepted(jump.isAccepted());
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace platform
