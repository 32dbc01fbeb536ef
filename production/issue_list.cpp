#include "production/issue_list.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "production/material.h"

TForm47 *Form47 = nullptr;

TForm47::TForm47(QWidget *parent) : TForm(parent)
{
    ui.setupUi(this);
    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button4);
    platform::DBGridEh *grid = ui.DBGridEh1;
    grid->setDataset(&DataModule6->spec_out);
    grid->addColumn(QStringLiteral("marka"), QStringLiteral("Марка"), 200);
    const int stockColumn = grid->addColumn(QStringLiteral("s_caption"), QStringLiteral("Склад отгрузки"), 150);
    grid->setColumnButton(stockColumn, platform::GridColumn::Button::AllRows);
    grid->addColumn(QStringLiteral("cnt_gds"), QStringLiteral("Количество"), 90);
    grid->addColumn(QStringLiteral("msm_caption"), QStringLiteral("Ед. изм."), 60);
    grid->addColumn(QStringLiteral("d_datetime"), QStringLiteral("Дата"), 130);
    grid->addColumn(QStringLiteral("id_app_doc"), QStringLiteral("Заявка"), 60);
    grid->addColumn(QStringLiteral("id_app_spec"), QStringLiteral("Стр. спец."), 70);
    grid->addColumn(QStringLiteral("yesno"), QStringLiteral("Отпущено"), 70);
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::on(grid, &platform::DBGridEh::dblClick, this, [this] { Button1Click(); });
    platform::onClick(ui.Button4, this, [this] { Close(); });
    FormCreate();
}

void TForm47::openFromWarehouse()
{
    setTag(0);
    DataModule6->spec_out.Open();
    ui.Button1->setVisible(true);
    ShowModal();
    DataModule6->spec_out.Close();
}

void TForm47::Button1Click()
{
    data::Dataset &list = DataModule6->spec_out;
    if (!list.Active() || list.IsEmpty())
        return;
    // Confirmed as an action of its own; a refusal rolls it back before its
    // message is shown. The list is read again inside it, so a failed
    // reading undoes the confirmation too instead of reporting an error for
    // one that stands.
    const int row = list.FieldByName("id").AsInteger();
    platform::runAction([&] {
        if (production::confirmIssue(DataModule6->stepDb(), row))
            list.Refresh();
    });
}

void TForm47::FormClose()
{
    DataModule6->spec_out.SetFiltered(false);
    DataModule6->spec_out.Close();
}
