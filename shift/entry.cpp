/*
 * Form11 adds, changes or views one shift journal record of work done against a production request
 * line, and manages that record's crew. The mode lives in Tag. addRecord sets 1 and lists open
 * requests. changeRecord and viewRecord set 2 and 3 through fillFromRow, which points the lookups
 * at the record's own request instead. In mode 1, choosing a product reloads its request lines,
 * and choosing a line loads its first pending operation and price. Button1Click writes everything
 * in one action and turns to crew mode after the commit. Crew rows added afterwards stay in
 * m_unsavedCrew until Button9Click divides the work; closing or cancelling removes them.
 */
#include "shift/entry.h"

#include "data/data_module.h"
#include "data/errors.h"
#include "data/sqltext.h"
#include "platform/action.h"
#include "platform/inputs.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "production/material.h"
#include "production/reservation.h"
#include "reference/person_list.h"
#include "reference/picker.h"
#include "shift/journal.h"
#include "shift/material_use.h"
#include "shift/record_save.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <optional>

TForm11 *Form11 = nullptr;

namespace {

// The saved record's number, said as what it is rather than a bare figure.
QString recordNumberText(int id) { return QStringLiteral("Номер записи: %1").arg(id); }

// The same tag is passed to registerPickTarget and to Form5->pick, which links this window's
// worker box to the personnel picker.
constexpr int kPickTag = 11;

// Lists one row per product that has request lines with state 2, adding up what remains across
// those lines. Example: lines of 10 with 4 done and 5 with 0 done give cnt_done 11 and sum_all 15.
const char16_t *const k_app_spec = uR"SQL(SELECT sum(as1.cnt-as1.done) as cnt_done, sum(as1.cnt) as sum_all, sum(as1.done) as done, id_ii, ii.marka as ii_s_caption, m.s_identification as msm_s_caption, format('%s - %s %s'::text, ii.marka, replace(sum(as1.cnt-as1.done)::numeric(10,2)::text, '.', ','), m.s_identification) AS s_full_caption FROM mnf_app.app_spec as1, cmn_inventory_items.inventory_items ii, cmn_msm.msm m  where id_ii = ii.id and m.id = ii.id_msm and as1.state=2 group by id_ii, ii.marka, m.s_identification )SQL";
// Lists the request lines of one product (:id_ii), one row each, with the line's remaining
// quantity and its id_ral.
const char16_t *const k_app_doc_by_gds = uR"SQL(SELECT as1.id_app_doc, as1.id as id_app_spec, (as1.cnt-as1.done) as cnt_done, (as1.cnt) as sum_all, (as1.done) as done, id_ii, ii.marka as ii_s_caption, m.s_identification as msm_s_caption, format('%s - %s %s, Заявка №%s от %s'::text, ii.marka, replace((as1.cnt-as1.done)::numeric(10,2)::text, '.', ','), m.s_identification, ad.id, to_char(ad.d_date, 'dd.mm.yyyy')) AS s_full_caption, as1.id_ral from mnf_app.app_doc ad, mnf_app.app_spec as1, cmn_inventory_items.inventory_items ii, cmn_msm.msm m  where id_ii = ii.id and m.id = ii.id_msm and as1.state=2 and   ad.id=as1.id_app_doc  and ii.id=:id_ii  )SQL";
// Lists the operations of one request line that still have cnt above done, in orderby order; the
// save uses the first row.
const char16_t *const k_tp_operation = uR"SQL(select to2.*,ot.s_caption as vid_oper, o.price, pt.id_gds from mnf_proc_tech.tp_operation to2 left join  mnf_operation.operation o on o.id=to2.operation_id  left join mnf_operation.operation_type ot on ot.id = o.id_type left join mnf_proc_tech.proc_tech pt on pt.id = to2.tp_id  where to2.app_spec_id =:app_spec_id and to2.cnt> to2.done  order by to2.orderby)SQL";
// Lists the crew names of one journal record (:s_id); the grid shows them.
const char16_t *const k_fio_smena_gds = uR"SQL(select person_temp.id       ,person.s_caption as s_caption from accounts_dep.person_temp person_temp inner join cmn_contractor.person person on person.id = person_temp.id_person where person_temp.id_smena = :s_id)SQL";
// Finds the record's own request line. f_qty_need adds the record's own quantity back. Example:
// cnt 10, done 8 and kol_vo 3 give 5.
const char16_t *const k_v_mnf_requisition = uR"SQL(SELECT  as1.id_app_doc, as1.id as id_app_spec, (as1.cnt-as1.done) as cnt_done, (as1.cnt) as sum_all, (as1.done) as done, id_ii, ii.marka as ii_s_caption, m.s_identification as msm_s_caption, format('%s - %s %s'::text, ii.marka, replace((s.kol_vo)::text, '.', ','), m.s_identification) AS s_full_caption, as1.cnt-as1.done+s.kol_vo as f_qty_need from mnf_app.app_doc ad, mnf_app.app_spec as1, cmn_inventory_items.inventory_items ii, cmn_msm.msm m, accounts_dep.smena s  where id_ii = ii.id and m.id = ii.id_msm and as1.state=2 and  ad.id=as1.id_app_doc  and ii.id=s.i_id and as1.id_app_doc = s.id_doc and s.id = :s_id)SQL";
// The request's number first: a statement that starts with a function call
// would count as writing.
const char16_t *const k_v_mnf_requisition_item = uR"SQL(select doc.id as id_app_spec, format('Заявка № %s от %s', doc.id::varchar, to_char(doc.d_date, 'dd.mm.yyyy')) as s_full_caption, smena.i_id  from accounts_dep.smena smena inner join mnf_app.app_doc doc on doc.id = smena.id_doc where smena.id=:s_id)SQL";

QString sql(const char16_t *t) { return QString::fromUtf16(t); }

// parseDecimal's success flag is dropped here; Button1Click checks it itself before anything is
// saved.
double toNumber(const QString &text)
{
    double v = 0;
    production::parseDecimal(text, &v);
    return v;
}

QString shown(double v) { return data::formatNumber(v); }

void sayError(const QString &text) { platform::MessageBox(text, QStringLiteral("Ошибка"), platform::mb::IconError); }

// Clicking the read-only worker box opens the picker, as "..." does.
class ClickFilter : public QObject {
public:
    ClickFilter(QObject *parent, std::function<void()> onClick) : QObject(parent), m_onClick(std::move(onClick)) {}
    // Passes the event on to the base filter, so the box still gets the release. A disabled box
    // does not open the picker.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *w = qobject_cast<QWidget *>(watched);
            if (w && w->isEnabled())
                m_onClick();
        }
        return QObject::eventFilter(watched, event);
    }
