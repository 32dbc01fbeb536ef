/*
 * Reserves material for production request lines. The grid and captions follow the shared
 * DataModule6->app_spec, while the form's own app_spec holds one line for surplus mode. Reserve
 * copies the current line into LineFigures and then refuses it, issues through Form72, or raises
 * supply requests through CreateSupply. Each supply request runs as its own action, after which
 * Form46 and the shared list are refreshed. chooseSurplusIssue reopens the own dataset for one
 * line, scales the needs by the surplus quantity and returns Form72's choice.
 */
#include "production/reservation.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/dataset_scope.h"
#include "platform/messages.h"
#include "production/current_production.h"
#include "production/issue.h"

TForm48 *Form48 = nullptr;

namespace {
// A refusal of the checks below writes nothing and leaves the screen's
// answer to its return value; the message waits until the action that
// asked (the double-click, the shift record's "Запись") has ended, so no
// transaction stays open while it is read.
void refuse(const QString &text)
{
    // The message is queued by tellAfterAction rather than shown at once.
    platform::tellAfterAction(text, QStringLiteral("Ошибка"), platform::mb::IconError);
}
bool askCreate(const QString &text)
{
    // Only a Yes answer counts as consent to create a supply request.
    return platform::MessageBox(text, QStringLiteral("Запрос"), platform::mb::YesNo | platform::mb::IconQuestion)
           == platform::idYes;
}
} // namespace

TForm48::TForm48(QWidget *parent) : TForm(parent), app_spec(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button4);
    app_spec.SetSQL(production::oneLineSql());

    platform::DBGridEh *grid = ui.DBGridEh1;
    // The grid shows the shared list, not this form's own app_spec.
    grid->setDataset(&DataModule6->app_spec);
    grid->addColumn(QStringLiteral("id_app_doc"), QStringLiteral("Заявка"), 60);
    grid->addColumn(QStringLiteral("done"), QStringLiteral("Готово"), 60);
    grid->addColumn(QStringLiteral("cnt_done"), QStringLiteral("Сделать"), 60);
    grid->addColumn(QStringLiteral("msm_s_caption"), QStringLiteral("Ед. изм."), 55);
    grid->addColumn(QStringLiteral("yesno"), QStringLiteral("Резерв"), 55);
    grid->addColumn(QStringLiteral("ral_s_caption"), QStringLiteral("Краска"), 130);
    grid->addColumn(QStringLiteral("ral_need"), QStringLiteral("Потреб. краски"), 105);
    grid->addColumn(QStringLiteral("stk_ral"), QStringLiteral("Склад краска"), 90);
    grid->addColumn(QStringLiteral("gds_need"), QStringLiteral("Потреб. ТМЦ"), 90);
    grid->addColumn(QStringLiteral("stk_gds"), QStringLiteral("Склад ТМЦ"), 90);
    grid->addColumn(QStringLiteral("ad_id_app_doc"), QStringLiteral("Основание"), 80);
    grid->setColumnVisible(grid->addColumn(QStringLiteral("id_ad"), QStringLiteral("Заготовки"), 70), false);
    grid->setColumnVisible(grid->addColumn(QStringLiteral("id_ps"), QStringLiteral("Материалы"), 70), false);
    grid->addColumn(QStringLiteral("s_state"), QStringLiteral("Состояние"), 90);
    grid->addColumn(QStringLiteral("d_mnf"), QStringLiteral("Дата пр-ва"), 85);
    grid->addColumn(QStringLiteral("d_out"), QStringLiteral("Дата отгр."), 85);
    grid->setTitlesCentered(true);
    // The product and material captions are updated on every cursor move of the shared list.
    connect(&DataModule6->app_spec, &data::Dataset::cursorMoved, this, [this] { showCaptions(); });

    platform::onClick(ui.Button1, this, [this] { Reserve(); });
    platform::on(grid, &platform::DBGridEh::dblClick, this, [this] { Reserve(); });
    platform::onClick(ui.Button4, this, [this] { Close(); });
    FormCreate();
}

void TForm48::FormShow() { showCaptions(); }

void TForm48::showCaptions()
{
    const data::Dataset &lines = DataModule6->app_spec;
    // Both caption boxes are cleared when the list is closed or empty.
    const bool any = lines.Active() && !lines.IsEmpty();
    ui.DBEditEh1->setText(any ? lines.FieldByName("ii_s_caption").AsString() : QString());
    ui.DBEditEh2->setText(any ? lines.FieldByName("gds_s_caption").AsString() : QString());
}

int TForm48::CreateSupply(const production::LineFigures &line, bool paint)
{
    // A supply request is its own transaction, ended before its message is
    // shown and before the user goes on to the issue screen: no lock waits
    // on a person.
    production::SupplyOutcome outcome;
    // When the action fails, goOn is forced to 0, so Reserve's caller stops.
    if (!platform::runAction([&] { outcome = production::createSupply(DataModule6->stepDb(), line, paint); }))
        outcome.goOn = 0;   // nothing was raised: the refusal has been shown
    // The refresh runs whether the action succeeded or not, so the lists also reflect a rollback.
    refreshAfterSupply();
    platform::showNotes(outcome.notes);
    return outcome.goOn;
}

