/*
 * Edits the header of one production request: its executor, its contractor and its manufacturing
 * and shipping dates. The list screen calls prepareAdd or prepareChange before ShowModal; these
 * set the mode through Tag and fill the boxes. The personnel and contractor pickers, registered
 * under key 43, write a chosen name into a box and its id into ExecutorId or ContractorId.
 * Button1Click saves through steps::saveProductionRequest and then rereads the shared
 * DataModule6->app_doc list so the list screen shows the result.
 */
#include "production/request_edit.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/messages.h"
#include "steps/requests.h"
#include "reference/contractor_list.h"
#include "reference/person_list.h"
#include "reference/picker.h"

#include <QDateTime>
#include <QMouseEvent>

TForm43 *Form43 = nullptr;

TForm43::TForm43(QWidget *parent) : TForm(parent)
{
    ui.setupUi(this);
    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button2);
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button2, this, [this] { Close(); });
    platform::onClick(ui.Button3, this, [this] { pickContractor(); });
    platform::onClick(ui.Button5, this, [this] { pickExecutor(); });
    ui.Edit1->installEventFilter(this);
    ui.Edit2->installEventFilter(this);

    using reference::PickList;
    // Form5->pick(43) and Form34->pick(43) below pass this key, so a chosen person fills Edit2 and
    // ExecutorId, and a chosen contractor fills Edit1 and ContractorId.
    reference::registerPickTarget(PickList::Personnel, 43, reference::IdNameTarget{ui.Edit2, &ExecutorId});
    reference::registerPickTarget(PickList::Contractors, 43, reference::IdNameTarget{ui.Edit1, &ContractorId});
    FormCreate();
}

bool TForm43::eventFilter(QObject *watched, QEvent *event)
{
    // A mouse release on either name box opens its picker, the same as the "..." buttons.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == ui.Edit1)
            platform::runAction([this] { pickContractor(); });
        else if (watched == ui.Edit2)
            platform::runAction([this] { pickExecutor(); });
    }
    // The event is passed on to the base filter, so the box keeps its normal handling as well.
    return TForm::eventFilter(watched, event);
}

void TForm43::prepareAdd()
{
    // Tag 1 makes Button1Click send id 0, so the step creates a new request.
    setTag(1);
    m_requestId = 0;
    const QDateTime now = QDateTime::currentDateTime();
    ui.DateTimePicker1->setDate(now.date());
    ui.DateTimePicker2->setDate(now.date());
    ui.Edit1->clear();
    ui.Edit2->clear();
    ExecutorId = 0;
    ContractorId = 0;
}

void TForm43::prepareChange(const data::Dataset &request)
{
    setTag(0);
    // The id is copied here, so the save does not depend on where the list's cursor is later.
    m_requestId = request.FieldByName("id").AsInteger();
    ui.DateTimePicker1->setDate(request.FieldByName("d_mnf").AsDate());
    ui.DateTimePicker2->setDate(request.FieldByName("d_out").AsDate());
    ui.Edit2->setText(request.FieldByName("s_person_caption").AsString().trimmed());
    ui.Edit1->setText(request.FieldByName("s_jp_caption").AsString().trimmed());
    ExecutorId = request.FieldByName("id_person").AsInteger();
    ContractorId = request.FieldByName("id_jp").AsInteger();
}

void TForm43::Button1Click()
{
    // The date pickers always hold a date, so only the two choices are checked; an id of 0 means
    // nothing was picked.
    if (ExecutorId == 0 || ContractorId == 0) {
        platform::MessageBox(QStringLiteral("Все поля должны быть заполнены!"), QStringLiteral("Ошибка"),
                             platform::mb::IconError);
        return;
    }
    data::Dataset &list = DataModule6->app_doc;
    steps::saveProductionRequest(DataModule6->stepDb(), {Tag() == 1 ? 0 : m_requestId, ContractorId, ExecutorId,
                                                         ui.DateTimePicker1->date(), ui.DateTimePicker2->date()});
    // Closing and reopening rereads the list, so the saved header shows on the list screen.
    list.Close();
    list.Open();
    Close();
}

void TForm43::pickExecutor()
{
    Form5->pick(43);
}

void TForm43::pickContractor()
{
    Form34->pick(43);
}
