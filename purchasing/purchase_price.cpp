#include "purchasing/purchase_price.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/inputs.h"
#include "platform/messages.h"
#include "purchasing/purchase_db.h"
#include "purchasing/purchase_spec.h"

TForm66 *Form66 = nullptr;

TForm66::TForm66(QWidget *parent) : TForm(parent)
{
    ui.setupUi(this);
    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button2);
    platform::installDecimalCommaFilter(ui.Edit1);
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button2, this, [this] { Close(); });
    FormCreate();
}

void TForm66::prepare(Mode mode, const data::Dataset &line)
{
    setTag(mode);
    m_lineId = line.FieldByName("id").AsInteger();
    ui.GroupBox1->setTitle(line.FieldByName("ii_s_caption").AsString().trimmed());
    ui.Label7->setText(mode == Quantity ? QStringLiteral("Кол-во:") : QStringLiteral("Цена:"));
    const QString field = mode == Quantity ? QStringLiteral("cnt") : QStringLiteral("gds_price");
    ui.Edit1->setText(line.FieldByName(field).AsString().trimmed().replace(u'.', u','));
}

void TForm66::refuse(const QString &text)
{
    platform::MessageBox(text, QStringLiteral("Ошибка"), platform::mb::IconError);
}

void TForm66::Button1Click()
{
    const QString typed = ui.Edit1->text().trimmed();
    // An empty box, or one holding no number (a lone ","), is refused alike.
    if (!purchasing::isNumber(typed)) {
        refuse(QStringLiteral("Цена не может быть 0"));
        return;
    }
    // The price column is numeric(15,4), the quantity a money column.
    const QString value = DataModule6->NormalizeDecimal(typed, Tag() == Quantity ? 22 : 11);
    QString sql;
    if (Tag() == Quantity) {
        const QString need = purchasing::firstCell(
            QStringLiteral("select cnt_need from stk_purchase.purchase_spec where id = %1").arg(m_lineId),
            QStringLiteral("cnt_need"));
        if (purchasing::numberValue(need) > purchasing::numberValue(typed)) {
            refuse(QStringLiteral("Количество не может быть меньше потребности"));
            return;
        }
        // The need is checked again by the statement itself.
        sql = QStringLiteral("UPDATE stk_purchase.purchase_spec SET cnt=") + value + QStringLiteral(" where id=")
              + QString::number(m_lineId) + QStringLiteral(" and cnt_need <= ") + value;
    } else {
        sql = QStringLiteral("UPDATE stk_purchase.purchase_spec SET gds_price=") + value
              + QStringLiteral(" where id=") + QString::number(m_lineId);
    }
    DataModule6->cmd_all.SetCommandText(sql);
    DataModule6->cmd_all.Execute();
    Form62->purchase_spec.Refresh();
    Close();
}
