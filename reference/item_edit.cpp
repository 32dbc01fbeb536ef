/*
 * Edit screen for the inventory items list (DataModule6->inventory_items), built on DirectoryEdit.
 * The constructor gives three lookups their own datasets on the data module's connection, puts
 * decimal input filters on five number boxes and marks the required boxes. addRecord clears the
 * boxes and presets the kind, then shows the screen in Tag 1. editRecord takes the list's current
 * row and copies its columns in with decimal commas, then shows it in Tag 2. The base saveClick
 * then calls insertStatement or updateStatement. Both normalize the numbers, and both set the ral
 * flag from the consumption box.
 */
#include "reference/item_edit.h"

#include "data/data_module.h"
#include "platform/inputs.h"
#include "platform/lookup.h"

#include <QLineEdit>

TForm7 *Form7 = nullptr;

TForm7::TForm7(QWidget *parent)
    : DirectoryEdit(parent),
      nomenclature(&DataModule6->ADO_DB),
      operation_state(&DataModule6->ADO_DB),
      msm(&DataModule6->ADO_DB)
{
    ui.setupUi(this);
    // This lookup shows s_identification instead of the default s_caption.
    addLookup(ui.cb_msm, &msm,
              QStringLiteral("select id, s_code, s_caption, s_identification, n_round from cmn_msm.msm"),
              QStringLiteral("s_identification"));
    addLookup(ui.cb_operation_state, &operation_state,
              QStringLiteral("select id, s_caption from cmn_inventory_items.ii_type"));
    addLookup(ui.combo_nomenclature, &nomenclature,
              QStringLiteral("select id, s_caption, id_department from cmn_inventory_items.nomenclature order by s_caption"));

    for (QLineEdit *box : {ui.Edit2, ui.Edit3, ui.Edit4, ui.Edit5, ui.Edit6})
        platform::installDecimalFilter(box);

    setupEdit({ui.Button1, ui.Button2});
    setColumnBoxes({{ui.Edit1, QStringLiteral("marka")}});
    // The name first; a type and a unit must be chosen too (a save without
    // them would write no valid key).
    setRequired({ui.Edit1, ui.cb_operation_state, ui.cb_msm});
    // FormCreate runs only after the lookups, filters and required boxes are in place.
    FormCreate();
}

void TForm7::FormActivate()
{
    ui.Edit1->setFocus();
}

data::Dataset *TForm7::listDataset() const
{
    return &DataModule6->inventory_items;
}

bool TForm7::paintFlag(const QString &consumption)
{
    QString s = consumption.trimmed();
    if (s.isEmpty())
        return false;
    const int comma = s.indexOf(QLatin1Char(','));
    if (comma >= 0)
        s[comma] = QLatin1Char('.');
    bool ok = false;
    const double value = s.toDouble(&ok);
    return ok && value > 0;
}

QString TForm7::kindText() const
{
    // A kind that names no row of the list (none chosen, or the preset -1
    // left by an earlier visit) is stored as 0: "no kind".
    if (ui.combo_nomenclature->Text().isEmpty())
        return QStringLiteral("0");
    // With text shown, keyText gives the key, or "0" when the key is blank.
    return keyText(ui.combo_nomenclature);
}

QString TForm7::number(const QLineEdit *box) const
{
    // The mass in kilograms is numeric(15,4); the other numbers are money columns.
    return DataModule6->NormalizeDecimal(box->text().trimmed(), box == ui.Edit6 ? 11 : 22);
}

