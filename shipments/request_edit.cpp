/*
 * Edits the header of one shipment request: customer, executor and shipping date. addRequest
 * clears the fields and sets Tag 1; changeRequest loads the current row of the request list and
 * sets Tag 0. Both show the dialog modally and return its result. The ids come from the registered
 * pick lists or from a chosen production request, and Button1Click saves them through
 * steps::saveShipmentRequest.
 */
#include "shipments/request_edit.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/messages.h"
#include "production/request_list.h"
#include "reference/contractor_list.h"
#include "reference/person_list.h"
#include "reference/picker.h"
#include "steps/shipping.h"

#include <QDate>

TForm68 *Form68 = nullptr;

TForm68::TForm68(QWidget *parent) : TForm(parent)
{
    ui.setupUi(this);
    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button2);
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    closeOn(ui.Button2);
    platform::onClick(ui.Button3, this, [this] { pickContractor(); });
    platform::onClick(ui.Button5, this, [this] { pickExecutor(); });
    platform::onClick(ui.Button4, this, [this] { pickProductionRequest(); });

    using reference::PickList;
    // Registered under 68, the number pickContractor and pickExecutor pass, so a pick writes the
    // name into the edit box and the id into ExecutorId or ContractorId.
    reference::registerPickTarget(PickList::Personnel, 68, reference::IdNameTarget{ui.Edit2, &ExecutorId});
    reference::registerPickTarget(PickList::Contractors, 68, reference::IdNameTarget{ui.Edit1, &ContractorId});
    FormCreate();
}

int TForm68::addRequest()
{
    setTag(1);
    // Ids from the previous use are cleared so a new request starts with none chosen.
    RequestId = 0;
    ContractorId = 0;
    ExecutorId = 0;
    ui.Edit1->clear();
    ui.Edit2->clear();
    ui.DateT->setDate(QDate::currentDate());
    return ShowModal();
}

int TForm68::changeRequest(const data::Dataset &request)
{
    setTag(0);
    RequestId = request.FieldByName(QStringLiteral("id")).AsInteger();
    ContractorId = request.FieldByName(QStringLiteral("id_jur_pers")).AsInteger();
    ExecutorId = request.FieldByName(QStringLiteral("id_person")).AsInteger();
    ui.Edit2->setText(request.FieldByName(QStringLiteral("p_caption")).AsString());
    ui.Edit1->setText(request.FieldByName(QStringLiteral("jp_caption")).AsString());
    ui.DateT->setDate(request.FieldByName(QStringLiteral("date_out")).AsDate());
    return ShowModal();
}

void TForm68::Button1Click()
{
    // Both the shown names and the ids must be set, so a name with no id behind it is refused.
    if (ui.Edit1->text().trimmed().isEmpty() || ui.Edit2->text().trimmed().isEmpty()
        || ContractorId == 0 || ExecutorId == 0) {
        platform::MessageBox(QStringLiteral("Все поля должны быть заполнены!"), QStringLiteral("Ошибка"), 16);
        return;
    }
    // Adding passes id 0, changing passes the loaded RequestId.
    steps::saveShipmentRequest(DataModule6->stepDb(),
                               {Tag() == 1 ? 0 : RequestId, ExecutorId, ContractorId, ui.DateT->date()});
    // Only this result makes the request list read its rows again.
    setModalResult(platform::mrOk);
}

void TForm68::pickContractor()
{
    Form34->pick(68);
}

void TForm68::pickExecutor()
{
    Form5->pick(68);
}

void TForm68::pickProductionRequest()
{
    // One production request fills executor, customer and date together, with the captions
    // trimmed.
    Form41->pickForShipment([this](const data::Dataset &r) {
        ExecutorId = r.FieldByName(QStringLiteral("id_person")).AsInteger();
        ContractorId = r.FieldByName(QStringLiteral("id_jur_person")).AsInteger();
        ui.Edit2->setText(r.FieldByName(QStringLiteral("s_person_caption")).AsString().trimmed());
        ui.Edit1->setText(r.FieldByName(QStringLiteral("s_jp_caption")).AsString().trimmed());
        ui.DateT->setDate(r.FieldByName(QStringLiteral("d_out")).AsDate());
    });
}
