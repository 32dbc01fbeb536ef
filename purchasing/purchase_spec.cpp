/*
 * Shows the lines of one purchase request and changes them while the request is still drafted.
 * showRequest sets Tag to 1 for editing or 0 for read-only, binds the request id and shows the
 * screen modally. FormShow fills the header from Form60's current request row, so that row must be
 * the request being shown. Form66 changes quantities and prices, Form63 adds lines, and the steps
 * functions move or delete lines. Closing an editable window goes through done and confirmClose,
 * which hand the request over once no drafted line is left.
 */
#include "purchasing/purchase_spec.h"

#include "data/data_module.h"
#include "steps/purchases.h"
#include "platform/action.h"
#include "platform/messages.h"
#include "purchasing/purchase_price.h"
#include "purchasing/purchase_db.h"
#include "purchasing/purchase_line.h"
#include "purchasing/purchase_list.h"

TForm62 *Form62 = nullptr;

namespace {
// Returns the lines of one request, sorted by item name and then by id; s_state maps state 0 to
// 'Оформление', 1 to 'Закупка' and any other value to 'На складе'.
const char16_t *const k_purchase_spec = uR"SQL(SELECT ps.id, id_item as id_ii, ii.marka ii_s_caption, ii.id_msm, m.s_identification as msm_s_caption, cnt, ps.cnt_need, id_purchase_doc, ps.state, ps.gds_price, case when ps.state=0 then 'Оформление' when ps.state=1 then 'Закупка' else 'На складе' end as s_state FROM stk_purchase.purchase_spec ps left join cmn_inventory_items.inventory_items ii on ps.id_gds = ii.id left join cmn_msm.msm m on m.id = ii.id_msm where ps.id_purchase_doc = :id_purchase_doc order by ii_s_caption, ps.id)SQL";
// Counts the request's lines in state 0, but only while the request itself is in state 0, so a
// request that has already been handed over always counts 0.
const char16_t *const k_cnt_purchase = uR"SQL(select count(*) as cnt from stk_purchase.purchase_spec ps, stk_purchase.purchase_doc pd where ps.state =0 and ps.id_purchase_doc =:id_purchase_doc and pd.state =0 and pd.id=ps.id_purchase_doc)SQL";
// These are grid column indexes in addColumn order: 0 МТР, 1 Количество, 2 Ед. изм., 3 Цена, 4
// Состояние. Reordering the addColumn calls means changing these values.
constexpr int QuantityColumn = 1;
constexpr int PriceColumn = 3;

void error(const QString &text)
{
    platform::MessageBox(text, QStringLiteral("Ошибка"), platform::mb::IconError);
}
} // namespace

TForm62::TForm62(QWidget *parent)
    : TForm(parent), purchase_spec(&DataModule6->ADO_DB, this), cnt_purchase(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button4);
    purchase_spec.SetSQL(QString::fromUtf16(k_purchase_spec));
    cnt_purchase.SetSQL(QString::fromUtf16(k_cnt_purchase));

    platform::DBGridEh *grid = ui.DBGridEh1;
    grid->setDataset(&purchase_spec);
    grid->addColumn(QStringLiteral("ii_s_caption"), QStringLiteral("МТР"), 260);
    grid->addColumn(QStringLiteral("cnt"), QStringLiteral("Количество"), 100);
    // The "…" button appears only on the current row; editButtonClick passes its column index to
    // editValue.
    grid->setColumnButton(QuantityColumn, platform::GridColumn::Button::CurrentRow);
    grid->addColumn(QStringLiteral("msm_s_caption"), QStringLiteral("Ед. изм."), 60);
    grid->addColumn(QStringLiteral("gds_price"), QStringLiteral("Цена"), 100);
    grid->setColumnButton(PriceColumn, platform::GridColumn::Button::CurrentRow);
    grid->addColumn(QStringLiteral("s_state"), QStringLiteral("Состояние"), 100);
    grid->setTitlesCentered(true);

    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button3, this, [this] { Button3Click(); });
    platform::onClick(ui.Button4, this, [this] { Close(); });
    platform::on(grid, &platform::DBGridEh::dblClick, this, [this] { toggleLine(); });
    platform::on(grid, &platform::DBGridEh::editButtonClick, this, [this](int column) { editValue(column); });
    FormCreate();
}

void TForm62::showRequest(int requestId, bool readOnly)
{
    // Tag 1 means editable; editable() and done() both test it.
    setTag(readOnly ? 0 : 1);
    ui.Button1->setEnabled(!readOnly);
    ui.Button3->setEnabled(!readOnly);
    RequestId = requestId;
    purchase_spec.Close();
    purchase_spec.SetParam(QStringLiteral("id_purchase_doc"), requestId);
    purchase_spec.Open();
    ShowModal();
    ui.Button1->setEnabled(true);
    ui.Button3->setEnabled(true);
    purchase_spec.Close();
}

void TForm62::FormShow()
{
    // The header comes from the request list's current row; boxes are left empty when that list is
    // closed or has no rows.
    const data::Dataset &request = Form60->purchase_doc;
    auto text = [&](const char *field) {
        return request.Active() && !request.IsEmpty() ? request.FieldByName(QString::fromLatin1(field)).DisplayText()
                                                      : QString();
    };
    ui.DBEditEh1->setText(text("id"));
    ui.DBEditEh2->setText(text("s_jp_caption"));
    ui.DBEditEh3->setText(text("d_in"));
    ui.DBEditEh4->setText(text("s_person_caption"));
}

