/*
 * Lists every purchase line in purchasing, across all requests, so a receipt order can take some
 * of them. pickInto stores the order id and the reload callback, clears the result, reopens the
 * query and shows the screen modally; afterwards it closes the list, drops the callback and
 * returns whether anything was taken. A choice, by button or double click, gathers the ids of all
 * selected rows and passes them to steps::takePurchaseLines in one call. It then runs the reload
 * callback and closes the window.
 */
#include "purchasing/purchase_pick.h"

#include "data/data_module.h"
#include "steps/purchases.h"
#include "platform/action.h"
#include "purchasing/purchase_db.h"

TForm65 *Form65 = nullptr;

namespace {
// Only rows with state=1 are read, so every listed row shows the label 'Закупка' in s_state.
const char16_t *const k_purchase_spec = uR"SQL(SELECT ps.id, ps.id_gds as id_ii, ii.marka ii_s_caption, ii.id_msm, m.s_identification as msm_s_caption, cnt, id_purchase_doc, ps.state, ps.gds_price, case when ps.state=0 then 'Оформление' when ps.state=1 then 'Закупка' else 'На складе' end as s_state FROM stk_purchase.purchase_spec ps left join cmn_inventory_items.inventory_items ii on ps.id_gds = ii.id left join cmn_msm.msm m on m.id = ii.id_msm where state=1)SQL";
} // namespace

TForm65::TForm65(QWidget *parent) : TForm(parent), purchase_spec(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setDefaultButton(ui.Button2);
    setCancelButton(ui.Button4);
    purchase_spec.SetSQL(QString::fromUtf16(k_purchase_spec));

    platform::DBGridEh *grid = ui.DBGridEh1;
    grid->setDataset(&purchase_spec);
    // Several rows can be marked at once; Button2Click reads them through selectedRecNos.
    grid->setMultiSelect(true);
    grid->addColumn(QStringLiteral("ii_s_caption"), QStringLiteral("Наименование"), 260);
    grid->addColumn(QStringLiteral("msm_s_caption"), QStringLiteral("Ед. изм."), 60);
    grid->addColumn(QStringLiteral("cnt"), QStringLiteral("Количество"), 90);
    grid->addColumn(QStringLiteral("id_purchase_doc"), QStringLiteral("Заявка"), 70);
    grid->addColumn(QStringLiteral("gds_price"), QStringLiteral("Цена"), 90);
    grid->addColumn(QStringLiteral("s_state"), QStringLiteral("Состояние"), 100);
    grid->setTitlesCentered(true);

    platform::onClick(ui.Button2, this, [this] { Button2Click(); });
    platform::onClick(ui.Button4, this, [this] { Close(); });
    platform::on(grid, &platform::DBGridEh::dblClick, this, [this] { Button2Click(); });
    FormCreate();
}

bool TForm65::pickInto(int orderId, const std::function<void()> &reloadLines)
{
    m_orderId = orderId;
    m_reloadLines = reloadLines;
    // Reset on each call, so a pick that takes nothing returns false even if an earlier pick took
    // lines.
    m_taken = false;
    // Close before Open forces a fresh reading, so lines taken since the last opening no longer
    // appear.
    purchase_spec.Close();
    purchase_spec.Open();
    ShowModal();
    purchase_spec.Close();
    // Dropped once the modal screen returns, so a later Button2Click outside pickInto cannot call
    // back into the old receipt order.
    m_reloadLines = nullptr;
    return m_taken;
}

void TForm65::Button2Click()
{
    if (!purchase_spec.Active() || purchase_spec.IsEmpty())
        return;
    const QList<int> chosen = ui.DBGridEh1->selectedRecNos();
    if (chosen.isEmpty())
        return;
    // All chosen lines in this one action (steps::takePurchaseLines).
    QList<int> lineIds;
    for (int recNo : chosen) {
        // Each SetRecNo moves the cursor before the id is read; for selected rows 2 and 5, the ids
        // of rows 2 and then 5 are collected.
        purchase_spec.SetRecNo(recNo);
        lineIds << purchase_spec.FieldByName("id").AsInteger();
    }
    // Only a count above zero marks the pick as taken.
    if (steps::takePurchaseLines(DataModule6->stepDb(), m_orderId, lineIds) > 0)
        m_taken = true;
    // The caller's lines are reloaded after every choice, whether or not anything was taken.
    if (m_reloadLines)
        m_reloadLines();
    Close();
}