private:
    std::function<void()> m_onClick;
};

} // namespace

TForm11::TForm11(QWidget *parent)
    : TForm(parent),
      app_spec(&DataModule6->ADO_DB, this),
      app_doc_by_gds(&DataModule6->ADO_DB, this),
      tp_operation(&DataModule6->ADO_DB, this),
      fio_smena_gds(&DataModule6->ADO_DB, this),
      v_mnf_requisition(&DataModule6->ADO_DB, this),
      v_mnf_requisition_item(&DataModule6->ADO_DB, this)
{
    Form11 = this;
    ui.setupUi(this);
    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button2);

    app_spec.SetSQL(sql(k_app_spec));
    app_doc_by_gds.SetSQL(sql(k_app_doc_by_gds));
    // These parameters get values before any open. id_ii 0 and s_id -1 stand until a product or
    // record is chosen.
    app_doc_by_gds.SetParam(QStringLiteral("id_ii"), 0);
    tp_operation.SetSQL(sql(k_tp_operation));
    fio_smena_gds.SetSQL(sql(k_fio_smena_gds));
    fio_smena_gds.SetParam(QStringLiteral("s_id"), -1);
    v_mnf_requisition.SetSQL(sql(k_v_mnf_requisition));
    v_mnf_requisition_item.SetSQL(sql(k_v_mnf_requisition_item));

    ui.LCB_id_doc->setKeyField(QStringLiteral("id_ii"));
    ui.LCB_id_doc->setListField(QStringLiteral("s_full_caption"));
    ui.LCB_id_doc->setListSource(&app_spec);
    ui.LCB_id_doc_item->setKeyField(QStringLiteral("id_app_spec"));
    ui.LCB_id_doc_item->setListField(QStringLiteral("s_full_caption"));
    ui.LCB_id_doc_item->setListSource(&app_doc_by_gds);
    ui.DBText1->setDataSource(&tp_operation, QStringLiteral("vid_oper"));
    ui.DBGrid2->addColumn(QStringLiteral("s_caption"), QStringLiteral("Фамилия Имя Отчество"), 320);
    ui.DBGrid2->setDataset(&fio_smena_gds);
    // The crew grid stays inactive until a record exists that crew can be attached to.
    ui.DBGrid2->setEnabled(false);

    platform::installDecimalFilter(ui.Edit3);
    platform::installDigitsOnly(ui.Edit4);
    platform::installDigitsOnly(ui.Edit6);
    ui.Edit4->setText(QStringLiteral("0"));
    ui.Edit6->setText(QStringLiteral("0"));
    ui.Button5->setVisible(false);

    // Hands the picker the worker box and these three ids under kPickTag, so a picked person is
    // written back into this window.
    reference::registerPickTarget(reference::PickList::Personnel, kPickTag,
                                  reference::WorkerTarget{ui.Edit1, &SavedWorkerId, &WorkerId, &CrewPersonId});

    platform::on(ui.LCB_id_doc, &platform::DBLookupComboboxEh::keyValueChanged, this, [this] {
        // m_preparing silences both handlers while code fills the combos. Only mode 1 reacts to a
        // choice, because in modes 2 and 3 the lists hold the record's own request.
        if (!m_preparing && Tag() == 1)
            LCB_id_docCloseUp();
    });
    platform::on(ui.LCB_id_doc_item, &platform::DBLookupComboboxEh::keyValueChanged, this, [this] {
        if (!m_preparing && Tag() == 1)
            LCB_id_doc_itemCloseUp();
    });
    platform::on(ui.Edit3, &QLineEdit::editingFinished, this, [this] { Edit3Exit(); });
    // A hours or defects box left empty becomes "0", so the integer checks in Button1Click see a
    // number.
    for (QLineEdit *box : {ui.Edit4, ui.Edit6})
        platform::on(box, &QLineEdit::editingFinished, this, [box] {
            if (box->text().trimmed().isEmpty())
                box->setText(QStringLiteral("0"));
        });
    // The click opens the picker inside an action, like the "..." button.
    ui.Edit1->installEventFilter(new ClickFilter(this, [this] { platform::runAction([this] { Button3Click(); }); }));
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button3, this, [this] { Button3Click(); });
    platform::onClick(ui.Button5, this, [this] { Button5Click(); });
    platform::onClick(ui.Button7, this, [this] { Button7Click(); });
    platform::onClick(ui.Button8, this, [this] { Button8Click(); });
    platform::onClick(ui.Button9, this, [this] { Button9Click(); });
    platform::onClick(ui.Button2, this, [this] { Button2Click(); });
    FormCreate();
}

