/*
 * Writes production request headers and lines, and deletes whole requests or their
 * product-and-colour groups in mnf_app. The add and delete steps first lock rows and then repeat
 * the unlocked checks (requestHasPosition, requestInWork, requestGroupInWork). A question answered
 * earlier without locks is therefore checked again under lock. The deletions remove only the
 * header or the group's lines here.
 */
#include "steps/requests.h"

namespace steps {

namespace {

// A position is one product in one colour within one request; colour is compared with plain
// equality.
const QString kPosition = QStringLiteral(
    "select count(*) as cnt from mnf_app.app_spec where id_ii = :g and id_app_doc = :doc and id_ral = :ral");
const QString kInWork = QStringLiteral(
    "select count(*) as cnt from mnf_app.app_spec where id_app_doc = :doc and state <> 0");
// A suffix that callers complete into a select of the group's states, a select of its ids, or a
// delete.
const QString kGroup = QStringLiteral(" from mnf_app.app_spec where id_ii = :g and id_ral = :ral and id_app_doc = :doc");

} // namespace

void saveProductionRequest(data::StepDb db, const ProductionRequest &request)
{
    const data::Params values{{QStringLiteral("jp"), request.contractor}, {QStringLiteral("p"), request.executor},
                              {QStringLiteral("mnf"), request.made}, {QStringLiteral("out"), request.shipped},
                              {QStringLiteral("id"), request.id}};
    // Unlike saveReceiptOrder, the new id is not returned.
    if (request.id == 0)
        db.run(QStringLiteral("insert into mnf_app.app_doc (id_jur_person, id_person, d_mnf, d_out) "
                              "values (:jp, :p, :mnf, :out)"),
               values);
    else
        db.run(QStringLiteral("update mnf_app.app_doc set id_jur_person = :jp, id_person = :p, d_mnf = :mnf, d_out = :out "
                              "where id = :id"),
               values);
}

bool requestHasPosition(data::StepDb db, int requestId, const QVariant &product, const QVariant &colour)
{
    return db.rows(kPosition, {{QStringLiteral("g"), product}, {QStringLiteral("doc"), requestId},
                               {QStringLiteral("ral"), colour}})
               .integer("cnt")
        > 0;
}

void addProductionRequestLine(data::StepDb db, const ProductionRequestLine &line)
{
    // Locking the header makes two adds to one request wait for each other, so the second sees the
    // first's line in the check below.
    db.lock(QStringLiteral("select id from mnf_app.app_doc where id = :doc"), {{QStringLiteral("doc"), line.requestId}});
    if (requestHasPosition(db, line.requestId, line.product, line.colour))
        data::refuse(QStringLiteral("Такая позиция есть в спецификации!"));
    const data::Params values{{QStringLiteral("g"), line.product}, {QStringLiteral("cnt"), db.dec(line.quantity)},
                              {QStringLiteral("doc"), line.requestId}, {QStringLiteral("ral"), line.colour},
                              {QStringLiteral("gds"), line.material}, {QStringLiteral("price"), db.dec(line.price)},
                              {QStringLiteral("cost"), db.dec(line.costPrice)}};
    // One parameter set feeds both inserts; the shipping row uses only product, request, colour
    // and quantity.
    db.run(QStringLiteral("insert into mnf_app.app_spec (id_ii, cnt, id_app_doc, id_ral, id_gds, price, cost_price, master_id) "
                          "values (:g, cast(:cnt as numeric), :doc, :ral, :gds, cast(:price as numeric), "
                          "cast(:cost as numeric), 0)"),
           values);
    db.run(QStringLiteral("insert into mnf_app.app_spec_ship (id_ii, id_app_doc, id_ral, cnt) "
                          "values (:g, :doc, :ral, cast(:cnt as numeric))"),
           values);
}

bool requestInWork(data::StepDb db, int requestId)
{
    return db.rows(kInWork, {{QStringLiteral("doc"), requestId}}).integer("cnt") != 0;
}

void deleteProductionRequest(data::StepDb db, int requestId)
{
    const data::Params doc{{QStringLiteral("doc"), requestId}};
    // All of the request's lines are locked in id order before the state check is read again.
    db.lock(QStringLiteral("select id from mnf_app.app_spec where id_app_doc = :doc order by id"), doc);
    if (requestInWork(db, requestId))
        data::refuse(QStringLiteral("У ордера есть принятые строки спецификации!\nУдаление невозможно."));
    db.run(QStringLiteral("delete from mnf_app.app_doc where id = :doc"), doc);
}

bool requestGroupInWork(data::StepDb db, int requestId, const QVariant &product, const QVariant &colour)
{
    // coalesce gives 0 for a group with no lines, so an empty group counts as not in work.
    return db.rows(QStringLiteral("select coalesce(max(state), 0) as state") + kGroup,
                   {{QStringLiteral("g"), product}, {QStringLiteral("ral"), colour}, {QStringLiteral("doc"), requestId}})
               .integer("state")
        != 0;
}

void deleteProductionRequestGroup(data::StepDb db, int requestId, const QVariant &product, const QVariant &colour)
{
    const data::Params group{{QStringLiteral("g"), product}, {QStringLiteral("ral"), colour},
                             {QStringLiteral("doc"), requestId}};
    // The group's lines are locked in id order, then requestGroupInWork runs again on them.
    db.lock(QStringLiteral("select id") + kGroup + QStringLiteral(" order by id"), group);
    if (requestGroupInWork(db, requestId, product, colour))
        data::refuse(QStringLiteral("Невозможно удалить принятую в работу строку спецификации!"));
    db.run(QStringLiteral("delete") + kGroup, group);
}

} // namespace steps