bool TForm62::editable() const
{
    // Editing needs the editable mode and a current line to act on.
    return Tag() == 1 && purchase_spec.Active() && !purchase_spec.IsEmpty();
}

void TForm62::toggleLine()
{
    if (!editable())
        return;
    const int lineId = purchase_spec.FieldByName("id").AsInteger();
    const int state = purchase_spec.FieldByName("state").AsInteger();
    // The price and supplier checks run before the state test below, so a finished line with a
    // zero price still gets the price message.
    if (purchase_spec.FieldByName("gds_price").AsFloat() == 0) {
        error(QStringLiteral("Цена не может быть 0!"));
        return;
    }
    const QString supplier = purchasing::firstCell(
        QStringLiteral("select coalesce(id_jur_person, 0) as jp from stk_purchase.purchase_doc where id = %1").arg(RequestId),
        QStringLiteral("jp"));
    if (supplier.toDouble() == 0) {
        error(QStringLiteral("Необходимо указать контрагента!"));
        return;
    }
    if (state == 2)
        return;
    // The line moves only if it is still where it was shown, priced, and
    // its request still drafted with a supplier.
    steps::togglePurchaseLine(DataModule6->stepDb(), lineId, state);
    // Refresh re-reads the rows so the grid shows the line's new state.
    purchase_spec.Refresh();
}

void TForm62::editValue(int column)
{
    // Finished lines (state 2) cannot be changed. Form66 reads the current row from the dataset
    // passed to it.
    if (!editable() || purchase_spec.FieldByName("state").AsInteger() == 2)
        return;
    if (column == QuantityColumn)
        Form66->prepare(TForm66::Quantity, purchase_spec);
    else if (column == PriceColumn)
        Form66->prepare(TForm66::Price, purchase_spec);
    else
        return;
    // Form66 refreshes purchase_spec itself after writing, so there is no refresh here.
    Form66->ShowModal();
}

void TForm62::Button1Click()
{
    // The unit list is opened only while the add screen is shown.
    Form63->prepareAdd(RequestId);
    DataModule6->msm.Open();
    Form63->ShowModal();
    DataModule6->msm.Close();
}

void TForm62::Button3Click()
{
    if (!editable())
        return;
    // State 2 is ignored silently, state 1 is refused with a message, and only state 0 reaches
    // deletion.
    const int state = purchase_spec.FieldByName("state").AsInteger();
    if (state == 2)
        return;
    if (state == 1) {
        error(QStringLiteral("Невозможно удалить принятую строку спецификации!"));
        return;
    }
    const int lineId = purchase_spec.FieldByName("id").AsInteger();
    // The row number is kept so the cursor lands on the same position after reopening. Deleting
    // row 3 of 5 leaves the cursor on what was row 4.
    const int pos = purchase_spec.RecNo();
    if (platform::MessageBox(QStringLiteral("Удалить строку?"), QStringLiteral("Удаление"),
                             platform::mb::YesNo | platform::mb::IconQuestion) == platform::idYes) {
        // Still in drafting when it goes: the answer came without locks.
        // The lines are read again inside the same action: a failed reading
        // undoes the deletion rather than reporting an error for it.
        platform::runAction([&] {
            steps::deletePurchaseLine(DataModule6->stepDb(), lineId);
            purchase_spec.Close();
            purchase_spec.Open();
        });
    }
    // Also runs when the answer was No, which puts the cursor back where it was.
    if (!purchase_spec.IsEmpty())
        purchase_spec.SetRecNo(pos);
}

bool TForm62::confirmClose()
{
    // A closing step that failed (nothing of it stays written) keeps the
    // window open, so the request is not left unhanded behind an error.
    bool close = true;
    // The request's state and the drafted count are read inside the same action as the handover.
    const bool ran = platform::runAction([&] {
        const QString requestState = purchasing::firstCell(
            QStringLiteral("select state from stk_purchase.purchase_doc where id = %1").arg(RequestId),
            QStringLiteral("state"));
        cnt_purchase.Close();
        cnt_purchase.SetParam(QStringLiteral("id_purchase_doc"), RequestId);
        cnt_purchase.Open();
        const int drafting = cnt_purchase.FieldByName("cnt").AsInteger();
        cnt_purchase.Close();
        // The request's state arrives as text and is compared with "0".
        if (drafting == 0 && requestState == QLatin1String("0")) {
            if (platform::MessageBox(QStringLiteral("После закрытия окна редактирование спецификации будет невозможно. "
                                                    "Закрыть окно?"),
                                     QStringLiteral("Запрос"), platform::mb::YesNo | platform::mb::IconQuestion)
                != platform::idYes) {
                close = false;
                return;
            }
            // Handed over only if no line went back to drafting meanwhile.
            steps::handOverPurchaseRequest(DataModule6->stepDb(), RequestId);
        }
        // The request list is reopened so it shows the request's new state.
        if (Form60->purchase_doc.Active())
            Form60->refreshList();
    });
    // The window closes only if the action ran and the user did not answer No.
    return ran && close;
}

void TForm62::done(int result)
{
    // An editable window closes only after confirmClose agrees. A read-only one just refreshes the
    // request list.
    if (isVisible() && Tag() == 1 && !confirmClose())
        return;
    if (isVisible() && Tag() != 1 && Form60->purchase_doc.Active())
        platform::runAction([] { Form60->refreshList(); });
    TForm::done(result);
}