// ------------------------------------------------------------- opening ---

void TForm11::clearBoxes()
{
    for (QLineEdit *box : {ui.Edit1, ui.Edit3, ui.Edit5, ui.Edit7, ui.Edit8})
        box->clear();
    ui.Edit4->setText(QStringLiteral("0"));
    ui.Edit6->setText(QStringLiteral("0"));
}

void TForm11::setCrewMode(bool crew)
{
    ui.GroupBox1->setEnabled(!crew);
    ui.Button1->setEnabled(!crew);
    ui.DBGrid2->setEnabled(crew);
    ui.Button7->setEnabled(crew);
    ui.Button8->setEnabled(crew);
    ui.Button9->setEnabled(crew);
}

int TForm11::addRecord(const QDate &journalDate)
{
    {
        // The rollback restores m_preparing when the block ends, before ShowModal, so choices the
        // user makes afterwards do reach the handlers.
        QScopedValueRollback<bool> quiet(m_preparing, true);
        ui.DTimeP->setDate(journalDate);
        clearBoxes();
        setWindowTitle(QStringLiteral("Заведение новой позиции (11)"));
        setTag(1);
        ui.LCB_id_doc->setListSource(&app_spec);
        ui.LCB_id_doc_item->setListSource(&app_doc_by_gds);
        ui.DBText1->setDataSource(&tp_operation, QStringLiteral("vid_oper"));
        app_spec.Close();
        // Reopened on every add, so the list shows the quantities left after earlier saves.
        app_spec.Open();
        app_doc_by_gds.Close();
        app_doc_by_gds.SetParam(QStringLiteral("id_ii"), 0);
        app_doc_by_gds.Open();
        tp_operation.Close();
        ui.LCB_id_doc->setKeyValue(QVariant());
        ui.LCB_id_doc_item->setKeyValue(QVariant());
        setCrewMode(false);
        ui.Button9->setEnabled(false);
        ui.Label10->clear();
        ui.Button5->setEnabled(false);
        ui.LCB_id_doc->setEnabled(true);
        ui.LCB_id_doc_item->setEnabled(true);
        ui.Edit3->setEnabled(true);
        // The worker is chosen once the line is.
        ui.Edit1->setEnabled(false);
        ui.Button3->setEnabled(false);
        // RecordId 0 marks "not yet saved". After a save it holds the new id, and the crew
        // commands and Button5Click work on that id.
        RecordId = 0;
        MaterialItemId = 0;
        SurplusLineId = 0;
        SurplusQty = 0;
        NeedQty = 0;
        Price = BasePrice = 0;
        RequestDocId = RequestLineId = OperationId = 0;
    }
    return ShowModal();
}

