/*
 * Records how much of a material is used for one shift record. openForRecord stores the record,
 * product and quantity, loads the materials that can go into the record and shows the dialog
 * modally. Picking a material opens two remainder queries (free and reserved) and works out the
 * norm from the per-piece quantity and the record's quantity; the edit box is prefilled with what
 * remains of that norm. The button checks the typed use against the norm and the remainders, trims
 * it with the user's consent and writes it through steps::addMaterialUse. MaterialId links these
 * steps and is cleared on close.
 */
#include "shift/material_use.h"

#include "data/data_module.h"
#include "data/resultset.h"
#include "platform/action.h"
#include "platform/inputs.h"
#include "platform/messages.h"
#include "production/material.h"
#include "steps/shift_record.h"

TForm24 *Form24 = nullptr;

namespace {

const char16_t *const k_v_cmn_gds_in = uR"SQL(select * from accounts_dep.get_gds_from_by_smena(:id_smena))SQL";
const char16_t *const k_v_id_cons_use = uR"SQL(select res_qty.s_full_caption       ,res_qty.f_qty as f_qty_free from accounts_dep.get_reminder_qty_by_smena(:id_smena, :id_gds, 'free') res_qty;)SQL";
const char16_t *const k_v_id_cons_use1 = uR"SQL(select res_qty.s_full_caption       ,res_qty.f_qty as f_qty_free from accounts_dep.get_reminder_qty_by_smena(:id_smena, :id_gds, 'reserved') res_qty;)SQL";

// A closed or empty remainder query counts as 0. Otherwise the current row's f_qty_free is read.
double freeQty(const data::Dataset &ds)
{
    return ds.Active() && !ds.IsEmpty() ? ds.FieldByName(QStringLiteral("f_qty_free")).AsFloat() : 0;
}

} // namespace

TForm24::TForm24(QWidget *parent)
    : TForm(parent),
      v_cmn_gds_in(&DataModule6->ADO_DB, this),
      v_id_cons_use(&DataModule6->ADO_DB, this),
      v_id_cons_use1(&DataModule6->ADO_DB, this)
{
    Form24 = this;
    ui.setupUi(this);
    setPosition(Position::OpenerCenter);
    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button2);
    closeOn(ui.Button2);
    v_cmn_gds_in.SetSQL(QString::fromUtf16(k_v_cmn_gds_in));
    v_id_cons_use.SetSQL(QString::fromUtf16(k_v_id_cons_use));
    v_id_cons_use1.SetSQL(QString::fromUtf16(k_v_id_cons_use1));
    for (data::Dataset *ds : {&v_cmn_gds_in, &v_id_cons_use, &v_id_cons_use1})
        ds->SetParam(QStringLiteral("id_smena"), -1);
    v_id_cons_use.SetParam(QStringLiteral("id_gds"), 0);
    v_id_cons_use1.SetParam(QStringLiteral("id_gds"), 0);
    ui.LCB_id_gds_use->setKeyField(QStringLiteral("id"));
    ui.LCB_id_gds_use->setListField(QStringLiteral("s_caption"));
    ui.LCB_id_gds_use->setListSource(&v_cmn_gds_in);
    ui.DBText1->setDataSource(&v_id_cons_use, QStringLiteral("s_full_caption"));
    ui.DBText2->setDataSource(&v_id_cons_use1, QStringLiteral("s_full_caption"));
    platform::installDecimalFilter(ui.Edit7);
    ui.Edit7->setText(QStringLiteral("0"));
    platform::on(ui.LCB_id_gds_use, &platform::DBLookupComboboxEh::keyValueChanged, this,
                 [this] { LCB_id_gds_useCloseUp(); });
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    FormCreate();
}

double TForm24::normFor(double normPerPiece, double quantity)
{
    // The product is rounded half-even to 4 places; for example 0.33333 per piece times 3 pieces
    // gives 0.99999, stored as 1.0.
    return data::roundHalfEven(normPerPiece * quantity, 4);
}

int TForm24::openForRecord(int recordId, int productId, double quantity)
{
    m_recordId = recordId;
    m_productId = productId;
    m_quantity = quantity;
    v_cmn_gds_in.Close();
    v_cmn_gds_in.SetParam(QStringLiteral("id_smena"), recordId);
    v_cmn_gds_in.Open();
    // The choice and the typed use are cleared before the dialog opens and again after it returns,
    // so no earlier record's material shows up.
    ui.LCB_id_gds_use->setKeyValue(QVariant());
    ui.Edit7->setText(QStringLiteral("0"));
    MaterialId = 0;
    UsedQty = NormQty = 0;
    const int result = ShowModal();
    ui.LCB_id_gds_use->setKeyValue(QVariant());
    ui.Edit7->setText(QStringLiteral("0"));
    return result;
}

void TForm24::FormActivate()
{
    // Activation also happens on returning from this dialog's own message boxes. Returning early
    // there keeps the chosen material's remainders open.
    if (MaterialId != 0)
        return;     // back from a message: the chosen material stays shown
    // Without a chosen material, both remainder queries are reopened with the same id_smena the
    // constructor sets, dropping any earlier record's rows.
    for (data::Dataset *ds : {&v_id_cons_use, &v_id_cons_use1}) {
        ds->Close();
        ds->SetParam(QStringLiteral("id_smena"), -1);
        ds->Open();
    }
}

