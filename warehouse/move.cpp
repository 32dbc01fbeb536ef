#include "warehouse/move.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/inputs.h"
#include "platform/messages.h"
#include "steps/moves.h"

#include <QLocale>
#include <QRegularExpression>

TForm73 *Form73 = nullptr;

namespace {

const QString kError = QStringLiteral("Ошибка");

} // namespace

TForm73::TForm73(QWidget *parent)
    : TForm(parent), Stock(&DataModule6->ADO_DB, this), balance(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setCancelButton(ui.Button2);
    setDefaultButton(ui.Button1);
    closeOn(ui.Button2);            // "Отмена" (and Esc) closes without moving anything
    Stock.SetSQL(QStringLiteral("select * from cmn_department.department d"));
    // The row of the target that the move grows: the same item and colour
    // (steps::moveStock), so another colour's row is never shown as the target.
    balance.SetSQL(QStringLiteral(
        "select count-reserve as balance from stk_stocks.stock where id_ii=:id_ii and id_stock =:id_stock and "
        "coalesce(id_ral, 0) = (select coalesce(s.id_ral, 0) from stk_stocks.stock s where s.id = :id_source) "
        "order by id limit 1"));
    ui.cb_stock->setListSource(&Stock);
    ui.cb_stock->setKeyField(QStringLiteral("id"));
    ui.cb_stock->setListField(QStringLiteral("s_caption"));
    ui.DBText3->setDataSource(&balance, QStringLiteral("balance"));
    platform::installDecimalCommaFilter(ui.Edit1);
    platform::on(ui.cb_stock, &platform::DBLookupComboboxEh::keyValueChanged, this,
                 [this] { cb_stockCloseUp(); });
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    FormCreate();
}

void TForm73::moveFrom(int callerTag, data::Dataset *source, const QString &targetKinds)
{
    m_source = source;
    // The row the move is for, kept: a failed move reads the list again and
    // puts its cursor back by position, which may then be another row.
    m_sourceId = source->FieldByName(QStringLiteral("id")).AsString().toLongLong();
    m_sourceItem = source->FieldByName(QStringLiteral("id_ii")).Value();
    setTag(callerTag);
    ui.DBText1->setDataSource(source, QStringLiteral("d_caption"));
    ui.DBText2->setDataSource(source, QStringLiteral("balance"));
    Stock.Open();
    Stock.SetFilter(targetKinds);
    Stock.SetFiltered(true);
    ui.cb_stock->setKeyValue(QVariant());
    balance.Close();
    ui.GroupBox1->setTitle(source->FieldByName(QStringLiteral("ii_caption")).AsString());
    // The whole free balance is proposed, with the decimal comma the box uses.
    ui.Edit1->setText(source->FieldByName(QStringLiteral("balance")).AsString().replace('.', ','));
    ShowModal();
    Stock.Close();
    Stock.SetFiltered(false);
    balance.Close();
    ui.DBText1->setDataset(nullptr);
    ui.DBText2->setDataset(nullptr);
    m_source = nullptr;
    m_sourceId = 0;
}

void TForm73::cb_stockCloseUp()
{
    balance.Close();
    const QVariant target = ui.cb_stock->KeyValue();
    if (!target.isValid() || !m_source)
        return;
    balance.SetParam(QStringLiteral("id_stock"), target);
    balance.SetParam(QStringLiteral("id_ii"), m_sourceItem);
    balance.SetParam(QStringLiteral("id_source"), m_sourceId);
    balance.Open();
}

// The quantity typed, with a point; refuses anything but a number above 0.
bool TForm73::readQuantity(QString &quantity)
{
    const QString typed = ui.Edit1->text().trimmed();
    const QString plain = QString(typed).replace(',', '.');
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    if (!ok || value <= 0 || plain.contains(QRegularExpression(QStringLiteral("[^0-9.]")))) {
        platform::MessageBox(QStringLiteral("Укажите количество для перемещения больше нуля!"), kError, 16);
        return false;
    }
    quantity = plain;     // bound as a literal, so the point is what the server reads
    return true;
}

void TForm73::Button1Click()
{
    const QVariant target = ui.cb_stock->KeyValue();
    if (!m_source || !target.isValid() || target.toInt() < 0) {
        platform::MessageBox(QStringLiteral("Выберите склад прихода!"), kError, 16);
        return;
    }
    QString qty;
    if (!readQuantity(qty))
        return;
    steps::moveStock(DataModule6->stepDb(), m_sourceId, target, qty);
    // The stock list is read again after the commit, outside the move's
    // locks on both stock rows.
    platform::afterCommit([source = m_source] { source->Refresh(); });
    Close();
}