// The ral flag comes from the same box as ral_cons (Edit5), so ral is true exactly when the
// consumption is positive. The values follow the column list's order.
QString TForm7::insertStatement()
{
    const QString flag = paintFlag(ui.Edit5->text()) ? QStringLiteral("true") : QStringLiteral("false");
    return QStringLiteral("insert into cmn_inventory_items.inventory_items(marka, id_nom, massa,id_type, "
                          "width, thick, ral, id_msm, ral_cons,massa_kg)VALUES(")
           + sqlText(ui.Edit1) + QStringLiteral(" , ") + kindText()
           + QStringLiteral(", ") + number(ui.Edit2)
           + QStringLiteral(", ") + keyText(ui.cb_operation_state)
           + QStringLiteral(", ") + number(ui.Edit3)
           + QStringLiteral(", ") + number(ui.Edit4)
           + QStringLiteral(", ") + flag + QStringLiteral("::t_boolean")
           + QStringLiteral(", ") + keyText(ui.cb_msm)
           + QStringLiteral(", ") + number(ui.Edit5)
           + QStringLiteral(", ") + number(ui.Edit6) + QStringLiteral(")");
}

QString TForm7::updateStatement()
{
    const QString flag = paintFlag(ui.Edit5->text()) ? QStringLiteral("true") : QStringLiteral("false");
    // rowId() throws when no row was taken, so no update is sent without a where id.
    return QStringLiteral("UPDATE cmn_inventory_items.inventory_items SET marka=") + sqlText(ui.Edit1)
           + QStringLiteral(", massa=") + number(ui.Edit2)
           + QStringLiteral(", id_nom=") + kindText()
           + QStringLiteral(", id_type=") + keyText(ui.cb_operation_state)
           + QStringLiteral(", width=") + number(ui.Edit3)
           + QStringLiteral(", thick=") + number(ui.Edit4)
           + QStringLiteral(", ral=") + flag + QStringLiteral("::t_boolean")
           + QStringLiteral(", id_msm=") + keyText(ui.cb_msm)
           + QStringLiteral(", ral_cons=") + number(ui.Edit5)
           + QStringLiteral(", massa_kg=") + number(ui.Edit6)
           + QStringLiteral(" where id=") + rowId();
}

namespace {

// A number as the edit screen shows it: decimal comma.
QString commaNumber(QString text)
{
    // Every dot is replaced, matching how paintFlag and the decimal boxes read a comma.
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

} // namespace

int TForm7::addRecord(const QVariant &kindId)
{
    // All six boxes are cleared, since the screen keeps its text between showings.
    for (QLineEdit *box : {ui.Edit1, ui.Edit2, ui.Edit3, ui.Edit4, ui.Edit5, ui.Edit6})
        box->clear();
    openLookupTables();
    // The lookup tables are opened first, so the preset kind can match a fetched row.
    ui.combo_nomenclature->setKeyValue(kindId);
    // Tag 1 puts the screen in add mode, so saveClick runs the insert.
    setTag(1);
    const int result = ShowModal();
    // The lookup tables are closed here after the modal loop; the modal result is returned
    // unchanged.
    closeLookupTables();
    return result;
}

int TForm7::editRecord()
{
    // The row is taken before anything else, so the later update names the record that was current
    // when editing began.
    takeRow();
    openLookupTables();
    // Tag 2 is not add mode, so saveClick builds the update.
    setTag(2);
    ui.Edit1->setText(currentText(QStringLiteral("marka")));
    ui.Edit2->setText(commaNumber(currentText(QStringLiteral("massa"))));
    ui.Edit3->setText(commaNumber(currentText(QStringLiteral("width"))));
    ui.Edit4->setText(commaNumber(currentText(QStringLiteral("thick"))));
    ui.Edit5->setText(commaNumber(currentText(QStringLiteral("ral_cons"))));
    ui.Edit6->setText(commaNumber(currentText(QStringLiteral("massa_kg"))));
    // The key values are set after openLookupTables, so each key can find its row in the opened
    // tables.
    ui.combo_nomenclature->setKeyValue(currentValue(QStringLiteral("id_nom")));
    ui.cb_operation_state->setKeyValue(currentValue(QStringLiteral("id_type")));
    ui.cb_msm->setKeyValue(currentValue(QStringLiteral("id_msm")));
    const int result = ShowModal();
    closeLookupTables();
    return result;
}
