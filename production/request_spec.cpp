/*
 * Shows one production request's specification in a grid where each row groups the lines of one
 * product, colour, price and cost price, all read by app_spec for the request id that showRequest
 * sets. showRequest opens the dataset, runs the form modally, and afterwards re-enables the
 * buttons and closes the dataset. FormShow fills the header boxes from the list's current request
 * in DataModule6->app_doc. "Добавить" hands RequestId to Form44. "Удалить" checks a row's state,
 * asks, and then deletes the whole group through a step inside one action.
 */
#include "production/request_spec.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/messages.h"
#include "production/request_line.h"
#include "steps/requests.h"

TForm42 *Form42 = nullptr;

namespace {
// A row's state is the lowest state among its grouped lines. For example, a group with lines in
// states 0 and 3 reads 'Оформление' and has b_state 0; b_state is 1 only when every line of the
// group is at 3. stk_cnt sums the stock of the same item and colour in every warehouse, and
// cost_price is shown multiplied by 1.2.
const char16_t *const k_app_spec = uR"SQL(select ad.id as id_app_doc, jp.s_full_caption, m.s_identification as msm_s_caption, ii.marka as ii_s_caption, ii1.marka as ral_s_code,p.s_caption as p_s_caption, as1.price, sum(as1.done) as done,sum(cnt) as cnt, min(as1.state) as state, (select sum(s.count) from stk_stocks.stock s where s.id_ii=as1.id_ii and s.id_ral=as1.id_ral) as stk_cnt, ad.d_out, (as1.cost_price*1.2)::t_money as cost_price, as1.id_ii, case when min(as1.state)=3 then 1 else 0 end as b_state, case when min(as1.state)=0 then 'Оформление' when min(as1.state)=1 then 'Склад' when min(as1.state)=2 then 'Пр-во' when min(as1.state)=3 then 'Готово' when min(as1.state)=4 then 'Отгрузка' when min(as1.state)=5 then 'Отгружено' else '' end as s_state, ad.id_person, as1.id_ral from mnf_app.app_spec as1,cmn_inventory_items.inventory_items ii, cmn_msm.msm m, mnf_app.app_doc ad, cmn_contractor.jur_person jp,cmn_inventory_items.inventory_items ii1, cmn_contractor.person p where as1.id_ii = ii.id and m.id = ii.id_msm and ad.id =as1.id_app_doc and jp.id = ad.id_jur_person and as1.id_ral = ii1.id and ad.id_person = p.id and as1.id_app_doc=:id_app_doc group by jp.s_full_caption, m.s_identification, ii.marka, ii1.marka, as1.id_ii,as1.id_ral,ad.id_person,ad.d_out, as1.price, ad.id, as1.cost_price, as1.id_ii,p.s_caption order by ii.marka,ad.id)SQL";
const char16_t *const k_in_purchase = uR"SQL(select * from stk_purchase.purchase_doc pd where pd.id_app_spec =:id_app_spec)SQL";
} // namespace

TForm42::TForm42(QWidget *parent)
    : TForm(parent), app_spec(&DataModule6->ADO_DB, this),
      in_purchase(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button4);
    app_spec.SetSQL(QString::fromUtf16(k_app_spec));
    in_purchase.SetSQL(QString::fromUtf16(k_in_purchase));

    platform::DBGridEh *grid = ui.DBGridEh1;
    grid->setDataset(&app_spec);
    grid->addColumn(QStringLiteral("ii_s_caption"), QStringLiteral("Изделие"), 220);
    grid->addColumn(QStringLiteral("cnt"), QStringLiteral("Количество"), 90);
    grid->addColumn(QStringLiteral("msm_s_caption"), QStringLiteral("Ед. изм."), 60);
    grid->addColumn(QStringLiteral("ral_s_code"), QStringLiteral("Цвет"), 150, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addColumn(QStringLiteral("price"), QStringLiteral("Цена"), 80);
    grid->addColumn(QStringLiteral("cost_price"), QStringLiteral("Себес."), 80);
    grid->addColumn(QStringLiteral("s_state"), QStringLiteral("Состояние"), 100, Qt::AlignCenter);
    // b_state stays in the grid as a hidden column; only its index is used, to hide it.
    const int bang = grid->addColumn(QStringLiteral("b_state"), QStringLiteral("!"), 30);
    grid->setColumnVisible(bang, false);
    grid->setTitlesCentered(true);
    // Lines still being drawn up stand out.
    grid->setRowColor([this](int row) -> std::optional<QColor> {
        // The field index is looked up for each row painted. A dataset without a state column
        // leaves every row uncoloured.
        const int stateColumn = app_spec.FieldIndex(QStringLiteral("state"));
        if (stateColumn >= 0 && app_spec.FieldAt(row, stateColumn).AsInteger() == 0)
            return QColor(255, 238, 238);
        return std::nullopt;
    });

    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button3, this, [this] { Button3Click(); });
    platform::onClick(ui.Button4, this, [this] { Close(); });
    FormCreate();
}

