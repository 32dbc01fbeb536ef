#include "purchasing/purchase_price.h"

#include "data/data_module.h"
#include "steps/purchases.h"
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

void TForm66::Button1Click()
{
    const QString typed = ui.Edit1->text().trimmed();
    // An empty box, or one holding no number (a lone ","), is refused alike.
    if (!purchasing::isNumber(typed))
        data::refuse(QStringLiteral("Цена не может быть 0"));
    // The price column is numeric(15,4), the quantity a money column.
    const QString value = DataModule6->NormalizeDecimal(typed, Tag() == Quantity ? 22 : 11);
    // The need decides under the line's lock; a refusal rolls the action
    // back before it is shown, and the window stays open.
    if (Tag() == Quantity)
        steps::setPurchaseQuantity(DataModule6->stepDb(), m_lineId, value);
    else
        steps::setPurchasePrice(DataModule6->stepDb(), m_lineId, value);
    Form62->purchase_spec.Refresh();
    Close();
}
