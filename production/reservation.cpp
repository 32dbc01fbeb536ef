#include "production/reservation.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/dataset_scope.h"
#include "platform/messages.h"
#include "production/current_production.h"
#include "production/issue.h"

TForm48 *Form48 = nullptr;

namespace {
void refuse(const QString &text)
{
    platform::MessageBox(text, QStringLiteral("Ошибка"), platform::mb::IconError);
}
bool askCreate(const QString &text)
{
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
    connect(&DataModule6->app_spec, &data::Dataset::cursorMoved, this, [this] { showCaptions(); });

    platform::onClick(ui.Button1, this, [this] { Reserve(false); });
    platform::on(grid, &platform::DBGridEh::dblClick, this, [this] { Reserve(false); });
    platform::onClick(ui.Button4, this, [this] { Close(); });
    FormCreate();
}

production::Db TForm48::db() const { return {DataModule6->ADO_DB, DataModule6->SqlDecimalSeparator}; }

void TForm48::FormShow() { showCaptions(); }

void TForm48::showCaptions()
{
    const data::Dataset &lines = DataModule6->app_spec;
    const bool any = lines.Active() && !lines.IsEmpty();
    ui.DBEditEh1->setText(any ? lines.FieldByName("ii_s_caption").AsString() : QString());
    ui.DBEditEh2->setText(any ? lines.FieldByName("gds_s_caption").AsString() : QString());
}

int TForm48::CreateSupply(const production::LineFigures &line, bool paint)
{
    // A supply request is its own transaction, ended before its message is
    // shown and before the user goes on to the issue screen: no lock waits
    // on a person.
    int result = 1;
    QList<production::Notice> notices;
    production::Db withNotices = db();
    withNotices.notices = &notices;
    if (!platform::runAction([&] { result = production::createSupply(withNotices, line, paint); }))
        result = 0;     // nothing was raised: the database's refusal has been shown
    refreshAfterSupply();
    production::tell(notices);
    return result;
}

void TForm48::refreshAfterSupply()
{
    if (Form46)
        Form46->reopenKeepingPosition();
    data::Dataset &lines = DataModule6->app_spec;
    if (lines.Active())
        lines.Refresh();
}

void TForm48::showProductLines(int productId, int state)
{
    data::Dataset &lines = DataModule6->app_spec;
    platform::DatasetBorrow borrow(lines);
    lines.Close();
    lines.SetParam(QStringLiteral("ii_id1"), productId);
    lines.SetParam(QStringLiteral("ii_id2"), productId);
    borrow.narrow(QStringLiteral("cnt_done>0 and state=") + QString::number(state));
    setTag(46);
    ShowModal();
}

int TForm48::Reserve(bool surplus)
{
    const data::Dataset &source = surplus ? app_spec : DataModule6->app_spec;
    if (!source.Active() || source.IsEmpty())
        return 0;
    // The line chosen now; everything below works on it, whatever the list
    // shows after a supply request reopened it.
    const production::LineFigures line = production::LineFigures::fromDataset(source);
    const double q = m_surplusQty;
    const double n = surplus ? line.massa1gds * q : line.gdsNeed;
    const double p = surplus ? line.ralCons * q : line.ralNeed;

    if (!surplus && line.accept) {
        refuse(QStringLiteral("Позиция уже в работе!"));
        return 1;
    }
    if (line.stkGds > 0) {
        if (n == 0) {
            refuse(QStringLiteral("Потребность ТМЦ не может быть 0"));
            return 0;
        }
        if (p == 0 && line.idRal != 0) {
            refuse(QStringLiteral("Потребность краски не может быть 0"));
            return 0;
        }
        if (production::isShort(n, line.stkGds)) {
            if (surplus) {
                refuse(QStringLiteral("Заготовок на складе недостаточно!"));
                return 0;
            }
            if (askCreate(QStringLiteral("Заготовок на складе недостаточно. Создать заявку?")))
                CreateSupply(line, false);
        }
        if (production::isShort(p, line.stkRal)) {
            if (surplus) {
                refuse(QStringLiteral("Краски на складе недостаточно!"));
                return 0;
            }
            if (askCreate(QStringLiteral("Краски на складе недостаточно. Создать заявку?")))
                return CreateSupply(line, true);
        }
        Form72->prepare(line, surplus, q, n, Tag() == 11 ? 48 : 0);
        // A refusal or "Отмена" on the issue screen must read as "not issued",
        // never as the outcome of an earlier attempt.
        IssueDone = 0;
        Form72->ShowModal();
        return IssueDone != 0 ? 1 : 0;
    }
    if (surplus) {
        refuse(QStringLiteral("Заготовок на складе недостаточно!"));
        return 0;
    }
    CreateSupply(line, false);
    const production::LineFigures now = production::readLine(db(), line.id);
    if (now.valid() && now.gdsNeed - now.stkGds > 0)
        return CreateSupply(now, true);
    return 1;
}

int TForm48::reserveSurplus(int lineId, double typedQuantity, double outstanding)
{
    setTag(11);
    const production::LineFigures chosen = production::readLine(db(), lineId);
    app_spec.Close();
    app_spec.SetParam(QStringLiteral("id_app_spec"), lineId);
    app_spec.SetParam(QStringLiteral("ii_id1"), chosen.idIi);
    app_spec.SetParam(QStringLiteral("ii_id2"), chosen.idIi);
    app_spec.Open();
    m_surplusQty = typedQuantity - outstanding;
    SurplusQty = 0;
    SurplusLineId = 0;
    const int result = Reserve(true);
    m_surplusQty = 0;
    return result;
}
