#include "purchasing/purchase_db.h"

#include "data/bound.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/resultset.h"

namespace purchasing {

QString firstCell(const QString &sql, const QString &column)
{
    const auto rows = DataModule6->ADO_DB.query(sql);
    if (!rows || rows->rowCount() == 0)
        return {};
    const int c = rows->columnIndex(column);
    if (c < 0 || rows->isNull(0, c))
        return {};
    return rows->text(0, c).toString();
}

bool isNumber(const QString &text)
{
    bool ok = false;
    QString(text).trimmed().replace(u',', u'.').toDouble(&ok);
    return ok;
}

double numberValue(const QString &text)
{
    return QString(text).trimmed().replace(u',', u'.').toDouble();
}

QString deletionRefusal(data::StepDb db, int requestId, bool locked)
{
    const data::Rows request(db.conn, QStringLiteral("select state from stk_purchase.purchase_doc where id = %1%2")
                                          .arg(requestId).arg(locked ? QStringLiteral(" for update") : QString()));
    if (request.empty())
        return {};
    const data::Rows received(db.conn, QStringLiteral(
        "select count(*) as n from stk_purchase.purchase_spec ps where ps.id_purchase_doc = %1 and (ps.state = 2 or "
        "exists (select 1 from stk_stocks.spec_in si where si.id_purchase_spec = ps.id))").arg(requestId));
    if (request.integer("state") >= 2 || received.integer("n") > 0)
        return QStringLiteral("Строки заявки приняты в приходный ордер. Удаление невозможно.");
    return {};
}

void deleteRequest(data::StepDb db, int requestId)
{
    const QString refusal = deletionRefusal(db, requestId, true);
    if (!refusal.isEmpty())
        data::refuse(refusal);
    db.conn.execute(QStringLiteral("delete from stk_purchase.purchase_doc where id=%1").arg(requestId));
}

} // namespace purchasing