void TForm48::refreshAfterSupply()
{
    // Form46 is only reopened when it has been created.
    if (Form46)
        Form46->reopenKeepingPosition();
    data::Dataset &lines = DataModule6->app_spec;
    if (lines.Active())
        lines.Refresh();
}

void TForm48::showProductLines(int productId, int state)
{
    data::Dataset &lines = DataModule6->app_spec;
    // The shared list is narrowed to lines with something left to make in the given state; state
    // 2, for example, gives the filter "cnt_done>0 and state=2". The same product id fills both
    // product parameters.
    platform::DatasetBorrow borrow(lines);
    lines.Close();
    lines.SetParam(QStringLiteral("ii_id1"), productId);
    lines.SetParam(QStringLiteral("ii_id2"), productId);
    borrow.narrow(QStringLiteral("cnt_done>0 and state=") + QString::number(state));
    setTag(46);
    ShowModal();
}

int TForm48::Reserve()
{
    const data::Dataset &source = DataModule6->app_spec;
    if (!source.Active() || source.IsEmpty())
        return 0;
    // The line chosen now; everything below works on it, whatever the list
    // shows after a supply request reopened it.
    const production::LineFigures line = production::LineFigures::fromDataset(source);
    const double n = line.gdsNeed;
    const double p = line.ralNeed;

    // A line already in work is refused, but the return of 1 lets the caller go on.
    if (line.accept) {
        refuse(QStringLiteral("Позиция уже в работе!"));
        return 1;
    }
    // With blanks in stock, a zero need is refused. A shortage of blanks may raise a blanks
    // request, whose result is ignored. A paint shortage the user confirms returns the paint
    // request's result and skips the issue. Otherwise Form72 issues n, giving 1 only when the
    // issue went through.
    if (line.stkGds > 0) {
        if (n == 0) {
            refuse(QStringLiteral("Потребность ТМЦ не может быть 0"));
            return 0;
        }
        if (p == 0 && line.idRal != 0) {
            refuse(QStringLiteral("Потребность краски не может быть 0"));
            return 0;
        }
        if (data::isShort(n, line.stkGds)
            && askCreate(QStringLiteral("Заготовок на складе недостаточно. Создать заявку?")))
            CreateSupply(line, false);
        if (data::isShort(p, line.stkRal)
            && askCreate(QStringLiteral("Краски на складе недостаточно. Создать заявку?")))
            return CreateSupply(line, true);
        return Form72->issue(line, n) ? 1 : 0;
    }
    // With no blanks in stock, a blanks request is raised. The line is then read again from the
    // database, and a paint request follows when the need still exceeds the stock; for example, a
    // need of 10 against stock of 4 leaves 6, which is greater than 0.
    CreateSupply(line, false);
    const production::LineFigures now = production::readLine(DataModule6->stepDb(), line.id);
    if (now.valid() && now.gdsNeed - now.stkGds > 0)
        return CreateSupply(now, true);
    return 1;
}

std::optional<production::IssueRequest> TForm48::chooseSurplusIssue(int lineId, double surplusQty)
{
    setTag(11);
    const production::LineFigures chosen = production::readLine(DataModule6->stepDb(), lineId);
    app_spec.Close();
    app_spec.SetParam(QStringLiteral("id_app_spec"), lineId);
    app_spec.SetParam(QStringLiteral("ii_id1"), chosen.idIi);
    app_spec.SetParam(QStringLiteral("ii_id2"), chosen.idIi);
    app_spec.Open();
    if (app_spec.IsEmpty())
        return std::nullopt;
    const production::LineFigures line = production::LineFigures::fromDataset(app_spec);
    // The needs scale with the surplus quantity; for example, massa1gds 0.5 and a surplus of 4
    // give n = 2.
    const double n = line.massa1gds * surplusQty;
    const double p = line.ralCons * surplusQty;
    // Each refusal returns nothing and writes nothing.
    if (line.stkGds <= 0) {
        refuse(QStringLiteral("Заготовок на складе недостаточно!"));
        return std::nullopt;
    }
    if (n == 0) {
        refuse(QStringLiteral("Потребность ТМЦ не может быть 0"));
        return std::nullopt;
    }
    if (p == 0 && line.idRal != 0) {
        refuse(QStringLiteral("Потребность краски не может быть 0"));
        return std::nullopt;
    }
    if (data::isShort(n, line.stkGds)) {
        refuse(QStringLiteral("Заготовок на складе недостаточно!"));
        return std::nullopt;
    }
    if (data::isShort(p, line.stkRal)) {
        refuse(QStringLiteral("Краски на складе недостаточно!"));
        return std::nullopt;
    }
    return Form72->chooseSurplus(line, surplusQty, n);
}
