/*
 * Add and change screen for one operation of a technological process, stored in
 * mnf_operation.operation. The process screen opens it through addOperation or editOperation,
 * which record the process and product ids, fill the position, type, price and result boxes and
 * show it modally. The type comes from the operation-type list, which writes its name into Edit2
 * and its id into type_id. On save, checkMore demands a price, and the statements read type_id,
 * the result lookup, the price and the checked position.
 */
#include "reference/operation_edit.h"

#include "data/data_module.h"
#include "data/errors.h"
#include "platform/action.h"
#include "platform/inputs.h"
#include "platform/lookup.h"
#include "platform/messages.h"
#include "reference/operation_type_list.h"
#include "reference/picker.h"

#include <QLineEdit>
#include <QPushButton>
#include <limits>

TForm10 *Form10 = nullptr;

TForm10::TForm10(QWidget *parent)
    : DirectoryEdit(parent),
      operation_state(&DataModule6->ADO_DB),
      max_num(&DataModule6->ADO_DB)
{
    ui.setupUi(this);
    addLookup(ui.cb_operation_state, &operation_state,
              QStringLiteral("select id, s_caption from mnf_operation.operation_state order by id"));
    // Only results whose id is below 2 are offered in the result list.
    operation_state.SetFilter(QStringLiteral("id<2"));
    operation_state.SetFiltered(true);
    // One row, the highest position in the process plus one: positions 1, 2 and 5 give 6, and a
    // process with no operations gives 0 + 1 = 1.
    max_num.SetSQL(QStringLiteral(
        "select (case when max(o.orderby) is null then 0 else max(o.orderby) end) +1 as orderby "
        "from mnf_operation.operation o  where o.id_proc_tech=:id_pt"));

    platform::installDigitsOnly(ui.Edit1);
    platform::installDecimalFilter(ui.Edit3);

    setupEdit({ui.Button3, ui.Button5});
    // The position, and an operation type and a result: an operation
    // without them would not be listed in its process at all.
    setRequired({ui.Edit1, ui.Edit2, ui.cb_operation_state});
    platform::onClick(ui.Button4, this, [this] { Button4Click(); });

    // When the type list hands back a choice under OperationTypePickTag, the name lands in Edit2
    // and the id in type_id, which both statements use.
    reference::registerPickTarget(reference::PickList::OperationTypes, TForm8::OperationTypePickTag,
                                  reference::PlainTarget{ui.Edit2, &type_id});
    FormCreate();
}

void TForm10::FormActivate()
{
    ui.Button3->setFocus();
}

data::Dataset *TForm10::listDataset() const
{
    return &DataModule6->operation;
}

// The piece rate pays every shift record of the operation: an empty box
// would be stored as 0 and pay nothing without a word. A typed 0 is a price.
bool TForm10::checkMore()
{
    if (!ui.Edit3->text().trimmed().isEmpty())
        return true;
    platform::MessageBox(QStringLiteral("Не заполнено поле «Цена»: укажите цену операции (0, если операция не оплачивается)."),
                         QStringLiteral("Ошибка"), platform::mb::IconError);
    ui.Edit3->setFocus();
    return false;
}

QString TForm10::resultText() const
{
    return keyText(ui.cb_operation_state);
}

// The position as statement text: the box takes digits only, but no more
// than an integer column holds (the price is numeric(15,4): 11 digits).
QString TForm10::positionText() const
{
    const QString typed = ui.Edit1->text().trimmed();
    bool ok = false;
    // Empty or non-numeric text fails the conversion and is refused like an overflow; 3000000000
    // exceeds 2147483647 and raises DbError, so no statement is built.
    const qlonglong value = typed.toLongLong(&ok);
    if (!ok || value > std::numeric_limits<int>::max())
        throw data::DbError(QStringLiteral("Число %1 слишком велико.").arg(typed));
    return QString::number(value);
}

QString TForm10::insertStatement()
{
    return QStringLiteral("INSERT INTO mnf_operation.operation(id_type, id_state, price, id_inventory_items, "
                          "id_proc_tech, orderby)VALUES(")
           + QString::number(type_id) + QStringLiteral(",") + resultText()
           + QStringLiteral(" ,") + DataModule6->NormalizeDecimal(ui.Edit3->text().trimmed(), 11)
           + QStringLiteral(", ") + QString::number(m_productId)
           + QStringLiteral(", ") + QString::number(m_processId)
           + QStringLiteral(", ") + positionText() + QStringLiteral(")");
}

QString TForm10::updateStatement()
{
    // The update leaves id_proc_tech as it is, so a changed operation stays in its process.
    return QStringLiteral("UPDATE mnf_operation.operation SET id_type=") + QString::number(type_id)
           + QStringLiteral(", id_state=") + resultText()
           + QStringLiteral(", price=") + DataModule6->NormalizeDecimal(ui.Edit3->text().trimmed(), 11)
           + QStringLiteral(", id_inventory_items=") + QString::number(m_productId)
           + QStringLiteral(", orderby=") + positionText()
           + QStringLiteral(" WHERE id=") + rowId();
}

void TForm10::Button4Click()
{
    // The type list as a picker: no adding or deleting, "Изменить" chooses.
    Form8->pick(TForm8::OperationTypePickTag);
}

int TForm10::addOperation(int processId, int productId)
{
    setTag(1);
    m_processId = processId;
    m_productId = productId;
    // Closed first so the query runs again with this process's id instead of keeping the last
    // process's row.
    max_num.Close();
    max_num.SetParam(QStringLiteral("id_pt"), processId);
    max_num.Open();
    ui.Edit1->setText(max_num.FieldByName(QStringLiteral("orderby")).AsString());
    ui.Edit2->clear();
    ui.Edit3->clear();
    openLookupTables();
    ui.cb_operation_state->setKeyValue(-1);   // no visible choice; type_id keeps its last value
    const int result = ShowModal();
    max_num.Close();
    closeLookupTables();
    return result;
}

int TForm10::editOperation(int processId, int productId)
{
    takeRow();
    setTag(0);
    m_processId = processId;
    m_productId = productId;
    // type_id is taken from the row so that saving without a new pick keeps the operation's type.
    type_id = currentValue(QStringLiteral("id_type")).toInt();
    ui.Edit1->setText(currentText(QStringLiteral("orderby")));
    ui.Edit2->setText(currentText(QStringLiteral("s_type")));
    QString price = currentText(QStringLiteral("price"));
    // The stored price is shown with a decimal comma, so 12.5 appears as 12,5.
    price.replace(QLatin1Char('.'), QLatin1Char(','));
    ui.Edit3->setText(price);
    openLookupTables();
    ui.cb_operation_state->setKeyValue(currentValue(QStringLiteral("id_state")));
    const int result = ShowModal();
    closeLookupTables();
    return result;
}
