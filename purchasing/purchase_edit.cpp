/*
 * Edits the header of one purchase request. The supplier and executor pickers write into the
 * registered boxes and id fields. prepareAdd or prepareChange sets the Tag and the values before
 * ShowModal is called. Saving passes the header to a step and then reopens Form60's list.
 */
#include "purchasing/purchase_edit.h"

#include "data/data_module.h"
#include "steps/purchases.h"
#include "platform/action.h"
#include "platform/messages.h"
#include "purchasing/purchase_list.h"
#include "reference/contractor_list.h"
#include "reference/person_list.h"
#include "reference/picker.h"

#include <QDateTime>

TForm61 *Form61 = nullptr;

TForm61::TForm61(QWidget *parent) : TForm(parent)
{
    ui.setupUi(this);
    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button2);
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button2, this, [this] { Close(); });
    platform::onClick(ui.Button3, this, [this] { pickContractor(); });
    platform::onClick(ui.Button5, this, [this] { pickExecutor(); });

    using reference::PickList;
    // Both targets are registered under 61, so a pick(61) from Form5 or Form34 fills this form's
    // box and id.
    reference::registerPickTarget(PickList::Personnel, 61, reference::IdNameTarget{ui.Edit2, &ExecutorId});
    reference::registerPickTarget(PickList::Contractors, 61, reference::IdNameTarget{ui.Edit1, &ContractorId});
    FormCreate();
}

void TForm61::prepareAdd()
{
    setTag(1);
    m_requestId = 0;
    // The delivery date defaults to tomorrow.
    ui.DateTimePicker1->setDate(QDateTime::currentDateTime().addDays(1).date());
}

void TForm61::prepareChange(const data::Dataset &request)
{
    setTag(0);
    m_requestId = request.FieldByName("id").AsInteger();
    ui.DateTimePicker1->setDate(request.FieldByName("d_in").AsDate());
    ui.Edit2->setText(request.FieldByName("s_person_caption").AsString().trimmed());
    ui.Edit1->setText(request.FieldByName("s_jp_caption").AsString().trimmed());
    ExecutorId = request.FieldByName("id_person").AsInteger();
    ContractorId = request.FieldByName("id_jur_person").AsInteger();
}

void TForm61::Button1Click()
{
    // An empty supplier or executor is refused before anything is written.
    if (ExecutorId == 0 || ContractorId == 0) {
        platform::MessageBox(QStringLiteral("Все поля должны быть заполнены!"), QStringLiteral("Ошибка"),
                             platform::mb::IconError);
        return;
    }
    steps::savePurchaseRequest(DataModule6->stepDb(),
                               {Tag() == 1 ? 0 : m_requestId, ContractorId, ExecutorId, ui.DateTimePicker1->date()});
    Form60->purchase_doc.Close();
    Form60->purchase_doc.Open();
    Close();
}

void TForm61::pickExecutor()
{
    Form5->pick(61);
}

void TForm61::pickContractor()
{
    Form34->pick(61);
}