void TForm11::fillFromRow(const data::Dataset &row, int tag, const QString &caption)
{
    QScopedValueRollback<bool> quiet(m_preparing, true);
    setTag(tag);
    setWindowTitle(caption);
    clearBoxes();
    Price = row.FieldByName(QStringLiteral("cena")).AsFloat();
    RecordId = row.FieldByName(QStringLiteral("id")).AsInteger();
    // The stored price is shown rounded half-even to four places.
    ui.Edit8->setText(shown(data::roundHalfEven(Price, 4)));
    ui.DTimeP->setDate(row.FieldByName(QStringLiteral("data")).AsDate());
    ui.Edit1->setText(row.FieldByName(QStringLiteral("fio")).AsString().trimmed());
    ui.Edit3->setText(row.FieldByName(QStringLiteral("kol_vo")).AsString().trimmed());
    ui.Edit4->setText(row.FieldByName(QStringLiteral("brak")).AsString().trimmed());
    ui.Edit6->setText(row.FieldByName(QStringLiteral("time")).AsString().trimmed());
    WorkerId = row.FieldByName(QStringLiteral("w_id")).AsInteger();
    ProductId = row.FieldByName(QStringLiteral("i_id")).AsInteger();
    OperationId = row.FieldByName(QStringLiteral("o_id")).AsInteger();
    // SavedWorkerId goes back to 0 here, so a worker picked during the edit replaces the saved
    // name.
    CrewPersonId = 0;
    // A worker picked now replaces the name shown.
    SavedWorkerId = 0;

    v_mnf_requisition.Close();
    v_mnf_requisition.SetParam(QStringLiteral("s_id"), RecordId);
    v_mnf_requisition.Open();
    v_mnf_requisition_item.Close();
    v_mnf_requisition_item.SetParam(QStringLiteral("s_id"), RecordId);
    v_mnf_requisition_item.Open();
    // The lookups show the record's own request rather than the open ones. FormClose swaps them
    // back in modes 2 and 3.
    ui.LCB_id_doc->setListSource(&v_mnf_requisition);
    ui.LCB_id_doc_item->setListSource(&v_mnf_requisition_item);
    ui.LCB_id_doc->setKeyValue(v_mnf_requisition.IsEmpty() ? QVariant()
                                                           : v_mnf_requisition.FieldByName(QStringLiteral("id_ii")).Value());
    ui.LCB_id_doc_item->setKeyValue(v_mnf_requisition_item.IsEmpty()
                                        ? QVariant()
                                        : v_mnf_requisition_item.FieldByName(QStringLiteral("id_app_spec")).Value());
    // Without a matching request line, NeedQty is 0.
    NeedQty = v_mnf_requisition.IsEmpty() ? 0 : v_mnf_requisition.FieldByName(QStringLiteral("f_qty_need")).AsFloat();
    // DBText1 is detached from tp_operation and shows the operation name stored with the record.
    ui.DBText1->setDataSource(nullptr, QString());
    ui.DBText1->setText(row.FieldByName(QStringLiteral("vid_oper")).AsString());
    const double qty = row.FieldByName(QStringLiteral("kol_vo")).AsFloat();
    // Example: kol_vo 2.5 at price 120 shows a sum of 300.
    ui.Edit5->setText(shown(data::roundHalfEven(qty * Price, 4)));
    ui.Label10->setText(recordNumberText(RecordId));

    fio_smena_gds.Close();
    fio_smena_gds.SetParam(QStringLiteral("s_id"), RecordId);
    fio_smena_gds.Open();
}

