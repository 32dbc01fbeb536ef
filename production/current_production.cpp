/*
 * Lists open request lines summed per state, product, colour and material in a grid over the
 * app_spec dataset. The dataset is open only while openFromMenu shows the form modally. A double
 * click hands the current row's id_ii and state to Form48->showProductLines. reopenKeepingPosition
 * re-runs the query and returns to the same record number.
 */
#include "production/current_production.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "production/reservation.h"

TForm46 *Form46 = nullptr;

namespace {
// Only lines with cnt_done above 0 are kept, and only in state 0 or in state 1 not yet accepted;
// the numeric state also gets a caption for the grid.
const char16_t *const k_app_spec = uR"SQL(select sum(sum_all )as sum_all, state, case when state=0 then 'Оформление' when state=1 then 'Склад' when state=2 then 'Пр-во' when state=3 then 'Готово' when state=4 then 'Отгрузка' when state=5 then 'Отгружено' else '' end as s_state, sum(cnt_done) as cnt_done, sum(done) as done, id_ii, ii_s_caption, msm_s_caption, gds_s_caption, ral_s_caption, sum(gds_need) as gds_need, stk_gds, vas.id_ral from mnf_app.v_app_spec vas where cnt_done >0 and (state=0 or (state=1 and accept=false)) group by state, id_ii, ii_s_caption, msm_s_caption, gds_s_caption, ral_s_caption, stk_gds, vas.id_ral order by ii_s_caption)SQL";
}

TForm46::TForm46(QWidget *parent) : TForm(parent), app_spec(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setCancelButton(ui.Button4);
    app_spec.SetSQL(QString::fromUtf16(k_app_spec));
    platform::DBGridEh *grid = ui.DBGridEh1;
    grid->setDataset(&app_spec);
    grid->addColumn(QStringLiteral("ii_s_caption"), QStringLiteral("Продукция"), 220, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addColumn(QStringLiteral("ral_s_caption"), QStringLiteral("Цвет"), 140);
    grid->addColumn(QStringLiteral("gds_s_caption"), QStringLiteral("ТМЦ"), 180);
    grid->addColumn(QStringLiteral("sum_all"), QStringLiteral("Всего"), 70);
    grid->addColumn(QStringLiteral("done"), QStringLiteral("Готово"), 70);
    grid->addColumn(QStringLiteral("cnt_done"), QStringLiteral("Сделать"), 70);
    grid->addColumn(QStringLiteral("msm_s_caption"), QStringLiteral("Ед. изм."), 60);
    grid->addColumn(QStringLiteral("s_state"), QStringLiteral("Состояние"), 100);
    grid->addColumn(QStringLiteral("gds_need"), QStringLiteral("Потребность"), 90);
    grid->addColumn(QStringLiteral("stk_gds"), QStringLiteral("Склад"), 80);
    platform::onClick(ui.Button4, this, [this] { Close(); });
    platform::on(grid, &platform::DBGridEh::dblClick, this, [this] { DBGridEh1DblClick(); });
    FormCreate();
}

void TForm46::openFromMenu()
{
    app_spec.Open();
    ShowModal();
    app_spec.Close();
}

void TForm46::DBGridEh1DblClick()
{
    // An empty list has no current row to read fields from.
    if (app_spec.IsEmpty())
        return;
    Form48->showProductLines(app_spec.FieldByName("id_ii").AsInteger(), app_spec.FieldByName("state").AsInteger());
}

void TForm46::reopenKeepingPosition()
{
    if (!app_spec.Active())
        return;
    // The position is a record number, not a key: if the refresh removed or added rows before it,
    // another line lands under the cursor.
    const int pos = app_spec.RecNo();
    app_spec.Close();
    app_spec.Open();
    if (!app_spec.IsEmpty())
        app_spec.SetRecNo(pos);
}
