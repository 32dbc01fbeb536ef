/*
 * Reads one sheet of an .xlsx file back into plain structures so tests can check what was written.
 * part() pulls each member out of the archive with the unzip tool. sharedStrings() and styles()
 * parse the shared string table and the style table. readSheet() then walks the sheet XML and
 * resolves each cell's value, type, text format and bold through those two tables. Sheet::ok is
 * the only sign that the sheet part was found; every other field simply stays empty or false.
 */
#pragma once
// Reads back the first sheet of an .xlsx file for the tests: unzips the
// parts with the unzip tool and reads cells, their types, the text format
// and bold type from the sheet, shared strings and styles.

#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

namespace xlsxtest {

// One cell as read back; Sheet::at returns a default Cell, empty and all false, for a reference
// the sheet lacks.
struct Cell {
    QString value;          // shared strings resolved
    bool isNumber = false;
    bool asText = false;    // text number format "@"
    bool bold = false;
};

struct Sheet {
    QHash<QString, Cell> cells;     // "A1" -> cell
    // Keyed by the col element's min only, so a range min..max shows up as one entry.
    QHash<int, double> widths;      // 1-based column -> width
    // Set once the sheet part is non-empty, even if it has no cells.
    bool ok = false;
    Cell at(const QString &ref) const { return cells.value(ref); }
};

// unzip -p writes the member to standard output; if the tool or the member is missing, that output
// is empty after the wait of up to 20 seconds.
inline QByteArray part(const QString &file, const QString &name)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, name});
    unzip.waitForFinished(20000);
    return unzip.readAllStandardOutput();
}

// Every t inside one si is joined, so rich text runs make one string and list indexes follow si
// order, as the cells' indexes do.
inline QStringList sharedStrings(const QByteArray &xml)
{
    QStringList out;
    QXmlStreamReader r(xml);
    QString current;
    bool inSi = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("si")) { inSi = true; current.clear(); }
        else if (r.isStartElement() && r.name() == QLatin1String("t") && inSi) current += r.readElementText();
        else if (r.isEndElement() && r.name() == QLatin1String("si")) { inSi = false; out.append(current); }
    }
    return out;
}

// boldFonts is indexed by fontId; xfs is kept in cellXfs order, so a cell's s attribute indexes it
// directly.
struct Styles {
    QList<bool> boldFonts;
    QHash<int, QString> customFormats;
    QList<QPair<int, int>> xfs;     // numFmtId, fontId
};

// Font and xf elements count only inside their own section, so cellStyleXfs and fonts elsewhere do
// not shift the indexes; a b element marks the most recent font bold.
inline Styles styles(const QByteArray &xml)
{
    Styles s;
    QXmlStreamReader r(xml);
    bool inFonts = false, inXfs = false;
    while (!r.atEnd()) {
        r.readNext();
        const auto n = r.name();
        if (r.isStartElement()) {
            if (n == QLatin1String("fonts")) inFonts = true;
            else if (n == QLatin1String("cellXfs")) inXfs = true;
            else if (inFonts && n == QLatin1String("font")) s.boldFonts.append(false);
            else if (inFonts && n == QLatin1String("b")) s.boldFonts.last() = true;
            else if (n == QLatin1String("numFmt"))
                s.customFormats[r.attributes().value(QLatin1String("numFmtId")).toInt()] = r.attributes().value(QLatin1String("formatCode")).toString();
            else if (inXfs && n == QLatin1String("xf"))
                s.xfs.append({r.attributes().value(QLatin1String("numFmtId")).toInt(), r.attributes().value(QLatin1String("fontId")).toInt()});
        } else if (r.isEndElement()) {
            if (n == QLatin1String("fonts")) inFonts = false;
            else if (n == QLatin1String("cellXfs")) inXfs = false;
        }
    }
    return s;
}

// The shared strings and styles parts may be missing; they then parse to empty lists, and cells
// fall back to unresolved values and no formatting.
inline Sheet readSheet(const QString &file, int sheet = 1)
{
    Sheet out;
    const QByteArray xml = part(file, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet));
    if (xml.isEmpty())
        return out;
    out.ok = true;
    const QStringList strings = sharedStrings(part(file, QStringLiteral("xl/sharedStrings.xml")));
    const Styles st = styles(part(file, QStringLiteral("xl/styles.xml")));
    QXmlStreamReader r(xml);
    QString ref;
    Cell cell;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("col")) {
            const int min = r.attributes().value(QLatin1String("min")).toInt();
            out.widths[min] = r.attributes().value(QLatin1String("width")).toDouble();
        } else if (r.isStartElement() && r.name() == QLatin1String("c")) {
            ref = r.attributes().value(QLatin1String("r")).toString();
            cell = Cell{};
            const QString type = r.attributes().value(QLatin1String("t")).toString();
            // An absent t or "n" means a number; "s", "str" and the others mean text.
            cell.isNumber = type.isEmpty() || type == QLatin1String("n");
            const int xf = r.attributes().value(QLatin1String("s")).toInt();
            // A cell without s uses xf 0; an index past the table leaves the text and bold flags
            // false.
            if (xf < st.xfs.size()) {
                const auto [numFmt, font] = st.xfs[xf];
                // 49 is the built-in id of the text format "@"; a custom format with code "@"
                // counts the same.
                cell.asText = numFmt == 49 || st.customFormats.value(numFmt) == QLatin1String("@");
                cell.bold = font < st.boldFonts.size() && st.boldFonts[font];
            }
            // The type is kept in value until the v element, which needs it to decide between a
            // shared string index and a literal.
            cell.value = type;      // kept until the value arrives
        } else if (r.isStartElement() && r.name() == QLatin1String("v")) {
            const QString v = r.readElementText();
            cell.value = cell.value == QLatin1String("s") ? strings.value(v.toInt()) : v;
        } else if (r.isEndElement() && r.name() == QLatin1String("c")) {
            // Inserted at the closing tag, after the value, if any, has been read.
            out.cells.insert(ref, cell);
        }
    }
    return out;
}

} // namespace xlsxtest