int TForm11::changeRecord(const data::Dataset &journalRow)
{
    if (!journalRow.Active() || journalRow.IsEmpty())
        return platform::mrCancel;
    fillFromRow(journalRow, 2, QStringLiteral("Изменение данных о позиции (11)"));
    // In change mode the worker, defects, hours and crew division stay editable, while the
    // quantity, the request and adding or removing crew are locked.
    ui.GroupBox1->setEnabled(true);
    for (QWidget *w : std::initializer_list<QWidget *>{ui.Button1, ui.Button3, ui.Button5, ui.Button9, ui.Edit1,
                                                      ui.Edit4, ui.Edit6})
        w->setEnabled(true);
    for (QWidget *w : std::initializer_list<QWidget *>{ui.Edit3, ui.LCB_id_doc, ui.LCB_id_doc_item, ui.Button7,
                                                      ui.Button8})
        w->setEnabled(false);
    ui.DBGrid2->setEnabled(true);
    return ShowModal();
}

int TForm11::viewRecord(const data::Dataset &journalRow)
{
    if (!journalRow.Active() || journalRow.IsEmpty())
        return platform::mrCancel;
    fillFromRow(journalRow, 3, QStringLiteral("Просмотр данных о позиции"));
    ui.GroupBox1->setEnabled(false);
    ui.Button1->setEnabled(false);
    ui.Button5->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *>{ui.Button7, ui.Button8, ui.Button9})
        w->setEnabled(false);
    ui.DBGrid2->setEnabled(true);
    return ShowModal();
}

void TForm11::FormShow()
{
    // The material use belongs to the journal's further commands (its
    // acceptance needs it): shown where the site turned them on.
    ui.Button5->setVisible(Form45 && Form45->ExtraCommands);
    // The ids start empty once per showing, not again when a picker returns
    // (it has just handed the worker back).
    if (Tag() != 2 && Tag() != 3) {
        CrewPersonId = 0;
        ProductId = 0;
        WorkerId = 0;
        SavedWorkerId = 0;
    }
}

void TForm11::FormClose()
{
    if (!m_unsavedCrew.isEmpty()) {
        // Crew added and not shared with "Сохранить" is dropped.
        platform::runAction([this] { discardUnsavedCrew(); });
    }
    // Re-enables what viewRecord or setCrewMode turned off and sets the crew parameter back to -1,
    // so the next showing starts from the add state.
    ui.GroupBox1->setEnabled(true);
    ui.Button1->setEnabled(true);
    fio_smena_gds.Close();
    tp_operation.Close();
    fio_smena_gds.SetParam(QStringLiteral("s_id"), -1);
    // Only modes 2 and 3 swapped the lookups, so only they switch them back to the open-request
    // lists and close the record's own lists.
    if (Tag() == 2 || Tag() == 3) {
        ui.LCB_id_doc->setListSource(&app_spec);
        ui.LCB_id_doc_item->setListSource(&app_doc_by_gds);
        ui.DBText1->setDataSource(&tp_operation, QStringLiteral("vid_oper"));
        v_mnf_requisition.Close();
        v_mnf_requisition_item.Close();
    }
}

// ----------------------------------------------------------- choosing ---

void TForm11::LCB_id_docCloseUp()
{
    app_doc_by_gds.Close();
    // A cleared product gives 0. The line list is then reloaded for it, and the line choice is
    // cleared and handled as well, which resets the worker and the operation.
    const int product = ui.LCB_id_doc->KeyValue().isValid() ? ui.LCB_id_doc->KeyValue().toInt() : 0;
    app_doc_by_gds.SetParam(QStringLiteral("id_ii"), product);
    ProductId = product;
    tp_operation.Close();
    app_doc_by_gds.Open();
    ui.LCB_id_doc_item->setKeyValue(QVariant());
    LCB_id_doc_itemCloseUp();
}