void TForm42::showRequest(int requestId, bool readOnly)
{
    // In read-only mode all three editing buttons are disabled for as long as the form stays
    // modal.
    for (QPushButton *b : {ui.Button1, ui.Button2, ui.Button3})
        b->setEnabled(!readOnly);
    setTag(1);
    RequestId = requestId;
    // The dataset is closed before the parameter is set, so Open reads the new request rather than
    // keeping the old rows.
    app_spec.Close();
    app_spec.SetParam(QStringLiteral("id_app_doc"), requestId);
    app_spec.Open();
    ShowModal();
    // The buttons are re-enabled after the modal run, so the next caller starts from the enabled
    // state whatever readOnly was this time.
    for (QPushButton *b : {ui.Button1, ui.Button2, ui.Button3})
        b->setEnabled(true);
    app_spec.Close();
}

void TForm42::FormShow()
{
    // The header of the list's current request.
    const data::Dataset &request = DataModule6->app_doc;
    // Every box gets empty text when app_doc is closed or has no rows, so no field is read from an
    // empty set.
    auto text = [&](const char *field) {
        return request.Active() && !request.IsEmpty() ? request.FieldByName(QString::fromLatin1(field)).DisplayText()
                                                      : QString();
    };
    ui.DBEditEh1->setText(text("id"));
    ui.DBEditEh2->setText(text("s_jp_caption"));
    ui.DBEditEh3->setText(text("d_mnf"));
    ui.DBEditEh4->setText(text("d_out"));
    ui.DBEditEh5->setText(text("s_person_caption"));
}

void TForm42::Button1Click()
{
    // The msm dataset is open only while Form44 is shown, and Form44's ral is closed when it
    // returns.
    Form44->prepareAdd(RequestId);
    DataModule6->msm.Open();
    Form44->ShowModal();
    DataModule6->msm.Close();
    Form44->ral.Close();
}

void TForm42::Button3Click()
{
    if (app_spec.IsEmpty())
        return;
    const int itemId = app_spec.FieldByName("id_ii").AsInteger();
    const int colourId = app_spec.FieldByName("id_ral").AsInteger();
    // The check covers the row's lowest state and also asks the step whether the group, identified
    // by request, item and colour, is already in work.
    if (app_spec.FieldByName("state").AsInteger() != 0
        || steps::requestGroupInWork(DataModule6->stepDb(), RequestId, itemId, colourId))
        data::refuse(QStringLiteral("Невозможно удалить принятую в работу строку спецификации!"));
    // The row number is kept so the cursor can return near the deleted row once the list has been
    // reopened.
    const int pos = app_spec.RecNo();
    if (platform::MessageBox(QStringLiteral("Удалить строку?"), QStringLiteral("Удаление"),
                             platform::mb::YesNo | platform::mb::IconQuestion) == platform::idYes) {
        // The answer came without locks held; the step checks again with the
        // group's lines locked before they go, its refusal shown after the
        // rollback.
        const int requestId = app_spec.FieldByName("id_app_doc").AsInteger();
        // runAction returns false when the step or the reread fails. In that case the deletion and
        // the reread inside it are both undone.
        const bool deleted = platform::runAction([&] {
            steps::deleteProductionRequestGroup(DataModule6->stepDb(), requestId, itemId, colourId);
            // Read again inside the deletion: a failed reading undoes it.
            app_spec.Close();
            app_spec.Open();
        });
        // After a failed action the list is reopened outside it, so it shows the rows as they
        // stand after the rollback.
        if (!deleted) {
            app_spec.Close();
            app_spec.Open();
        }
    }
    if (!app_spec.IsEmpty())
        app_spec.SetRecNo(pos);
}