void TForm24::FormClose()
{
    v_cmn_gds_in.Close();
    v_id_cons_use.Close();
    v_id_cons_use1.Close();
    MaterialId = 0;
}

double TForm24::usedSoFar() const
{
    return steps::materialUsed(DataModule6->stepDb(), m_recordId, MaterialId);
}

void TForm24::LCB_id_gds_useCloseUp()
{
    // The remainders are closed first, so a cleared choice leaves them closed and freeQty reads 0.
    v_id_cons_use.Close();
    v_id_cons_use1.Close();
    const QVariant key = ui.LCB_id_gds_use->KeyValue();
    MaterialId = key.isValid() ? key.toInt() : 0;
    if (MaterialId == 0)
        return;
    // Materials marked b_is_color take their norm from the product's colour quantity. Other
    // materials take it from the operation that makes the product from this material.
    const bool paint = v_cmn_gds_in.Locate(QStringLiteral("id"), MaterialId)
        && v_cmn_gds_in.FieldByName(QStringLiteral("b_is_color")).AsInteger() == 1;
    const QString norm = paint
        ? QStringLiteral("select gds_attr.f_color_qty as f_qty_from from cmn_gds_and_srv.gds_attr gds_attr where "
                         "gds_attr.id = :product")
        : QStringLiteral("select f_qty_from from mnf_operation.operation where id_gds_to = :product and "
                         "id_gds_from = cast(:item as integer)");
    for (data::Dataset *ds : {&v_id_cons_use, &v_id_cons_use1}) {
        ds->SetParam(QStringLiteral("id_gds"), MaterialId);
        ds->SetParam(QStringLiteral("id_smena"), m_recordId);
        ds->Open();
    }
    const double perPiece = DataModule6->stepDb()
                                .rows(norm, {{QStringLiteral("product"), m_productId},
                                             {QStringLiteral("item"), MaterialId}})
                                .number("f_qty_from");
    UsedQty = usedSoFar();
    NormQty = normFor(perPiece, m_quantity);
    // The box is prefilled with the norm still unused, rounded to 3 places. For example, a norm of
    // 2.5 with 1.2 used gives 1.3. A norm of 0 or less gives "0".
    ui.Edit7->setText(NormQty > 0 ? data::formatNumber(data::roundHalfEven(NormQty - UsedQty, 3))
                                  : QStringLiteral("0"));
}

void TForm24::Button1Click()
{
    if (ui.LCB_id_gds_use->Text().isEmpty() || MaterialId == 0) {
        platform::MessageBox(QStringLiteral("Все поля должны быть заполнены!"), QStringLiteral("Ошибка"), platform::mb::IconError);
        return;
    }
    double use = 0;
    const QString typed = ui.Edit7->text().trimmed();
    // An empty box counts as a use of 0, which is later refused by the zero check.
    if (!typed.isEmpty() && !production::parseDecimal(typed, &use)) {
        platform::MessageBox(QStringLiteral("\"%1\" не является числом.").arg(typed), QStringLiteral("Ошибка"),
                             platform::mb::IconError);
        return;
    }
    // The used quantity is read again here, since other uses may have been written since the
    // material was picked.
    UsedQty = usedSoFar();
    const double available = freeQty(v_id_cons_use) + freeQty(v_id_cons_use1);

    using data::roundHalfEven;
    // Held to the norm for the record's quantity.
    if (roundHalfEven(UsedQty + use - NormQty, 4) > 0) {
        if (roundHalfEven(use, 4) <= 0)
            return;
        if (platform::MessageBox(QStringLiteral("Расход ТМЦ не может быть больше остатка по партии! Расходовать весь "
                                                "остаток по партии?"),
                                 QStringLiteral("Запрос"), platform::mb::YesNo | platform::mb::IconWarning) != platform::mrYes)
            return;
        use = roundHalfEven(NormQty - UsedQty, 4);
    }
    // And to what the batches hold.
    if (roundHalfEven(available, 3) < roundHalfEven(use, 3)) {
        if (roundHalfEven(use, 3) <= 0)
            return;
        if (platform::MessageBox(QStringLiteral("Расход ТМЦ не может быть больше партии! Расходовать весь остаток по "
                                                "партии?"),
                                 QStringLiteral("Запрос"), platform::mb::YesNo | platform::mb::IconWarning) != platform::mrYes)
            return;
        use = roundHalfEven(available, 3);
    }
    // Reached when both clamps leave nothing to use, for example when the batches hold nothing.
    if (use <= 0) {
        platform::MessageBox(QStringLiteral("Расход ТМЦ не может быть 0!"), QStringLiteral("Ошибка"), platform::mb::IconError);
        return;
    }
    // The norm is checked again against the uses written meanwhile, with the
    // record locked: two workstations cannot both use up the same norm.
    steps::addMaterialUse(DataModule6->stepDb(), m_recordId, MaterialId, use, NormQty);
    Close();
}