void TForm11::LCB_id_doc_itemCloseUp()
{
    const QVariant key = ui.LCB_id_doc_item->KeyValue();
    // Only a key found in the open line list loads the quantity, the ids and the operations;
    // otherwise just the worker is cleared below.
    if (key.isValid() && app_doc_by_gds.Active()
        && app_doc_by_gds.Locate(QStringLiteral("id_app_spec"), key)) {
        ui.Edit1->setEnabled(true);
        ui.Button3->setEnabled(true);
        ProductId = app_doc_by_gds.FieldByName(QStringLiteral("id_ii")).AsInteger();
        ui.Edit3->setText(app_doc_by_gds.FieldByName(QStringLiteral("cnt_done")).AsString());
        NeedQty = app_doc_by_gds.FieldByName(QStringLiteral("cnt_done")).AsFloat();
        RequestDocId = app_doc_by_gds.FieldByName(QStringLiteral("id_app_doc")).AsInteger();
        RequestLineId = app_doc_by_gds.FieldByName(QStringLiteral("id_app_spec")).AsInteger();
        tp_operation.Close();
        tp_operation.SetParam(QStringLiteral("app_spec_id"), RequestLineId);
        tp_operation.Open();
        // With no pending operation, OperationId is 0, and Button1Click refuses to save in mode 1
        // because tp_operation is empty.
        OperationId = tp_operation.IsEmpty() ? 0 : tp_operation.FieldByName(QStringLiteral("operation_id")).AsInteger();
        Edit3Exit();
    }
    // The worker is cleared on every line change, so each line needs its own pick.
    ui.Edit1->clear();
    CrewPersonId = 0;
    WorkerId = 0;
}

void TForm11::Edit3Exit()
{
    if (ui.Edit6->text().trimmed().isEmpty())
        ui.Edit6->setText(QStringLiteral("0"));
    if (ui.Edit3->text().trimmed().isEmpty())
        ui.Edit3->setText(QStringLiteral("0"));
    // The prices follow the loaded operation only when it has a row. Otherwise they keep their
    // current values, such as the price fillFromRow read for an edited record.
    if (tp_operation.Active() && !tp_operation.IsEmpty())
        BasePrice = Price = tp_operation.FieldByName(QStringLiteral("price")).AsFloat();
    ui.Edit8->setText(shown(Price));
    ui.Edit7->setText(shown(BasePrice));
    // Example: a quantity of 2,5 at price 120 gives a sum of 300.
    ui.Edit5->setText(shown(data::roundHalfEven(toNumber(ui.Edit3->text()) * Price, 4)));
}

// --------------------------------------------------------------- save ---

void TForm11::refreshJournal(int locateId)
{
    // Uses the journal dataset of the session's shift, skips it when that list is closed, and puts
    // its cursor back on the saved record after the refresh.
    data::Dataset *list = TForm45::shiftDataset(platform::session().ShiftNo);
    if (!list->Active())
        return;
    list->Refresh();
    if (locateId != 0)
        list->Locate(QStringLiteral("id"), locateId);
}

