#pragma once
// A small banded report: header, nested groups with their headers and
// footers, detail, report footer and page numbers, laid out on A4 pages
// (10 mm margins) and drawn with QPainter into the print preview (only the
// pages looked at), a printer or a PDF file (every page).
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
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <functional>
#include <memory>
#include <optional>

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
    int index(const QString &field) const;
    mutable QHash<QString, int> indexes;                  // index's memory: each name looked up once
};

// The current row and the running sums a band item sees.
class Context {
public:
    Context(const Table &t, int row, const QHash<QString, double> &sums) : m_t(t), m_row(row), m_sums(sums) {}
    QVariant value(const QString &field) const;
    QString text(const QString &field) const;            // numbers as printed without a mask
    double number(const QString &field) const;
    double sum(const QString &field) const { return m_sums.value(field); }
    int row() const { return m_row; }
    const QHash<QString, double> &sums() const { return m_sums; }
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
    QList<Item> items;          // the band's items (places and styles)
    QStringList texts;          // their texts for this row, as laid out (see Pages::bandTexts)
    bool textsLater = false;    // texts left until the band is drawn
    int row = -1;               // the row its texts come from
    int sums = -1;              // the sums it shows (index into the pages' source), -1: none
};

// What a layout that leaves texts until drawing needs to work them out.
struct TextSource {
    Table table;
    QList<QHash<QString, double>> sums;
};

struct Pages {
    int count = 1;
    QSizeF body;                // printable area in mm
    QList<PlacedBand> bands;
    // Indexes into bands of each page (element 0: page 1), in drawing
    // order; filled by layOut so that drawing one page does not walk them all.
    QList<QList<int>> bandsOfPage;
    std::shared_ptr<const TextSource> source;   // set when texts are left until drawn
    QList<int> bandIndexes(int page) const;
    // A band's texts: as laid out, or worked out now when left until drawn.
    QStringList bandTexts(int index) const;
    QStringList textsOfPage(int page) const;
    QStringList kinds() const;
};

// Number masks: "#0.00", "#0.000", "#0"; Russian decimal comma.
QString formatMasked(double value, const QString &mask);
// Numbers without a mask: as few decimals as needed, decimal comma.
QString formatPlain(const QVariant &value);

// Bands to pages. Texts: worked out for every band now (printing, checks),
// or left until a band is drawn (the preview: only its pages in sight).
enum class Texts { Now, WhenDrawn };
Pages layOut(const Layout &layout, const Table &table, Texts texts = Texts::Now);
QSizeF paperSize(QPageLayout::Orientation orientation);   // A4 in mm
constexpr double kMarginMm = 10;

// Draws pages of one report on one device: the fonts and their metrics are
// made once, not per item. dotsPerMm is the scale of the painter's
// coordinates; 0 takes the device's resolution. drawn (when given) receives
// each text as drawn, elided to its item's width.
class PagePainter {
public:
    PagePainter(QPainter &painter, double fontPoints, double dotsPerMm = 0);
    void paint(const Pages &pages, int page, QStringList *drawn = nullptr);
private:
    QPainter &m_painter;
    double m_dotsPerMm;
    QFont m_fonts[2];                       // regular, bold
    std::optional<QFontMetricsF> m_metrics[2];
};

void paintPage(QPainter &painter, const Pages &pages, int page, double dotsPerMm, double fontPoints);
// Draws every page; drawn (when given) receives the texts of each page.
void print(QPrinter &printer, const Layout &layout, const Pages &pages, QList<QStringList> *drawn = nullptr);
// A4 with the report's orientation and margins.
QPageLayout pageLayout(const Layout &layout);
// Writes the report as PDF; false when the file cannot be written.
bool saveAsPdf(const QString &path, const Layout &layout, const Table &table);
bool saveAsPdf(const QString &path, const Layout &layout, const Pages &pages);
// The print preview (reports/preview_dialog.h), modal, with printing and
// saving as PDF.
void preview(const Layout &layout, const Table &table);

} // namespace reports
