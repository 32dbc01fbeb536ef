#include "reports/banded.h"
#include "reports/save_pdf.h"

#include "data/dataset.h"

#include <QAction>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <cmath>

#include "platform/form.h"

namespace reports {

namespace {

constexpr double kMarginMm = 10;
constexpr double kPageFooterMm = 6;

QString withComma(QString s) { return s.replace(QLatin1Char('.'), QLatin1Char(',')); }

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

QSizeF bodySize(QPageLayout::Orientation orientation)
{
    const QSizeF a4(210, 297);
    const QSizeF page = orientation == QPageLayout::Landscape ? a4.transposed() : a4;
    return {page.width() - 2 * kMarginMm, page.height() - 2 * kMarginMm};
}

QPageLayout pageLayout(const Layout &layout)
{
    return QPageLayout(QPageSize(QPageSize::A4), layout.orientation,
                       QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

// Places bands one under another and starts new pages as they fill.
class Placer {
public:
    Placer(const Layout &layout, Pages &pages) : m_layout(layout), m_pages(pages)
    {
        m_usable = pages.body.height() - kPageFooterMm;
    }

    void place(const QString &kind, const Band &band, const Context &ctx)
    {
        if (m_y + band.height > m_usable && m_y > 0)
            newPage(ctx);
        PlacedBand placed;
        placed.page = m_pages.count;
        placed.kind = kind;
        placed.top = m_y;
        placed.height = band.height;
        for (const Item &item : band.items) {
            Item copy = item;
            const QString text = item.text ? item.text(ctx) : QString();
            copy.text = [text](const Context &) { return text; };
            placed.items.append(copy);
            placed.texts.append(text);
        }
        m_pages.bands.append(placed);
        m_y += band.height;
    }

    void finish()
    {
        for (int page = 1; page <= m_pages.count; ++page) {
            PlacedBand footer;
            footer.page = page;
            footer.kind = QStringLiteral("page");
            footer.top = m_usable;
            footer.height = kPageFooterMm;
            const QString text = QStringLiteral("Стр. %1").arg(page);
            Item number{0, m_pages.body.width(), [text](const Context &) { return text; }, Qt::AlignRight};
            footer.items.append(number);
            footer.texts.append(text);
            m_pages.bands.append(footer);
        }
    }

private:
    void newPage(const Context &ctx)
    {
        ++m_pages.count;
        m_y = 0;
        if (m_layout.headerOnEveryPage)
            place(QStringLiteral("header"), m_layout.header, ctx);
    }

    const Layout &m_layout;
    Pages &m_pages;
    double m_usable = 0;
    double m_y = 0;
};

} // namespace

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

QVariant Context::value(const QString &field) const
{
    const int c = m_t.index(field);
    if (m_row < 0 || m_row >= m_t.rows.size() || c < 0)
        return {};
    return m_t.rows[m_row].value(c);
}

double Context::number(const QString &field) const
{
    const QVariant v = value(field);
    return v.isValid() ? v.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble() : 0.0;
}

QString Context::text(const QString &field) const { return formatPlain(value(field)); }

QString formatMasked(double value, const QString &mask)
{
    const int dot = mask.indexOf(QLatin1Char('.'));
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
        if (v == std::floor(v) && std::abs(v) < 1e15)
            return QString::number(qint64(v));
        QString s = QString::number(v, 'f', 6);
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        return withComma(s);
    }
    const QString s = value.toString();
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok ? formatPlain(v) : s;
}

QStringList Pages::textsOfPage(int page) const
{
    QStringList out;
    for (const PlacedBand &b : bands)
        if (b.page == page)
            out += b.texts;
    return out;
}

QStringList Pages::kinds() const
{
    QStringList out;
    for (const PlacedBand &b : bands)
        if (b.kind != QLatin1String("page"))
            out.append(b.kind);
    return out;
}

Pages layOut(const Layout &layout, const Table &table)
{
    Pages pages;
    pages.body = bodySize(layout.orientation);
    Placer placer(layout, pages);
    const QHash<QString, double> none;
    QList<QHash<QString, double>> groupSums(layout.groups.size());
    QHash<QString, double> totals;

    placer.place(QStringLiteral("header"), layout.header, Context(table, -1, none));

    auto closeGroups = [&](int from, int lastRow) {
        for (int g = int(layout.groups.size()) - 1; g >= from; --g) {
            for (const Band &footer : layout.groups[g].footers)
                placer.place(QStringLiteral("footer:") + layout.groups[g].name, footer, Context(table, lastRow, groupSums[g]));
            groupSums[g].clear();
        }
    };

    QStringList previousKeys;
    for (int r = 0; r < table.rows.size(); ++r) {
        const Context row(table, r, none);
        QStringList keys;
        for (const Group &g : layout.groups)
            keys.append(g.key(row));
        int changed = 0;
        if (r > 0) {
            changed = int(keys.size());
            for (int g = 0; g < keys.size(); ++g)
                if (keys[g] != previousKeys[g]) {
                    changed = g;
                    break;
                }
            closeGroups(changed, r - 1);
        }
        for (int g = changed; g < layout.groups.size(); ++g)
            placer.place(QStringLiteral("group:") + layout.groups[g].name, layout.groups[g].header, row);
        for (const QString &field : layout.summed) {
            const double v = row.number(field);
            for (auto &sums : groupSums)
                sums[field] += v;
            totals[field] += v;
        }
        placer.place(QStringLiteral("detail"), layout.detail, row);
        previousKeys = keys;
    }
    if (!table.rows.isEmpty())
        closeGroups(0, int(table.rows.size()) - 1);
    for (const Band &band : layout.reportFooter)
        placer.place(QStringLiteral("summary"), band, Context(table, -1, totals));
    placer.finish();
    return pages;
}

void paintPage(QPainter &painter, const Pages &pages, int page, double dotsPerMm, double fontPoints)
{
    const Table empty;
    const QHash<QString, double> none;
    const Context ctx(empty, -1, none);
    for (const PlacedBand &band : pages.bands) {
        if (band.page != page)
            continue;
        for (int i = 0; i < band.items.size(); ++i) {
            const Item &item = band.items[i];
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSizeF(fontPoints);
            font.setBold(item.bold);
            painter.setFont(font);
            const double height = item.height > 0 ? item.height : band.height - item.top;
            const QRectF rect(item.left * dotsPerMm, (band.top + item.top) * dotsPerMm, item.width * dotsPerMm,
                              height * dotsPerMm);
            const QString text = QFontMetricsF(font, painter.device()).elidedText(band.texts[i], Qt::ElideRight, rect.width());
            painter.drawText(rect, int(item.align | Qt::AlignVCenter), text);
        }
    }
}

void print(QPrinter &printer, const Layout &layout, const Pages &pages)
{
    printer.setPageLayout(pageLayout(layout));
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    const double dotsPerMm = printer.resolution() / 25.4;
    for (int page = 1; page <= pages.count; ++page) {
        if (page > 1)
            printer.newPage();
        paintPage(painter, pages, page, dotsPerMm, layout.fontPoints);
    }
    painter.end();
}

bool saveAsPdf(const QString &path, const Layout &layout, const Table &table)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setDocName(layout.title);
    print(printer, layout, layOut(layout, table));
    return QFileInfo(path).size() > 0;
}

void preview(const Layout &layout, const Table &table)
{
    const Pages pages = layOut(layout, table);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(pageLayout(layout));
    printer.setDocName(layout.title);
    QPrintPreviewDialog dialog(&printer);
    dialog.setWindowTitle(layout.title);
    // Drawing the pages is no user action: nothing reaches the database.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter *target) { print(*target, layout, pages); });
    if (auto *view = dialog.findChild<QPrintPreviewWidget *>())
        view->setZoomMode(layout.fitWholePage ? QPrintPreviewWidget::FitInView : QPrintPreviewWidget::FitToWidth);
    if (auto *bar = dialog.findChild<QToolBar *>()) {
        QAction *pdf = bar->addAction(QStringLiteral("Сохранить в PDF"));
        pdf->setObjectName(QStringLiteral("savePdf"));
        QObject::connect(pdf, &QAction::triggered, &dialog, [&] { savePdfAsked(&dialog, layout, table); });
    }
    platform::execModal(&dialog);
}

} // namespace reports