void TForm11::Button1Click()
{
    // View mode never saves.
    if (Tag() == 3)
        return;
    double qty = 0;
    const QString qtyText = ui.Edit3->text().trimmed();
    // An empty quantity passes here and becomes "0" in Edit3Exit, while text that is not a number
    // stops the save.
    if (!qtyText.isEmpty() && !production::parseDecimal(qtyText, &qty)) {
        sayError(QStringLiteral("\"%1\" не является числом.").arg(qtyText));
        return;
    }
    Edit3Exit();
    const bool incomplete = ui.Edit1->text().trimmed().isEmpty() || ui.Edit3->text().trimmed().isEmpty()
        || ui.Edit4->text().trimmed().isEmpty() || ui.Edit6->text().trimmed().isEmpty()
        || ui.LCB_id_doc->Text().isEmpty() || ui.LCB_id_doc_item->Text().isEmpty() || WorkerId == 0
        || (Tag() == 1 && (tp_operation.IsEmpty() || !tp_operation.Active()));
    if (incomplete) {
        sayError(QStringLiteral("Все поля должны быть заполнены!"));
        return;
    }
    bool hoursOk = false;
    const int hours = ui.Edit6->text().trimmed().toInt(&hoursOk);
    // Hours must parse as an integer no greater than 24, so "25" or "7,5" is rejected.
    if (!hoursOk || hours > 24) {
        sayError(QStringLiteral("Время указано неверно!"));
        return;
    }
    bool defectsOk = false;
    // Only checked here; the value is parsed again when the new record is built.
    ui.Edit4->text().trimmed().toInt(&defectsOk);
    if (!defectsOk) {
        sayError(QStringLiteral("Брак указан неверно!"));
        return;
    }
    // In mode 2, or mode 1 with a record already saved, only the worker and the hours are written
    // to RecordId. The journal is then refreshed after the commit and the window closes.
    if (Tag() != 1 || RecordId != 0) {
        shift::changeRecord(DataModule6->stepDb(), RecordId, WorkerId, hours);
        platform::afterCommit([this, id = RecordId] { refreshJournal(id); });
        Close();
        return;
    }
    // A quantity of 0 is saved (masters put hours on the time sheet so); a
    // negative one would take output back off the line.
    if (qty < 0) {
        sayError(QStringLiteral("Кол-во не может быть отрицательным!"));
        return;
    }

    // Everything the user is asked and picks comes before the first write:
    // for a surplus, the warehouses of its issue. The save then writes it all
    // in this action, and a refusal rolls the whole of it back before its
    // message is shown.
    std::optional<production::IssueRequest> surplusIssue;
    // Rounding to four places keeps float noise from counting as surplus. Example: a need of 5 and
    // a quantity of 7 leave 2. That is allowed only with a single line for the product, after a
    // yes and after a warehouse choice for those 2.
    if (data::roundHalfEven(qty - NeedQty, 4) > 0) {
        if (app_doc_by_gds.RecordCount() >= 2) {
            sayError(QStringLiteral("Указано кол-во изделий больше требуемого и есть невыполненные заявки. "
                                    "Необходимо выполнить все заявки."));
            return;
        }
        if (platform::MessageBox(QStringLiteral("Указано больше требуемого кол-во изделий, списать МТР со склада?"),
                                 QStringLiteral("Внимание"), platform::mb::YesNo | platform::mb::IconQuestion)
            != platform::mrYes)
            return;
        surplusIssue = Form48->chooseSurplusIssue(RequestLineId, qty - NeedQty);
        // Cancelling the warehouse choice stops before any write.
        if (!surplusIssue)
            return;
    }

    shift::NewRecord r;
    r.workerId = WorkerId;
    r.productId = ProductId;
    r.requestDocId = RequestDocId;
    r.requestLineId = RequestLineId;
    // Locate moves the line list to the chosen line. Its id_ral becomes the paint item, or 0 when
    // the line is no longer there.
    r.paintItemId = app_doc_by_gds.Locate(QStringLiteral("id_app_spec"), RequestLineId)
        ? app_doc_by_gds.FieldByName(QStringLiteral("id_ral")).AsInteger() : 0;
    // The operation fields come from the current row of tp_operation, which is the first pending
    // operation after the last open.
    r.operationId = tp_operation.FieldByName(QStringLiteral("operation_id")).AsInteger();
    r.tpId = tp_operation.FieldByName(QStringLiteral("tp_id")).AsInteger();
    r.orderby = tp_operation.FieldByName(QStringLiteral("orderby")).AsInteger();
    r.operationType = tp_operation.FieldByName(QStringLiteral("vid_oper")).AsString();
    r.qty = qty;
    r.needQty = NeedQty;
    r.defects = ui.Edit4->text().trimmed().toInt();
    r.hours = hours;
    r.date = ui.DTimeP->date();
    r.shiftNo = platform::session().ShiftNo;
    r.colourCode = ColourCode;
    r.price = Price;
    r.surplusIssue = surplusIssue;
    // The whole new record, including any surplus issue, is written by this one call inside the
    // current action.
    const shift::SavedRecord saved = shift::saveNewRecord(DataModule6->stepDb(), r);

    // The screen turns to the saved record once it is committed (a save that
    // fails or rolls back leaves the window as it was, ready for another
    // "Запись"); the journal and the crew are read after the commit, outside
    // the save's locks, and a failure there leaves the record written.
    platform::afterCommit([this, saved, worker = WorkerId] {
        RecordId = saved.recordId;
        MaterialItemId = saved.materialItemId;
        SurplusQty = saved.surplusQty;
        SurplusLineId = saved.surplusLineId;
        SavedWorkerId = worker;
        ui.Label10->setText(recordNumberText(RecordId));
        ui.Button5->setEnabled(true);
        // Crew mode disables "Запись", so the record just saved cannot be added a second time.
        setCrewMode(true);
        reopenCrew();
    });
    platform::afterCommit([this, id = saved.recordId] { refreshJournal(id); });
}

