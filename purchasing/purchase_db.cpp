/*
 * Shared purchasing helpers. firstCell runs a statement on the shared connection and returns one
 * cell as text. isNumber and numberValue trim the text and turn a comma into a point before
 * parsing.
 */
#include "purchasing/purchase_db.h"

#include "data/connection.h"
#include "data/data_module.h"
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
    // For example, " 1,5 " becomes "1.5", which parses with ok set to true.
    QString(text).trimmed().replace(u',', u'.').toDouble(&ok);
    return ok;
}

double numberValue(const QString &text)
{
    return QString(text).trimmed().replace(u',', u'.').toDouble();
}

} // namespace purchasing
