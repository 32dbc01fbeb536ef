/*
 * Defines five report layouts, each a ReportLayout holding an SQL query on output records between
 * :data1 (inclusive) and :data2 (exclusive), plus a Layout built from small item helpers, a group
 * per key field and a two-line title band. laidOut and preview copy the query's current rows into
 * a Table and pass it with layout() to layOut or the preview. Each constructor also stores itself
 * in its global pointer. Because groups break on every key change, each query's ORDER BY must keep
 * rows with equal keys together.
 */
#include "reports/layouts.h"

#include "data/data_module.h"

TForm16 *Form16 = nullptr;
TForm17 *Form17 = nullptr;
TForm20 *Form20 = nullptr;
TForm21 *Form21 = nullptr;
TForm25 *Form25 = nullptr;

namespace reports {

namespace {

// Net quantity (kol_vo minus brak) and its value at cena, per worker and item; ordered by fio and
// nom, the report's two groups.
const char16_t *const k_t_Report_16 = uR"SQL(select person.s_caption fio, sum(smena.kol_vo-smena.brak) as kolvo,  sum((kol_vo-brak)*smena.cena) as summa,vid_oper.vid, inventory_items.nom, oper.naimen, color from cmn_contractor.person person,accounts_dep.smena,accounts_dep.inventory_items,accounts_dep.vid_oper, accounts_dep.oper where w_id=s_code::integer and inventory_items.id=smena.i_id and vid_oper.id=oper.vid and oper.id=smena.o_id and smena.data<:data2 and smena.data>=:data1  group by fio, inventory_items.nom, oper.naimen, vid_oper.vid, color order by fio, inventory_items.nom)SQL";
// Net quantity per item, and mass as massa times net quantity rounded to 2 decimals.
const char16_t *const k_t_Report_17 = uR"SQL(select sum(smena.kol_vo-smena.brak) as kolvo, vid_oper.vid, inventory_items.nom, oper.naimen, color,  round((inventory_items.massa*sum(smena.kol_vo-smena.brak))::numeric,2) as mass from accounts_dep.smena,accounts_dep.inventory_items,accounts_dep.vid_oper, accounts_dep.oper where inventory_items.id=smena.i_id and vid_oper.id=oper.vid and oper.id=smena.o_id and smena.data<:data2 and smena.data>=:data1  group by inventory_items.nom,color, oper.naimen, vid_oper.vid, inventory_items.massa order by inventory_items.nom)SQL";
// Per worker: gross quantity and rejects apart, net value, and s_prize as prize percent of the net
// value.
const char16_t *const k_w_Report = uR"SQL(select s_caption fio, inventory_items.marka, vid_oper.vid, oper.naimen,  sum(smena.kol_vo) as kolvo, sum(smena.brak) as brk, sum((kol_vo-brak)* smena.cena) as summa, color, sum(prize*(kol_vo-brak)*cena/100) as s_prize  from cmn_contractor.person person,accounts_dep.inventory_items,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper where  smena.o_id=oper.id and smena.w_id=s_code::integer and smena.i_id=inventory_items.id  and smena.o_id=oper.id and w_id=s_code::integer and oper.vid=vid_oper.id  and smena.data<:data2 and smena.data>=:data1 group by fio, marka,  vid_oper.vid, oper.naimen, color order by fio, marka, vid_oper.vid, oper.naimen)SQL";
// Output by product for the screen's period, with the columns the layout
// prints (product kind and colour) and the kind filter of the report screen.
const char16_t *const k_i_Report_21 = uR"SQL(select inventory_items.marka, vid_oper.vid vid, oper.naimen, inventory_items.nom, sum(smena.kol_vo) as kolvo, sum(smena.brak) as brk, sum((kol_vo-brak)*smena.cena) as summa, color, round((inventory_items.massa*sum(smena.kol_vo))::numeric,2) as mass from accounts_dep.inventory_items,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper where smena.o_id=oper.id and smena.i_id=inventory_items.id and oper.vid=vid_oper.id and smena.data<:data2 and smena.data>=:data1 group by inventory_items.nom, marka, vid_oper.vid, oper.naimen, color, massa order by inventory_items.nom, marka, vid_oper.vid, oper.naimen, color)SQL";
// As the query above, joined to documents by id_doc and ordered by s_number first, to match the
// request-and-item group of TForm25.
const char16_t *const k_i_Report_25 = uR"SQL(select inventory_items.marka, vid_oper.vid vid, oper.naimen, inventory_items.nom, sum(smena.kol_vo) as kolvo, sum(smena.brak) as brk,  sum((kol_vo-brak)*smena.cena) as summa, color, round((inventory_items.massa*sum(smena.kol_vo))::numeric,2) as mass, doc_in.s_number   from accounts_dep.inventory_items,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper, mnf_doc.doc doc_in where smena.o_id=oper.id and smena.i_id=inventory_items.id  and smena.o_id=oper.id and oper.vid=vid_oper.id and smena.data<:data2 and  smena.data>=:data1 and doc_in.id = smena.id_doc group by  s_number, inventory_items.nom, marka, vid_oper.vid, oper.naimen, color,massa  order by s_number, inventory_items.nom,marka, vid_oper.vid, oper.naimen)SQL";

// A raw UTF-16 literal as a QString, made each time a layout object is constructed.
QString text(const char16_t *s) { return QString::fromUtf16(s); }

constexpr Qt::Alignment R = Qt::AlignRight;

Item label(double left, double width, const QString &t, Qt::Alignment align = Qt::AlignLeft, bool bold = false)
{
    // The text is captured by value; the row context is ignored.
    return {left, width, [t](const Context &) { return t; }, align, bold};
}

Item field(double left, double width, const QString &name, Qt::Alignment align = Qt::AlignLeft, bool bold = false)
{
    // Goes through Context::text: an unknown field prints empty, and numbers print as formatPlain
    // gives them.
    return {left, width, [name](const Context &c) { return c.text(name); }, align, bold};
}

Item masked(double left, double width, const QString &name, const QString &mask)
{
    // Always right-aligned; the value passes through Context::number, so an empty value prints as
    // 0 under the mask.
    return {left, width, [name, mask](const Context &c) { return formatMasked(c.number(name), mask); }, R};
}

// A group's or the report's sum; without a mask printed as the number is.
Item sumOf(double left, double width, const QString &name, const QString &mask = QString(), bool bold = false)
{
    return {left, width, [name, mask](const Context &c) {
                // Reads Context::sum: a field missing from Layout::summed, or a band placed
                // without sums, gives 0.
                return mask.isEmpty() ? formatPlain(c.sum(name)) : formatMasked(c.sum(name), mask);
            }, R, bold};
}

Item kindItem(double left, double width)
{
    // naimen 0 prints as finished products; every other value prints as blanks.
    return {left, width, [](const Context &c) { return productKindText(int(c.number(QStringLiteral("naimen")))); }};
}

Item colourItem(double left, double width)
{
    // Appended after the kind, so a value 0 or below gives a single space.
    return {left, width, [](const Context &c) { return colourSuffix(int(c.number(QStringLiteral("color")))); }};
}

Group groupOn(const QString &fieldName, double left, bool bold)
{
    Group g;
    g.name = fieldName;
    // The key is the field's text, and the header prints the same field bold or plain in a 150 mm
    // column.
    g.key = [fieldName](const Context &c) { return c.value(fieldName).toString(); };
    g.header.items = {field(left, 150, fieldName, Qt::AlignLeft, bold)};
    return g;
}

// The title takes a line of its own across the page, so the whole period
// ("... за период с 01.11.2026 по 01.12.2026") is printed; the column
// titles go on the line below.
Band titleBand(const QString &title, QList<Item> columnTitles)
{
    // Two 6 mm lines make a 12 mm band, and 190 mm is the portrait body width. Column titles get
    // top 6 and height 0, so they fill the second line.
    constexpr double titleLine = 6, columnLine = 6, pageWidth = 190;
    Band b;
    b.height = titleLine + columnLine;
    Item t = label(0, pageWidth, title, Qt::AlignLeft, true);
    t.height = titleLine;
    b.items = {t};
    for (Item &c : columnTitles) {
        c.bold = true;
        c.top = titleLine;
        b.items.append(c);
    }
    return b;
}

} // namespace

QString productKindText(int naimen)
{
    return naimen == 0 ? QStringLiteral("Готовая продукция") : QStringLiteral("Заготовки");
}

QString colourSuffix(int color)
{
    // 1 prints "(грунт)"; 9010 prints " (RAL: 9010)".
    if (color == 1)
        return QStringLiteral(" (грунт)");
    if (color > 1)
        return QStringLiteral(" (RAL: %1)").arg(color);
    return QStringLiteral(" ");
}

ReportLayout::ReportLayout(const QString &sql, QObject *parent)
    : QObject(parent), m_query(&DataModule6->ADO_DB, this)
{
    // Only the SQL is set here; the query is run and read through query().
    m_query.SetSQL(sql);
}

// Each call builds the layout again and copies the rows the query holds at that moment.
Pages ReportLayout::laidOut() { return layOut(layout(), Table::fromDataset(query())); }

void ReportLayout::preview() { reports::preview(layout(), Table::fromDataset(query())); }

TForm16::TForm16() : ReportLayout(text(k_t_Report_16)) { Form16 = this; }

Layout TForm16::layout() const
{
    Layout l;
    l.title = QStringLiteral("Отчет по рабочим");
    l.summed = {QStringLiteral("kolvo"), QStringLiteral("summa")};
    // Column titles sit above the detail columns at 115 and 140 mm.
    l.header = titleBand(QRLabel1, {label(115, 25, QStringLiteral("Количество"), R), label(140, 30, QStringLiteral("Сумма"), R)});
    Group fio = groupOn(QStringLiteral("fio"), 0, true);
    // The worker footer shows only the value, to 2 decimals; the item footer also shows quantity,
    // with 3 decimals like the detail rows.
    fio.footers = {Band{5, {sumOf(140, 30, QStringLiteral("summa"), QStringLiteral("#0.00"), true)}}};
    Group nom = groupOn(QStringLiteral("nom"), 5, false);
    nom.footers = {Band{5, {sumOf(115, 25, QStringLiteral("kolvo")), sumOf(140, 30, QStringLiteral("summa"), QStringLiteral("#0.000"))}}};
    l.groups = {fio, nom};
    l.detail.items = {kindItem(10, 35), field(45, 45, QStringLiteral("vid")), colourItem(90, 25),
                      field(115, 25, QStringLiteral("kolvo"), R), masked(140, 30, QStringLiteral("summa"), QStringLiteral("#0.000"))};
    l.reportFooter = {Band{7, {label(90, 25, QStringLiteral("Итого:"), Qt::AlignLeft, true),
                               sumOf(140, 30, QStringLiteral("summa"), QStringLiteral("#0.00"), true)}}};
    return l;
}

TForm17::TForm17() : ReportLayout(text(k_t_Report_17)) { Form17 = this; }

Layout TForm17::layout() const
{
    Layout l;
    l.title = QStringLiteral("Отчет по продукции");
    l.summed = {QStringLiteral("mass"), QStringLiteral("kolvo")};
    l.header = titleBand(QRLabel1, {label(120, 30, QStringLiteral("Коробки"), R), label(155, 35, QStringLiteral("Количество"), R)});
    Group nom = groupOn(QStringLiteral("nom"), 0, true);
    nom.footers = {Band{5, {sumOf(120, 30, QStringLiteral("mass")), sumOf(155, 35, QStringLiteral("kolvo"))}}};
    l.groups = {nom};
    l.detail.items = {kindItem(5, 35), field(40, 45, QStringLiteral("vid")), colourItem(85, 30),
                      field(120, 30, QStringLiteral("mass"), R), field(155, 35, QStringLiteral("kolvo"), R)};
    // Mass total as a whole number, quantity as plain text.
    l.reportFooter = {Band{7, {label(85, 30, QStringLiteral("Итого:"), Qt::AlignLeft, true),
                               sumOf(120, 30, QStringLiteral("mass"), QStringLiteral("#0"), true),
                               sumOf(155, 35, QStringLiteral("kolvo"), QString(), true)}}};
    return l;
}

TForm20::TForm20() : ReportLayout(text(k_w_Report)) { Form20 = this; }

Layout TForm20::layout() const
{
    Layout l;
    l.title = QStringLiteral("Детальный отчет по рабочим");
    l.summed = {QStringLiteral("brk"), QStringLiteral("kolvo"), QStringLiteral("summa"), QStringLiteral("s_prize")};
    l.header = titleBand(QRLabel1, {label(110, 15, QStringLiteral("Брак"), R), label(125, 20, QStringLiteral("Количество"), R),
                                    label(145, 22, QStringLiteral("Сумма"), R), label(167, 23, QStringLiteral("Премия"), R)});
    Group fio = groupOn(QStringLiteral("fio"), 0, true);
    // The total of one worker: summa 1000.5 and s_prize 100.25 print as "1100,75".
    const Item earnedWithBonus{145, 22, [](const Context &c) {
                                   return formatMasked(c.sum(QStringLiteral("summa")) + c.sum(QStringLiteral("s_prize")), QStringLiteral("#0.00"));
                               }, R, true};
    // Two footers in order: the sums per field, then a 6 mm line with the total.
    fio.footers = {Band{5, {sumOf(110, 15, QStringLiteral("brk")), sumOf(125, 20, QStringLiteral("kolvo")),
                            sumOf(145, 22, QStringLiteral("summa"), QStringLiteral("#0.00")),
                            sumOf(167, 23, QStringLiteral("s_prize"), QStringLiteral("#0.00"))}},
                   Band{6, {label(125, 20, QStringLiteral("Итог:"), R, true), earnedWithBonus}}};
    l.groups = {fio};
    // color prints here as its raw number, unlike colourItem in the other layouts.
    l.detail.items = {field(0, 35, QStringLiteral("marka")), field(35, 35, QStringLiteral("vid")), field(70, 8, QStringLiteral("color"), R),
                      kindItem(80, 30), field(110, 15, QStringLiteral("brk"), R), field(125, 20, QStringLiteral("kolvo"), R),
                      masked(145, 22, QStringLiteral("summa"), QStringLiteral("#0.00")),
                      masked(167, 23, QStringLiteral("s_prize"), QStringLiteral("#0.00"))};
    l.reportFooter = {Band{7, {label(80, 30, QStringLiteral("Итого:"), Qt::AlignLeft, true), sumOf(110, 15, QStringLiteral("brk"), {}, true),
                               sumOf(125, 20, QStringLiteral("kolvo"), {}, true),
                               sumOf(145, 22, QStringLiteral("summa"), QStringLiteral("#0.00"), true)}}};
    return l;
}

namespace {

// Detail and sums shared by the two detailed product layouts; the column
// after "Брак" is the boxes (Form21) or the item's name (Form25).
Layout detailedByProduct(const QString &title, Item thirdDetail)
{
    Layout l;
    l.title = title;
    l.summed = {QStringLiteral("brk"), QStringLiteral("mass"), QStringLiteral("kolvo"), QStringLiteral("summa")};
    // thirdDetail fills the 112–150 mm column between rejects and quantity.
    l.detail.items = {field(0, 28, QStringLiteral("marka")), field(28, 30, QStringLiteral("vid")), field(58, 8, QStringLiteral("color"), R),
                      kindItem(68, 30), field(98, 14, QStringLiteral("brk"), R), thirdDetail,
                      field(150, 18, QStringLiteral("kolvo"), R), masked(168, 22, QStringLiteral("summa"), QStringLiteral("#0.000"))};
    return l;
}

QList<Item> detailedTitles(const QString &third)
{
    return {label(98, 14, QStringLiteral("Брак"), R), label(112, 38, third, R), label(150, 18, QStringLiteral("Кол-во"), R),
            label(168, 22, QStringLiteral("Сумма"), R)};
}

Band detailedSums(bool bold, const QString &massMask)
{
    // 7 mm bold for the report total, 5 mm for a group; an empty mass mask prints the mass plain.
    return Band{bold ? 7.0 : 5.0, {sumOf(98, 14, QStringLiteral("brk"), {}, bold), sumOf(112, 38, QStringLiteral("mass"), massMask, bold),
                                   sumOf(150, 18, QStringLiteral("kolvo"), {}, bold),
                                   sumOf(168, 22, QStringLiteral("summa"), QStringLiteral("#0.00"), bold)}};
}

} // namespace

TForm21::TForm21() : ReportLayout(text(k_i_Report_21)) { Form21 = this; }

Layout TForm21::layout() const
{
    Layout l = detailedByProduct(QStringLiteral("Детальный отчет по продукции"),
                                 field(112, 38, QStringLiteral("mass"), R));
    l.header = titleBand(QRLabel1, detailedTitles(QStringLiteral("Коробки")));
    Group nom = groupOn(QStringLiteral("nom"), 0, true);
    nom.footers = {detailedSums(false, QStringLiteral("#0.00"))};
    l.groups = {nom};
    // The report total prints mass plain, while group footers round it to 2 decimals.
    Band total = detailedSums(true, QString());
    total.items.prepend(label(68, 30, QStringLiteral("Итого:"), Qt::AlignLeft, true));
    l.reportFooter = {total};
    return l;
}

TForm25::TForm25() : ReportLayout(text(k_i_Report_25)) { Form25 = this; }

Layout TForm25::layout() const
{
    Layout l = detailedByProduct(QStringLiteral("Детальный отчет по заявкам"),
                                 field(112, 38, QStringLiteral("nom")));
    l.header = titleBand(QRLabel1, detailedTitles(QStringLiteral("Номенкл.")));
    // The group is an item within a request: it breaks on the request as
    // well, so the same item at the end of one request and the start of the
    // next is not summed under the first request's number.
    Group doc;
    doc.name = QStringLiteral("s_number");
    doc.key = [](const Context &c) {
        // The 0x1f separator keeps request "12" with item "3" apart from request "1" with item
        // "23"; the key changes when either part changes.
        return c.value(QStringLiteral("s_number")).toString() + QChar(0x1f) + c.value(QStringLiteral("nom")).toString();
    };
    // The header prints only the request number, so it appears again for each item within a
    // request.
    doc.header.items = {field(0, 150, QStringLiteral("s_number"), Qt::AlignLeft, true)};
    doc.footers = {detailedSums(false, QStringLiteral("#0.00"))};
    l.groups = {doc};
    Band total = detailedSums(true, QString());
    total.items.prepend(label(68, 30, QStringLiteral("Итого:"), Qt::AlignLeft, true));
    l.reportFooter = {total};
    return l;
}

} // namespace reports