// --------------------------------------------------------------- crew ---

void TForm11::reopenCrew()
{
    fio_smena_gds.Close();
    fio_smena_gds.SetParam(QStringLiteral("s_id"), RecordId);
    fio_smena_gds.Open();
}

void TForm11::Button3Click()
{
    Form5->pick(kPickTag, {.keepAdd = true});
}

void TForm11::Button7Click()
{
    Form5->pick(kPickTag, {.keepAdd = true});
    // Proceeds only when worker_picked is 1 and a record is saved to attach the crew member to.
    if (Form5->worker_picked != 1 || RecordId == 0)
        return;
    int added = 0;
    try {
        added = shift::addCrewMember(DataModule6->stepDb(), RecordId, CrewPersonId);
    } catch (const data::DbError &) {
        platform::refuse(QStringLiteral("Невозможно сохранить данные в БД!"));
    }
    // The new row's id is kept only after the commit, so an add that rolls back leaves nothing to
    // remove on close.
    platform::afterCommit([this, added] {
        m_unsavedCrew << added;
        reopenCrew();
    });
}

void TForm11::Button8Click()
{
    if (!fio_smena_gds.Active() || fio_smena_gds.IsEmpty())
        return;
    // The position is taken before the removal, so the cursor goes back near the same place once
    // the crew is reread.
    const int pos = fio_smena_gds.RecNo();
    const int id = fio_smena_gds.FieldByName(QStringLiteral("id")).AsInteger();
    shift::removeCrewRows(DataModule6->stepDb(), {id});
    platform::afterCommit([this, id, pos] {
        // The removed row leaves the unsaved list, so closing does not try to delete it a second
        // time.
        m_unsavedCrew.removeAll(id);
        reopenCrew();
        fio_smena_gds.SetRecNo(pos);
    });
}

void TForm11::Button9Click()
{
    try {
        // Splits the record's work among the crew now attached to RecordId.
        shift::divideAmongCrew(DataModule6->stepDb(), RecordId);
    } catch (const data::DbError &) {
        // The crew stays as it was added and the window open, so that
        // "Сохранить" can be tried again; nothing of the action is kept.
        platform::refuse(QStringLiteral("Невозможно сохранить данные в БД!"));
    }
    // Cleared before the window closes: closing drops unsaved crew.
    m_unsavedCrew.clear();
    platform::afterCommit([this, id = RecordId] { refreshJournal(id); });
    Close();
}

void TForm11::discardUnsavedCrew()
{
    // The list is copied and cleared before the removal, so the Close that follows in Button2Click
    // finds it empty and removes nothing again.
    const QList<int> ids = m_unsavedCrew;
    m_unsavedCrew.clear();
    shift::removeCrewRows(DataModule6->stepDb(), ids);
}

void TForm11::Button2Click()
{
    discardUnsavedCrew();
    Close();
}

void TForm11::Button5Click()
{
    if (RecordId == 0)
        return;
    // Opens the material use for the saved record with the quantity now entered, which counts as 0
    // when it does not parse. The crew is reread after the commit.
    Form24->openForRecord(RecordId, ProductId, toNumber(ui.Edit3->text()));
    platform::afterCommit([this] { reopenCrew(); });
    if (ui.Edit3->text().isEmpty())
        ui.Edit3->setText(QStringLiteral("0"));
}
