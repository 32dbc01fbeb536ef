/*
 * Turns a Layout and a Table into Pages, then draws them. layOut walks the rows once and compares
 * each row's group keys with those of the previous row to close and open groups. It keeps running
 * sums and passes each band to a Placer, which stacks bands down the page, starts new pages and
 * finally adds page-number bands and a per-page index. Texts are worked out at once, or, for the
 * preview, kept as a row and a sums slot in a shared TextSource for bandTexts to work out later.
 * PagePainter draws one page with fonts made once; print, saveAsPdf and preview drive it.
 */
#include "reports/banded.h"
#include "reports/save_pdf.h"

#include "data/dataset.h"

#include <QFileInfo>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLibraryInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <cmath>

#include "platform/form.h"
#include "reports/preview_dialog.h"

namespace reports {

namespace {

// Strip kept at the foot of every page for the "Стр. N" band; content bands stop this far above
// the bottom of the body.
constexpr double kPageFooterMm = 6;

// Decimal point to Russian comma: "12.5" becomes "12,5".
QString withComma(QString s) { return s.replace(QLatin1Char('.'), QLatin1Char(',')); }

// Only numeric QVariant types count; strings holding numbers are handled by the text branches of
// numberOf and formatPlain.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// A4 less kMarginMm on each side: portrait gives 190 x 277 mm.
QSizeF bodySize(QPageLayout::Orientation orientation)
{
    const QSizeF page = paperSize(orientation);
    return {page.width() - 2 * kMarginMm, page.height() - 2 * kMarginMm};
}


// One text per item, in item order; an item without a text function gives an empty string, so the
// text indexes stay aligned with the items.
QStringList textsOf(const QList<Item> &items, const Context &ctx)
{
    QStringList texts;
    texts.reserve(items.size());
    for (const Item &item : items)
        texts.append(item.text ? item.text(ctx) : QString());
    return texts;
}

// A value as a number, as footers sum it (text with a decimal comma too).
double numberOf(const QVariant &v)
{
    // An invalid value (an unknown field, or row -1 in header and summary bands) counts as 0. Text
    // such as "12,5" becomes 12.5; text that is no number gives 0.
    if (!v.isValid())
        return 0.0;
    if (isNumber(v))
        return v.toDouble();
    return v.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

// Places bands one under another and starts new pages as they fill.
class Placer {
public:
    Placer(const Layout &layout, Pages &pages, TextSource *later) : m_layout(layout), m_pages(pages), m_later(later)
    {
        // Portrait: 277 - 6 = 271 mm for bands on each page.
        m_usable = pages.body.height() - kPageFooterMm;
    }

    void place(const QString &kind, const Band &band, const Context &ctx)
    {
        // A band that does not fit goes to a new page unless it is already first on its page, so a
        // band taller than the page is placed anyway instead of opening empty pages without end.
        if (m_y + band.height > m_usable && m_y > 0)
            newPage(ctx);
        PlacedBand placed;
        placed.page = m_pages.count;
        placed.kind = kind;
        placed.top = m_y;
        placed.height = band.height;
        placed.items = band.items;          // shared with the band, not copied
        // Deferred texts keep only the row index and a copy of the sums. The Context's hash lives
        // only while layOut runs, so it is appended to the shared source. Bands without sums keep
        // sums at -1.
        if (m_later) {
            placed.textsLater = true;
            placed.row = ctx.row();
            if (!ctx.sums().isEmpty()) {
                placed.sums = int(m_later->sums.size());
                m_later->sums.append(ctx.sums());
            }
        } else {
            placed.texts = textsOf(band.items, ctx);
        }
        m_pages.bands.append(placed);
        m_y += band.height;
    }

    void finish()
    {
        // Page numbers are appended after all the content, so they come last in each page's
        // drawing order. top = m_usable puts them in the reserved strip.
        for (int page = 1; page <= m_pages.count; ++page) {
            PlacedBand footer;
            footer.page = page;
            footer.kind = QStringLiteral("page");
            footer.top = m_usable;
            footer.height = kPageFooterMm;
            const QString text = QStringLiteral("Стр. %1").arg(page);
            // The item still needs a text function for deferred drawing; it returns the text it
            // captured.
            Item number{0, m_pages.body.width(), [text](const Context &) { return text; }, Qt::AlignRight};
            footer.items.append(number);
            footer.texts.append(text);
            m_pages.bands.append(footer);
        }
        // Indexed after the footers are added, so bandsOfPage.size() equals count and bandIndexes
        // takes its fast path.
        m_pages.bandsOfPage.resize(m_pages.count);
        for (int i = 0; i < m_pages.bands.size(); ++i)
            m_pages.bandsOfPage[m_pages.bands[i].page - 1].append(i);
    }

private:
    void newPage(const Context &ctx)
    {
        // Pages::count starts at 1, so the first break makes page 2.
        ++m_pages.count;
        m_y = 0;
        // The repeated header is placed at m_y 0, so it can never cause another break; it gets the
        // context of the band that caused this break.
        if (m_layout.headerOnEveryPage)
            place(QStringLiteral("header"), m_layout.header, ctx);
    }

    const Layout &m_layout;
    Pages &m_pages;
    TextSource *m_later;
    double m_usable = 0;
    double m_y = 0;
};

} // namespace

// Copies every field of every record in dataset order, so the report no longer depends on the
// dataset afterwards.
Table Table::fromDataset(const data::Dataset &ds)
{
    Table t;
    for (int c = 0; c < ds.FieldCount(); ++c)
        t.fields.append(ds.FieldNameAt(c));
    for (int r = 0; r < ds.RecordCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < ds.FieldCount(); ++c)
            row.append(ds.FieldAt(r, c).Value());
        t.rows.append(row);
    }
    return t;
}

int Table::index(const QString &field) const
{
    // (a remembered place is checked, so changed fields are looked up again)
    const auto it = indexes.constFind(field);
    // A cached place is used only if it is still in range and still names the same field;
    // otherwise the field is searched again. An unknown field gives -1 and is not cached.
    if (it != indexes.cend() && it.value() < fields.size() && fields[it.value()] == field)
        return it.value();
    const int found = int(fields.indexOf(field));
    if (found >= 0)
        indexes.insert(field, found);
    return found;
}

QVariant Context::value(const QString &field) const
{
    const int c = m_t.index(field);
    // Row -1 (header and summary bands), a row out of range or an unknown field gives an invalid
    // QVariant, which prints empty and counts as 0.
    if (m_row < 0 || m_row >= m_t.rows.size() || c < 0)
        return {};
    return m_t.rows[m_row].value(c);
}

double Context::number(const QString &field) const { return numberOf(value(field)); }

QString Context::text(const QString &field) const { return formatPlain(value(field)); }

QString formatMasked(double value, const QString &mask)
{
    const int dot = mask.indexOf(QLatin1Char('.'));
    // Decimals are the characters after the dot: "#0.00" gives 2, "#0" gives 0.
    const int decimals = dot < 0 ? 0 : int(mask.size() - dot - 1);
    const double scale = std::pow(10.0, decimals);
    // Halves away from zero, as money is rounded on paper.
    double rounded = std::round(value * scale + (value >= 0 ? 1e-7 : -1e-7)) / scale;
    if (rounded == 0)
        rounded = 0;                     // no "-0,00"
    return withComma(QString::number(rounded, 'f', decimals));
}

QString formatPlain(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (isNumber(value)) {
        const double v = value.toDouble();
        // Whole values below 1e15 print without decimals (12.0 gives "12"). Other values get six
        // decimals with the trailing zeros cut: 12.5 gives "12.500000", then "12,5".
        if (v == std::floor(v) && std::abs(v) < 1e15)
            return QString::number(qint64(v));
        QString s = QString::number(v, 'f', 6);
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        return withComma(s);
    }
    const QString s = value.toString();
    // Text that parses as a number with a dot prints as a number ("12.50" gives "12,5"). Any other
    // text, including text with a decimal comma, is kept as it is.
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok ? formatPlain(v) : s;
}

QSizeF paperSize(QPageLayout::Orientation orientation)
{
    const QSizeF a4(210, 297);
    return orientation == QPageLayout::Landscape ? a4.transposed() : a4;
}

QPageLayout pageLayout(const Layout &layout)
{
    return QPageLayout(QPageSize(QPageSize::A4), layout.orientation,
                       QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

QList<int> Pages::bandIndexes(int page) const
{
    // Fast path when layOut has indexed the pages; otherwise every band is scanned for its page
    // number.
    if (bandsOfPage.size() == count)
        return page >= 1 && page <= count ? bandsOfPage[page - 1] : QList<int>();
    QList<int> out;                     // pages put together by hand
    for (int i = 0; i < bands.size(); ++i)
        if (bands[i].page == page)
            out.append(i);
    return out;
}

QStringList Pages::bandTexts(int index) const
{
    const PlacedBand &band = bands[index];
    // Texts fixed at layout time are returned as stored, and so are bands of pages that have no
    // source.
    if (!band.textsLater || !source)
        return band.texts;
    // Bands placed without sums see an empty hash, so Context::sum gives 0.
    static const QHash<QString, double> none;
    const QHash<QString, double> &sums = band.sums >= 0 ? source->sums[band.sums] : none;
    // Worked out on every call against the source's copy of the table, so the cost falls only on
    // pages that are drawn.
    return textsOf(band.items, Context(source->table, band.row, sums));
}

QStringList Pages::textsOfPage(int page) const
{
    QStringList out;
    for (int i : bandIndexes(page))
        out += bandTexts(i);
    return out;
}

// Band kinds in placement order without the page-number bands, so the band sequence of a layout
// can be compared without pixels.
QStringList Pages::kinds() const
{
    QStringList out;
    for (const PlacedBand &b : bands)
        if (b.kind != QLatin1String("page"))
            out.append(b.kind);
    return out;
}

Pages layOut(const Layout &layout, const Table &table, Texts texts)
{
    Pages pages;
    pages.body = bodySize(layout.orientation);
    // Shared so that every copy of these Pages refers to one copy of the table and the sums.
    std::shared_ptr<TextSource> later;
    if (texts == Texts::WhenDrawn) {
        later = std::make_shared<TextSource>();
        later->table = table;
    }
    Placer placer(layout, pages, later.get());
    const QHash<QString, double> none;
    // Running sums per group and in all, by summed field (as hashes only
    // where a footer shows them).
    const qsizetype summed = layout.summed.size();
    // One vector per group with one slot per summed field. Every detail row adds to all groups,
    // and each group's slots are cleared at its footer, so outer sums keep growing across inner
    // breaks.
    std::vector<std::vector<double>> groupSums(size_t(layout.groups.size()), std::vector<double>(size_t(summed)));
    std::vector<double> totals(static_cast<size_t>(summed));
    auto asHash = [&](const std::vector<double> &sums) {
        QHash<QString, double> out;
        for (qsizetype f = 0; f < summed; ++f)
            out[layout.summed[f]] += sums[size_t(f)];
        return out;
    };

    // Row -1: field items in the header print empty; only labels show.
    placer.place(QStringLiteral("header"), layout.header, Context(table, -1, none));

    auto closeGroups = [&](int from, int lastRow) {
        // Innermost group first, down to group `from`, so inner footers print before outer ones;
        // each group is zeroed only after its own footers have read it.
        for (int g = int(layout.groups.size()) - 1; g >= from; --g) {
            const QHash<QString, double> sums = asHash(groupSums[size_t(g)]);
            for (const Band &footer : layout.groups[g].footers)
                placer.place(QStringLiteral("footer:") + layout.groups[g].name, footer, Context(table, lastRow, sums));
            std::fill(groupSums[size_t(g)].begin(), groupSums[size_t(g)].end(), 0.0);
        }
    };

    QStringList previousKeys;
    for (int r = 0; r < table.rows.size(); ++r) {
        const Context row(table, r, none);
        QStringList keys;
        for (const Group &g : layout.groups)
            keys.append(g.key(row));
        // changed is the first group level whose key differs; if none differs it equals the group
        // count, and nothing is closed or opened. With groups fio and nom: (A,x) then (A,y) gives
        // 1, closing and reopening only nom; then (B,y) gives 0, closing and reopening both.
        int changed = 0;
        if (r > 0) {
            changed = int(keys.size());
            for (int g = 0; g < keys.size(); ++g)
                if (keys[g] != previousKeys[g]) {
                    changed = g;
                    break;
                }
            // Footers read the previous row, so they show the values of the group that is ending.
            closeGroups(changed, r - 1);
        }
        // On the first row changed is 0, so every group header opens.
        for (int g = changed; g < layout.groups.size(); ++g)
            placer.place(QStringLiteral("group:") + layout.groups[g].name, layout.groups[g].header, row);
        // Sums are added before the detail band is placed; footers placed later read totals that
        // include this row.
        for (qsizetype f = 0; f < summed; ++f) {
            const double v = row.number(layout.summed[f]);
            for (auto &sums : groupSums)
                sums[size_t(f)] += v;
            totals[size_t(f)] += v;
        }
        placer.place(QStringLiteral("detail"), layout.detail, row);
        previousKeys = std::move(keys);
    }
    // An empty table gets no group footers, but it still gets the header, the report footer and
    // the page numbers.
    if (!table.rows.isEmpty())
        closeGroups(0, int(table.rows.size()) - 1);
    const QHash<QString, double> allSums = asHash(totals);
    for (const Band &band : layout.reportFooter)
        placer.place(QStringLiteral("summary"), band, Context(table, -1, allSums));
    placer.finish();
    // Moved in only after the Placer is done with its raw pointer to it.
    pages.source = std::move(later);
    return pages;
}

namespace {
// Texts are measured for eliding at one fine resolution whatever they are
// drawn on: the screen's hinted metrics differ from the printer's, and the
// preview must cut a text exactly where the paper does.
constexpr double kMeasureDotsPerMm = 1200 / 25.4;
const QPaintDevice *measuringDevice()
{
    // A 1x1 image that only carries the measuring resolution, made once per process.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_Mono);
        // 1200 / 25.4 ≈ 47.24 dots per mm, stored as ≈ 47244 dots per metre.
        image.setDotsPerMeterX(qRound(kMeasureDotsPerMm * 1000));
        image.setDotsPerMeterY(qRound(kMeasureDotsPerMm * 1000));
        return image;
    }();
    return &device;
}
} // namespace

// Reports are laid out for DejaVu Sans. Where the system lacks it (Windows)
// the program brings the two faces along in its fonts folder (beside the
// program or under Qt's prefix), so the paper is the same on every
// workstation and no heading is cut for a wider substitute.
namespace {
void loadReportFont()
{
    static const bool loaded = [] {
        // An installed family is used as it is; otherwise both faces are tried from both folders.
        // The result is true if any face loaded, and the static makes this run only once.
        if (QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")))
            return true;
        bool any = false;
        for (const QString &folder : {QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"),
                                      QLibraryInfo::path(QLibraryInfo::PrefixPath) + QStringLiteral("/fonts")})
            for (const char *face : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
                any |= QFontDatabase::addApplicationFont(folder + QLatin1Char('/') + QLatin1String(face)) >= 0;
        return any;
    }();
    Q_UNUSED(loaded);
}
} // namespace

PagePainter::PagePainter(QPainter &painter, double fontPoints, double dotsPerMm)
    : m_painter(painter),
      m_dotsPerMm(dotsPerMm > 0 ? dotsPerMm : painter.device()->logicalDpiY() / 25.4)
{
    loadReportFont();
    for (int bold = 0; bold < 2; ++bold) {
        m_fonts[bold] = QFont(QStringLiteral("DejaVu Sans"));
        m_fonts[bold].setPointSizeF(fontPoints);
        m_fonts[bold].setBold(bold);
        // Metrics are made on the measuring device, not on the painter's device, so cuts are the
        // same on screen and on paper.
        m_metrics[bold].emplace(m_fonts[bold], measuringDevice());
    }
}

void PagePainter::paint(const Pages &pages, int page, QStringList *drawn)
{
    // The font is set only when the style changes between items.
    int fontInUse = -1;
    for (int index : pages.bandIndexes(page)) {
        const PlacedBand &band = pages.bands[index];
        const QStringList texts = pages.bandTexts(index);
        for (int i = 0; i < band.items.size(); ++i) {
            const Item &item = band.items[i];
            const int style = item.bold ? 1 : 0;
            if (style != fontInUse) {
                m_painter.setFont(m_fonts[style]);
                fontInUse = style;
            }
            // An item may sit lower in its band (a title on a line of its own).
            const double height = item.height > 0 ? item.height : band.height - item.top;
            const QRectF rect(item.left * m_dotsPerMm, (band.top + item.top) * m_dotsPerMm, item.width * m_dotsPerMm,
                              height * m_dotsPerMm);
            // Elided to the width in measuring dots, then drawn in painter dots. texts.value(i)
            // gives an empty string if there are fewer texts than items.
            const QString text =
                m_metrics[style]->elidedText(texts.value(i), Qt::ElideRight, item.width * kMeasureDotsPerMm);
            m_painter.drawText(rect, int(item.align | Qt::AlignVCenter), text);
            if (drawn)
                drawn->append(text);
        }
    }
}

void paintPage(QPainter &painter, const Pages &pages, int page, double dotsPerMm, double fontPoints)
{
    PagePainter(painter, fontPoints, dotsPerMm).paint(pages, page);
}

void print(QPrinter &printer, const Layout &layout, const Pages &pages, QList<QStringList> *drawn)
{
    printer.setPageLayout(pageLayout(layout));
    QPainter painter;
    // If begin fails, nothing is drawn and saveAsPdf then finds no file.
    if (!painter.begin(&printer))
        return;
    PagePainter pagePainter(painter, layout.fontPoints, printer.resolution() / 25.4);
    // The pages chosen in the print dialog, else all.
    const int from = std::clamp(printer.fromPage() > 0 ? printer.fromPage() : 1, 1, pages.count);
    const int to = std::clamp(printer.toPage() > 0 ? printer.toPage() : pages.count, from, pages.count);
    for (int page = from; page <= to; ++page) {
        // A new page is started only between pages, so no blank page comes first.
        if (page > from)
            printer.newPage();
        QStringList texts;
        pagePainter.paint(pages, page, drawn ? &texts : nullptr);
        if (drawn)
            drawn->append(texts);
    }
    painter.end();
}

bool saveAsPdf(const QString &path, const Layout &layout, const Pages &pages)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setDocName(layout.title);
    print(printer, layout, pages);
    // Success means the file exists with a nonzero size; a missing file reports size 0.
    return QFileInfo(path).size() > 0;
}

bool saveAsPdf(const QString &path, const Layout &layout, const Table &table)
{
    return saveAsPdf(path, layout, layOut(layout, table));
}

void preview(const Layout &layout, const Table &table)
{
    // The preview lays out with texts left until drawing, so only the pages in sight have their
    // texts worked out.
    PreviewDialog dialog(layout, layOut(layout, table, Texts::WhenDrawn));
    platform::execModal(&dialog);
}

} // namespace reports
