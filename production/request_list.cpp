/*
 * Lists production requests from DataModule6->app_doc, the same dataset that Form43 saves into.
 * Tag selects the mode. In mode 0, opened from the menu, the buttons add, change and delete
 * requests, and a double click or the row button opens the specification in Form42. In mode 68,
 * started by pickForShipment, Button1 hands the current row to the caller through PickRequest and
 * closes the window. A Restore object then puts the buttons back for the menu mode.
 */
#include "production/request_list.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/messages.h"
#include "production/request_edit.h"
#include "production/request_spec.h"
#include "steps/requests.h"

TForm41 *Form41 = nullptr;

namespace {
}

TForm41::TForm41(QWidget *parent) : TForm(parent)
{
    ui.setupUi(this);
    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button4);

    platform::DBGridEh *grid = ui.DBGridEh1;
    grid->setDataset(&DataModule6->app_doc);
    grid->addColumn(QStringLiteral("id"), QStringLiteral("№ заявки"), 80);
    grid->addColumn(QStringLiteral("s_person_caption"), QStringLiteral("Исполнитель"), 150);
    grid->addColumn(QStringLiteral("s_jp_caption"), QStringLiteral("Контрагент"), 220);
    grid->addColumn(QStringLiteral("d_mnf"), QStringLiteral("Дата пр-ва"), 90);
    grid->addColumn(QStringLiteral("d_out"), QStringLiteral("Дата отгруз."), 90);
    grid->addColumn(QStringLiteral("d_date"), QStringLiteral("Дата заведения"), 130);
    grid->addColumn(QStringLiteral("s_state"), QStringLiteral("Статус"), 100);
    // The last column has no title and a button on every row; pressing it raises editButtonClick,
    // which opens the specification like a double click.
    platform::GridColumn open;
    open.width = 28;
    open.button = platform::GridColumn::Button::AllRows;
    grid->addColumn(open);
    grid->setTitlesCentered(true);
    grid->setTitlesBold(true);

    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button2, this, [this] { Button2Click(); });
    platform::onClick(ui.Button3, this, [this] { Button3Click(); });
    platform::onClick(ui.Button4, this, [this] { Close(); });
    platform::on(grid, &platform::DBGridEh::dblClick, this, [this] { openSpecification(); });
    platform::on(grid, &platform::DBGridEh::editButtonClick, this, [this] { openSpecification(); });
    FormCreate();
}

void TForm41::openFromMenu()
{
    setTag(0);
    data::Dataset &list = DataModule6->app_doc;
    list.Open();
    // Newest requests come first; requests from the same date are ordered by executor.
    list.SetSort(QStringLiteral("d_date DESC, s_person_caption ASC"));
    ui.Button1->setVisible(true);
    ui.Button3->setVisible(true);
    ShowModal();
    // The list and the stock dataset are closed once the window returns, so the next opening
    // rereads them.
    list.Close();
    DataModule6->stock.Close();
}

bool TForm41::pickForShipment(const std::function<void(const data::Dataset &request)> &take)
{
    bool picked = false;
    data::Dataset &list = DataModule6->app_doc;
    // The previous state is kept so that picking does not close a list that another screen had
    // open.
    const bool wasActive = list.Active();
    // Put back on every way out.
    struct Restore {
        TForm41 *f;
        data::Dataset &list;
        bool wasActive;
        ~Restore()
        {
            f->PickRequest = {};
            f->setTag(0);
            f->ui.Button1->setText(QStringLiteral("Добавить"));
            f->ui.Button2->setVisible(true);
            f->ui.Button3->setVisible(true);
            if (!wasActive)
                list.Close();
        }
    } restore{this, list, wasActive};
    // The callback captures take and picked by reference, so it is valid only while this call
    // runs.
    PickRequest = [&](const data::Dataset &request) {
        take(request);
        picked = true;
    };
    setTag(68);
    list.Open();
    ui.Button1->setText(QStringLiteral("Выбрать"));
    ui.Button2->setVisible(false);
    ui.Button3->setVisible(false);
    ShowModal();
    // False when the window was closed without choosing or the list was empty.
    return picked;
}

void TForm41::Button1Click()
{
    if (Tag() == 68) {
        // With an empty list, the window closes and nothing is handed over.
        if (PickRequest && !DataModule6->app_doc.IsEmpty())
            PickRequest(DataModule6->app_doc);
        Close();
        return;
    }
    Form43->prepareAdd();
    Form43->ShowModal();
}

void TForm41::Button2Click()
{
    const data::Dataset &list = DataModule6->app_doc;
    // Only requests in state 0 can be changed; other rows are ignored without a message.
    if (list.IsEmpty() || list.FieldByName("state").AsInteger() != 0)
        return;
    Form43->prepareChange(list);
    Form43->ShowModal();
}

void TForm41::Button3Click()
{
    data::Dataset &list = DataModule6->app_doc;
    if (list.IsEmpty())
        return;
    const int requestId = list.FieldByName("id").AsInteger();
    // The refusal ends the action before the question, so nothing is asked or deleted.
    if (steps::requestInWork(DataModule6->stepDb(), requestId))
        data::refuse(QStringLiteral("У ордера есть принятые строки спецификации!\nУдаление невозможно."));
    // The row number is kept so the cursor can return near the same row after the reread.
    const int pos = list.RecNo();
    if (platform::MessageBox(QStringLiteral("Удалить заявку (будут удалены все строки спецификации)?"),
                             QStringLiteral("Удаление"), platform::mb::YesNo | platform::mb::IconQuestion)
        == platform::idYes) {
        // Asked without locks; the step checks again with the lines locked,
        // since another workstation may have reserved one meanwhile, and its
        // refusal is shown once that action has rolled back.
        const bool deleted = platform::runAction([&] {
            steps::deleteProductionRequest(DataModule6->stepDb(), requestId);
            // Read again inside the deletion: a failed reading undoes it.
            list.Close();
            list.Open();
        });
        // A failed action may have stopped before its own reread, so the list is read again here.
        if (!deleted) {
            list.Close();
            list.Open();
        }
    }
    if (!list.IsEmpty())
        list.SetRecNo(pos);
}

void TForm41::openSpecification()
{
    const data::Dataset &list = DataModule6->app_doc;
    if (list.IsEmpty())
        return;
    // The second argument is true when the request's state is above 0.
    Form42->showRequest(list.FieldByName("id").AsInteger(), list.FieldByName("state").AsInteger() > 0);
}
