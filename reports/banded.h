#pragma once
// A small banded report: header, nested groups with their headers and
// footers, detail, report footer and page numbers, laid out on A4 pages
// (10 mm margins) and drawn with QPainter into Qt's print preview, a
// printer or a PDF file.
//
// Rows come in the order given. A group header prints before the first row
// and whenever the group's key changes; its footer prints after the group's
// last row with the sums over that group's rows. The report footer's sums
// run over all rows. Laying out is separate from drawing, so the pages,
// bands and texts of a report can be checked without pixels.

#include <QList>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QHash>
#include <functional>

namespace data { class Dataset; }
class QPainter;
class QPrinter;

namespace reports {

// Rows of a report: field names and values (copied from a dataset, or
// built by hand in tests).
struct Table {
    QStringList fields;
    QList<QVariantList> rows;

    static Table fromDataset(const data::Dataset &ds);   // the visible rows, in order
    int index(const QString &field) const { return fields.indexOf(field); }
};

// The current row and the running sums a band item sees.
class Context {
public:
    Context(const Table &t, int row, const QHash<QString, double> &sums) : m_t(t), m_row(row), m_sums(sums) {}
    QVariant value(const QString &field) const;
    QString text(const QString &field) const;            // numbers as printed without a mask
    double number(const QString &field) const;
    double sum(const QString &field) const { return m_sums.value(field); }
private:
    const Table &m_t;
    int m_row;
    const QHash<QString, double> &m_sums;
};

using ItemText = std::function<QString(const Context &)>;

struct Item {
    double left = 0;            // mm from the left margin
    double width = 20;          // mm
    ItemText text;
    Qt::Alignment align = Qt::AlignLeft;
    bool bold = false;
    double top = 0;             // mm from the band's top; a band may hold lines
    double height = 0;          // mm; 0: the band's whole height
};

struct Band {
    double height = 5;          // mm
    QList<Item> items;
};

struct Group {
    QString name;
    std::function<QString(const Context &)> key;
    Band header;
    QList<Band> footers;        // printed in order after the group's last row
};

struct Layout {
    QString title;                          // window title of the preview
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    bool headerOnEveryPage = false;         // the time sheet repeats its header
    bool fitWholePage = false;              // preview zoom: whole page, else page width
    QStringList summed;                     // fields summed for footers
    Band header;
    QList<Group> groups;                    // outer first
    Band detail;
    QList<Band> reportFooter;
    double fontPoints = 8;
};

// One band placed on a page, with its items' texts.
struct PlacedBand {
    int page = 1;               // 1-based
    QString kind;               // "header", "group:<name>", "detail", "footer:<name>", "summary", "page"
    double top = 0;             // mm from the top margin
    double height = 0;
    QList<Item> items;          // as laid out (text functions replaced by texts)
    QStringList texts;
};

struct Pages {
    int count = 1;
    QSizeF body;                // printable area in mm
    QList<PlacedBand> bands;
    QStringList textsOfPage(int page) const;
    QStringList kinds() const;
};

// Number masks: "#0.00", "#0.000", "#0"; Russian decimal comma.
QString formatMasked(double value, const QString &mask);
// Numbers without a mask: as few decimals as needed, decimal comma.
QString formatPlain(const QVariant &value);

Pages layOut(const Layout &layout, const Table &table);
void paintPage(QPainter &painter, const Pages &pages, int page, double dotsPerMm, double fontPoints);
void print(QPrinter &printer, const Layout &layout, const Pages &pages);
// Writes the report as PDF; false when the file cannot be written.
bool saveAsPdf(const QString &path, const Layout &layout, const Table &table);
// The print preview, modal, with printing and saving as PDF.
void preview(const Layout &layout, const Table &table);

} // namespace reports
