/*
 * Shows, per raw material of type 0, the need of request lines not yet accepted against the summed
 * stock of all warehouses. The query gives all_gds_need as the sum of cnt times product mass,
 * gds_stk as the stock sum (0 when there is none), and gds_need as their difference, which is
 * negative when the stock exceeds the need. openFromMenu keeps the dataset open only while the
 * form is shown.
 */
#include "production/demand.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "production/material.h"

TForm59 *Form59 = nullptr;

namespace {
const char16_t *const k_gds_needed = uR"SQL(select sum(as2.cnt*ii.massa) as all_gds_need, sum(as2.cnt*ii.massa)- (case (select sum(s.count) as sum_cnt from stk_stocks.stock s where s.id_ii = as2.id_gds) isnull when true then 0 else (select sum(s.count) as sum_cnt from stk_stocks.stock s where s.id_ii = as2.id_gds) end) as gds_need, ii2.marka, as2.id_gds, case (select sum(s.count) as sum_cnt from stk_stocks.stock s where s.id_ii = as2.id_gds) isnull when true then 0 else (select sum(s.count) as sum_cnt from stk_stocks.stock s where s.id_ii = as2.id_gds) end as gds_stk from mnf_app.app_spec as2, cmn_inventory_items.inventory_items ii, cmn_inventory_items.inventory_items ii2 where ii.id=as2.id_ii and ii2.id=as2.id_gds and ii2.id_type = 0 and as2.accept=false group by ii2.marka, as2.id_gds)SQL";
}

TForm59::TForm59(QWidget *parent) : TForm(parent), gds_needed(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setCancelButton(ui.Button4);
    gds_needed.SetSQL(QString::fromUtf16(k_gds_needed));
    platform::DBGridEh *grid = ui.DBGridEh1;
    grid->setDataset(&gds_needed);
    grid->addColumn(QStringLiteral("marka"), QStringLiteral("ТМЦ"), 220);
    grid->addColumn(QStringLiteral("all_gds_need"), QStringLiteral("Общая потреб."), 100);
    grid->addColumn(QStringLiteral("gds_stk"), QStringLiteral("На складах"), 100);
    grid->addColumn(QStringLiteral("gds_need"), QStringLiteral("Купить"), 100);
    // What is left to buy, rounded to whole units: red when something must
    // be bought, green when the stock exceeds the need.
    grid->setCellParams([this](int row, int, platform::CellParams &params) {
        const int column = gds_needed.FieldIndex(QStringLiteral("gds_need"));
        // Without a gds_need column, no cell is coloured.
        if (column < 0)
            return;
        // Example: a need of 12.4 against a stock of 10 gives 2.4, which rounds to 2 and is shown
        // red; a difference of 0.3 rounds to 0 and stays uncoloured.
        const double toBuy = data::roundHalfEven(gds_needed.FieldAt(row, column).AsFloat(), 0);
        if (toBuy > 0) {
            params.background = QColor(255, 238, 238);
            params.foreground = QColor(128, 0, 0);
        } else if (toBuy < 0) {
            params.background = QColor(238, 255, 238);
            params.foreground = QColor(0, 128, 0);
        }
    });
    platform::onClick(ui.Button4, this, [this] { Close(); });
    FormCreate();
}

void TForm59::openFromMenu()
{
    gds_needed.Open();
    ShowModal();
    gds_needed.Close();
}
