/*
 * Lists purchase requests, newest first, each with a sum taken from its lines. Adding and changing
 * go through Form61. Deleting asks a step for a refusal first, then deletes inside an action that
 * reopens the list. A double click opens the lines on Form62, read-only unless the request is in
 * state 0. The supplier column's button picks a contractor for the current row, which only works
 * for a request in state 0.
 */
#include "purchasing/purchase_list.h"

#include "data/data_module.h"
#include "steps/purchases.h"
#include "platform/action.h"
#include "platform/messages.h"
#include "purchasing/purchase_db.h"
#include "purchasing/purchase_edit.h"
#include "purchasing/purchase_spec.h"
#include "reference/contractor_list.h"
#include "reference/picker.h"

#include <QDateTime>

TForm60 *Form60 = nullptr;

namespace {
// all_price is NULL for a request without lines, since the subquery then sums no rows.
const char16_t *const k_purchase_doc = uR"SQL(SELECT distinct pd.*, jp.s_full_caption s_jp_caption, p.s_caption s_person_caption, case when pd.state=0 then 'Оформление' when pd.state=1 then 'Закупка' when pd.state=2 then 'Готово' else '' end as s_state, (select sum(ps.gds_price*ps.cnt) from stk_purchase.purchase_spec ps where ps.id_purchase_doc = pd.id) as all_price FROM stk_purchase.purchase_doc pd left join cmn_contractor.jur_person jp on pd.id_jur_person = jp.id left join cmn_contractor.person p on pd.id_person = p.id order by d_date desc)SQL";
// The zero-based index of the s_jp_caption column, the third one added.
constexpr int SupplierColumn = 2;
} // namespace

TForm60::TForm60(QWidget *parent) : TForm(parent), purchase_doc(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button4);
    purchase_doc.SetSQL(QString::fromUtf16(k_purchase_doc));

    platform::DBGridEh *grid = ui.DBGridEh1;
    grid->setDataset(&purchase_doc);
    grid->addColumn(QStringLiteral("id"), QStringLiteral("№ заявки"), 80);
    grid->addColumn(QStringLiteral("s_person_caption"), QStringLiteral("Исполнитель"), 150);
    grid->addColumn(QStringLiteral("s_jp_caption"), QStringLiteral("Контрагент"), 220);
    // The edit button shows only on the current row.
    grid->setColumnButton(SupplierColumn, platform::GridColumn::Button::CurrentRow);
    grid->addColumn(QStringLiteral("s_state"), QStringLiteral("Состояние"), 100);
    grid->addColumn(QStringLiteral("d_in"), QStringLiteral("Дата поставки"), 100);
    grid->addColumn(QStringLiteral("d_date"), QStringLiteral("Дата заведения"), 130);
    grid->addColumn(QStringLiteral("all_price"), QStringLiteral("Сумма"), 110);
    grid->addColumn(QStringLiteral("id_app_doc"), QStringLiteral("Заявка"), 70);
    grid->setTitlesCentered(true);
    grid->setTitlesBold(true);

    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button2, this, [this] { Button2Click(); });
    platform::onClick(ui.Button3, this, [this] { Button3Click(); });
    platform::onClick(ui.Button4, this, [this] { Close(); });
    platform::on(grid, &platform::DBGridEh::dblClick, this, [this] { openLines(); });
    platform::on(grid, &platform::DBGridEh::editButtonClick, this, [this](int column) {
        if (column == SupplierColumn)
            pickSupplier();
    });

    // The target gets the list and m_supplierFor, so the pick is written to the request whose id
    // pickSupplier stored.
    reference::registerPickTarget(reference::PickList::Contractors, 60,
                                  reference::PurchaseDocTarget{&purchase_doc, &m_supplierFor});
    FormCreate();
}

void TForm60::openFromMenu()
{
    setTag(0);
    purchase_doc.Open();
    ShowModal();
    // The list stays open only while the form is shown.
    purchase_doc.Close();
}

void TForm60::refreshList()
{
    purchase_doc.Refresh();
}

bool TForm60::currentInDrafting() const
{
    // Only state 0 counts as drafting, and a closed or empty list never does.
    return purchase_doc.Active() && !purchase_doc.IsEmpty() && purchase_doc.FieldByName("state").AsInteger() == 0;
}

void TForm60::Button1Click()
{
    Form61->prepareAdd();
    Form61->ShowModal();
}

void TForm60::Button2Click()
{
    // The header (supplier, executor, delivery date) may be corrected in
    // every state: nothing bought or received depends on it.
    if (!purchase_doc.Active() || purchase_doc.IsEmpty())
        return;
    Form61->prepareChange(purchase_doc);
    Form61->ShowModal();
}

void TForm60::Button3Click()
{
    // A draft, or a request in purchasing none of whose lines came in yet,
    // may go; one with received lines keeps them.
    if (!purchase_doc.Active() || purchase_doc.IsEmpty())
        return;
    const int requestId = purchase_doc.FieldByName("id").AsInteger();
    // An empty refusal means the deletion may go ahead; this first check runs without locks.
    const QString refusal = steps::purchaseDeletionRefusal(DataModule6->stepDb(), requestId);
    if (!refusal.isEmpty()) {
        platform::MessageBox(refusal, QStringLiteral("Ошибка"), platform::mb::IconError);
        return;
    }
    // The row number is kept so the cursor returns near the deleted request.
    const int pos = purchase_doc.RecNo();
    if (platform::MessageBox(QStringLiteral("Удалить заявку (будут удалены все строки спецификации)?"),
                             QStringLiteral("Удаление"), platform::mb::YesNo | platform::mb::IconQuestion)
        != platform::idYes)
        return;
    // Asked without locks; checked again under the request's lock (a line
    // may have come in on another workstation meanwhile).
    const bool deleted = platform::runAction([&] {
        steps::deletePurchaseRequest(DataModule6->stepDb(), requestId);
        // Read again inside the deletion: a failed reading undoes it.
        purchase_doc.Close();
        purchase_doc.Open();
    });
    // The position is restored only after a successful deletion that leaves rows behind.
    if (deleted && !purchase_doc.IsEmpty())
        purchase_doc.SetRecNo(pos);
}

void TForm60::pickSupplier()
{
    // The supplier can be changed from the list only for a request in state 0.
    if (!currentInDrafting())
        return;
    // The request id is stored before the picker opens, so the registered target knows which
    // request to update.
    m_supplierFor = purchase_doc.FieldByName("id").AsInteger();
    Form34->pick(60);
}

void TForm60::openLines()
{
    if (!purchase_doc.Active() || purchase_doc.IsEmpty())
        return;
    // Lines open read-only for any request that has left state 0.
    Form62->showRequest(purchase_doc.FieldByName("id").AsInteger(), !currentInDrafting());
}
