#include "production/master_requests.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/dataset_scope.h"
#include "platform/messages.h"
#include "production/master_work.h"
#include "purchasing/purchase_list.h"

TForm55 *Form55 = nullptr;

TForm55::TForm55(QWidget *parent) : TForm(parent), app_spec(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setCancelButton(ui.Button4);
    // A stable order, so that a refresh finds the line where it was.
    app_spec.SetSQL(QStringLiteral("select * from mnf_app.v_app_spec55 order by id"));
    app_spec.SetFilter(QStringLiteral("cnt_done>0"));

    platform::DBGridEh *grid = ui.DBGridEh1;
    grid->setDataset(&app_spec);
    grid->addColumn(QStringLiteral("ii_s_caption"), QStringLiteral("Изделие"), 200);
    grid->addColumn(QStringLiteral("id_app_doc"), QStringLiteral("Заявка"), 55);
    grid->addColumn(QStringLiteral("ad_id_app_doc"), QStringLiteral("Основание"), 80);
    grid->addColumn(QStringLiteral("done"), QStringLiteral("Готово"), 55);
    grid->addColumn(QStringLiteral("cnt_done"), QStringLiteral("Сделать"), 60);
    grid->addColumn(QStringLiteral("msm_s_caption"), QStringLiteral("Ед. изм."), 55);
    grid->addColumn(QStringLiteral("yesno"), QStringLiteral("Резерв"), 50);
    grid->addColumn(QStringLiteral("ral_s_caption"), QStringLiteral("Краска"), 110);
    grid->addColumn(QStringLiteral("ral_need"), QStringLiteral("Потреб. краски"), 105);
    grid->addColumn(QStringLiteral("stk_ral"), QStringLiteral("Склад краска"), 95);
    grid->addColumn(QStringLiteral("gds_s_caption"), QStringLiteral("ТМЦ"), 130);
    grid->addColumn(QStringLiteral("gds_need"), QStringLiteral("Потреб. ТМЦ"), 85);
    grid->addColumn(QStringLiteral("stk_gds"), QStringLiteral("Склад ТМЦ"), 80);
    grid->addColumn(QStringLiteral("yesno_stk"), QStringLiteral("Принято"), 65);

    platform::on(grid, &platform::DBGridEh::dblClick, this, [this] { DBGridEh1DblClick(); });
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.CheckBox1, this, [this] { CheckBox1Click(); });
    closeOn(ui.Button4);
    FormCreate();
}

void TForm55::showList()
{
    // Closed again on every way out, also when the list cannot be fetched.
    struct CloseAfter {
        data::Dataset &list;
        ~CloseAfter() { list.Close(); }
    } closeAfter{app_spec};
    app_spec.Close();
    applyFilter();
    app_spec.Open();
    ShowModal();
}

void TForm55::showFromJournal()
{
    struct HideAfter {
        QWidget *button;
        ~HideAfter() { button->setVisible(false); }
    } hideAfter{ui.Button1};
    ui.Button1->setVisible(true);
    showList();
}

void TForm55::showFromMenu()
{
    ui.Button1->setVisible(false);
    showList();
}

void TForm55::FormActivate() { applyFilter(); }

void TForm55::applyFilter()
{
    // Ticked: every line; else only those with something left to make.
    app_spec.SetFiltered(!ui.CheckBox1->isChecked());
}

void TForm55::CheckBox1Click()
{
    platform::KeepPosition keep(app_spec);
    applyFilter();
}

void TForm55::DBGridEh1DblClick()
{
    if (!app_spec.Active() || app_spec.IsEmpty())
        return;
    const int lineId = app_spec.FieldByName(QStringLiteral("id")).AsInteger();
    // The step is an action of its own, committed (or, refused, rolled back)
    // before its messages are shown: the screen is usually open inside the
    // action of the button or menu entry that opened it, which would keep
    // them until it closes. The list is read again inside it: a failed
    // reading undoes the reservation too, never leaving it written behind an
    // error.
    production::WholeLineOutcome outcome;
    platform::runAction([&] {
        outcome = production::reserveWholeLine(DataModule6->stepDb(), lineId);
        platform::reopenKeepingPosition(app_spec);
    });
    if (!outcome.reserved && Form60 && Form60->purchase_doc.Active())
        Form60->refreshList();
    platform::showNotes(outcome.notes);
}

void TForm55::Button1Click()
{
    if (!app_spec.Active() || app_spec.IsEmpty())
        return;
    if (!production::mayClearWork(app_spec.FieldByName(QStringLiteral("accept_stock")).AsInteger()))
        return;
    const int lineId = app_spec.FieldByName(QStringLiteral("id")).AsInteger();
    // Asked before anything is locked; the line is checked again under its lock.
    if (platform::MessageBox(QStringLiteral("Будут удалены все работы по данной номенклатуре!!!"),
                             QStringLiteral("Удаление"), platform::mb::YesNo | platform::mb::IconQuestion)
        != platform::idYes)
        return;
    if (production::clearLineWork(DataModule6->stepDb(), lineId))
        platform::reopenKeepingPosition(app_spec);
}
