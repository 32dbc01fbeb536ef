#include "production/issue.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/inputs.h"

#include <QEvent>
#include <utility>

TForm72 *Form72 = nullptr;

namespace {
const char16_t *const k_Stock = uR"SQL(SELECT d.id, d.s_caption, s.count-s.reserve as cnt, s.id_ii, ii.marka as ii_s_caption, m.s_identification as msm_s_caption, format('%s - %s - свободно %s %s'::text,d.s_caption, ii.marka, replace((s.count-s.reserve)::numeric(10,2)::text, '.', ','), m.s_identification) AS s_full_caption FROM cmn_department.department d, cmn_inventory_items.inventory_items ii, cmn_msm.msm m, stk_stocks.stock s where s.id_ii = ii.id and m.id = ii.id_msm and d.id = s.id_stock and ii.id=:id_ii and coalesce(s.id_ral, 0) = 0 and s.count-s.reserve>0)SQL";
const char16_t *const k_ral_stock = uR"SQL(SELECT d.id, d.s_caption, s.count-s.reserve as cnt, s.id_ii, ii.marka as ii_s_caption, m.s_identification as msm_s_caption, format('%s - %s - свободно %s %s'::text,d.s_caption, ii.marka, replace((s.count-s.reserve)::numeric(10,2)::text, '.', ','), m.s_identification) AS s_full_caption FROM cmn_department.department d, cmn_inventory_items.inventory_items ii, cmn_msm.msm m, stk_stocks.stock s where s.id_ii = ii.id and m.id = ii.id_msm and d.id = s.id_stock and ii.id=:id_ii and coalesce(s.id_ral, 0) = 0)SQL";
} // namespace

TForm72::TForm72(QWidget *parent)
    : TForm(parent), Stock(&DataModule6->ADO_DB, this), ral_stock(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button2);
    Stock.SetSQL(QString::fromUtf16(k_Stock));
    ral_stock.SetSQL(QString::fromUtf16(k_ral_stock));
    for (auto [box, list] : {std::pair{ui.cb_stock, &Stock}, std::pair{ui.cb_ral_stock, &ral_stock}}) {
        box->setListSource(list);
        box->setKeyField(QStringLiteral("id"));
        box->setListField(QStringLiteral("s_full_caption"));
    }
    platform::installDecimalCommaFilter(ui.Edit1);
    ui.Edit1->installEventFilter(this);
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button2, this, [this] { Close(); });
    FormCreate();
}

bool TForm72::issue(const production::LineFigures &line, double need)
{
    prepare(line, false, 0, need, 0);
    ShowModal();
    return std::exchange(m_issued, false);
}

std::optional<production::IssueRequest> TForm72::chooseSurplus(const production::LineFigures &line, double surplusQty,
                                                               double need)
{
    prepare(line, true, surplusQty, need, 48);
    ShowModal();
    return std::exchange(m_chosen, std::nullopt);
}

void TForm72::prepare(const production::LineFigures &line, bool surplus, double surplusQty, double need, int tag)
{
    m_line = line;
    m_surplusQty = surplusQty;
    m_issued = false;
    m_chosen.reset();
    Stock.Close();
    Stock.SetParam(QStringLiteral("id_ii"), line.idGds);
    Stock.Open();
    ui.cb_stock->setKeyValue(QVariant());
    ral_stock.Close();
    ui.cb_ral_stock->setKeyValue(QVariant());
    if (line.idRal < 1) {
        ui.cb_ral_stock->setEnabled(false);
    } else {
        ral_stock.SetParam(QStringLiteral("id_ii"), line.idRal);
        ral_stock.Open();
        ui.cb_ral_stock->setEnabled(true);
    }
    if (surplus) {
        ui.Edit1->setEnabled(false);
        ui.Edit1->setText(data::formatNumber(surplusQty));     // shown only: the number itself is kept
    } else {
        ui.Edit1->setText(line.cntDoneText);
    }
    ui.Label5->setText(data::formatNumber(data::roundHalfEven(need, 2)));
    ui.GroupBox1->setTitle(QStringLiteral("Заявка в производство №") + QString::number(line.idAppDoc));
    setTag(tag);
}

void TForm72::FormActivate() { showNeed(); }

bool TForm72::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui.Edit1 && event->type() == QEvent::FocusOut)
        showNeed();
    return TForm::eventFilter(watched, event);
}

void TForm72::showNeed()
{
    if (Tag() == 48)
        return;
    double q = 0;
    production::parseDecimal(ui.Edit1->text(), &q);
    ui.Label5->setText(data::formatNumber(data::roundHalfEven(m_line.massa1gds * q, 2)));
}

void TForm72::Button1Click()
{
    production::IssueRequest request;
    request.line = m_line;
    request.quantityText = ui.Edit1->text();
    request.surplusQuantity = m_surplusQty;
    request.materialStock = ui.cb_stock->KeyValue().toInt();
    request.paintStock = ui.cb_ral_stock->isEnabled() ? ui.cb_ral_stock->KeyValue().toInt() : 0;
    request.surplus = Tag() == 48;
    if (request.surplus) {
        // Nothing is written here: the chosen warehouses are checked (without
        // locks, so a shortfall can be corrected on this screen) and handed
        // back; the save checks them again under lock.
        if (platform::runAction([&] { production::checkChosenStock(DataModule6->stepDb(), request); })) {
            m_chosen = request;
            Close();
        }
        return;
    }
    // The issue is an action of its own: a refusal rolls it back before its
    // message is shown, and the screen stays open for another try. The list
    // is read again inside it: should the reading fail, the issue is undone
    // with it rather than showing an error for an issue that was written.
    const bool written = platform::runAction([&] {
        production::issueToProduction(DataModule6->stepDb(), request);
        if (DataModule6->app_spec.Active())
            DataModule6->app_spec.Refresh();
    });
    if (!written)
        return;
    m_issued = true;
    Close();
}

void TForm72::FormClose()
{
    // The split quantity box is locked only for the showing that needed it.
    ui.Edit1->setEnabled(true);
}
