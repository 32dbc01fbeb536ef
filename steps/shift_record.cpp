#include "steps/shift_record.h"

namespace steps {

double materialUsed(data::StepDb db, int recordId, int itemId)
{
    return db.rows(QStringLiteral("select sum(f_qty_use) as sum_qty_use from accounts_dep.smena_gds_use sgu where "
                                  "sgu.id_smena = :rec and id_gds_use = :item"),
                   {{QStringLiteral("rec"), recordId}, {QStringLiteral("item"), itemId}})
        .number("sum_qty_use");
}

void addMaterialUse(data::StepDb db, int recordId, int itemId, double use, double norm)
{
    const QString tooMuch = QStringLiteral("Расход ТМЦ не может быть больше остатка по партии!");
    if (db.lock(QStringLiteral("select id from accounts_dep.smena where id = :rec"), {{QStringLiteral("rec"), recordId}})
            .empty())
        data::refuse(QStringLiteral("Запись удалена на другом рабочем месте."));
    if (data::roundHalfEven(materialUsed(db, recordId, itemId) + use - norm, 4) > 0)
        data::refuse(tooMuch);
    db.run(QStringLiteral("insert into accounts_dep.smena_gds_use(id_smena, id_gds_use, f_qty_use) "
                          "values(:rec, :item, cast(:use as numeric))"),
           {{QStringLiteral("rec"), recordId}, {QStringLiteral("item"), itemId}, {QStringLiteral("use"), db.dec(use)}});
}

} // namespace steps
