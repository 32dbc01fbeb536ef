/*
 * Keeps one map from a (picker list, tag) pair to the place where a calling screen wants the
 * chosen record written, and supplies the hand-backs that list screens run on their current row.
 * Screens register targets. A list looks up its tag with pickTarget and passes the matching
 * variant alternative to the matching hand-back. Each hand-back reads fields from the current row
 * and writes only through the pointers the target supplies, skipping null ones.
 */
#include "reference/picker.h"

#include "data/data_module.h"
#include "data/dataset.h"
#include "platform/messages.h"
#include "steps/purchases.h"

#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPair>

namespace reference {

namespace {

using Key = QPair<int, int>;

QMap<Key, PickTarget> &registry()
{
    // A function-local static, so the map exists on first use whatever order the screens'
    // constructors run in. Registering the same list and tag again replaces the earlier target.
    static QMap<Key, PickTarget> targets;
    return targets;
}

Key keyOf(PickList list, int tag) { return {int(list), tag}; }

QString trimmedField(const data::Dataset &list, const QString &name)
{
    return list.FieldByName(name).AsString().trimmed();
}

} // namespace

void registerPickTarget(PickList list, int tag, const PickTarget &target)
{
    registry().insert(keyOf(list, tag), target);
}

void unregisterPickTarget(PickList list, int tag)
{
    registry().remove(keyOf(list, tag));
}

const PickTarget *pickTarget(PickList list, int tag)
{
    auto &r = registry();
    auto it = r.constFind(keyOf(list, tag));
    // The pointer refers into the map, not to a copy, so unregistering the key leaves it dangling.
    return it == r.constEnd() ? nullptr : &it.value();
}

bool handBackIdName(const data::Dataset &list, const QString &nameField, const IdNameTarget &t)
{
    if (list.IsEmpty() || !t.id)
        return true;
    const int id = list.FieldByName("id").AsInteger();
    // Writes only on a change. For example, *id 7 and a row id 9 leave 9 in *id, and the name box
    // is then filled because 9 is not 0.
    if (id != *t.id)
        *t.id = id;
    if (*t.id != 0 && t.nameBox)
        t.nameBox->setText(trimmedField(list, nameField));
    return true;
}

bool handBackWorker(const data::Dataset &list, const WorkerTarget &t)
{
    if (list.IsEmpty())
        return false;
    // With no savedWorkerId pointer the saved worker counts as 0, so the name box is filled and
    // any row with a nonzero id counts as a pick.
    const int saved = t.savedWorkerId ? *t.savedWorkerId : 0;
    if (saved == 0 && t.nameBox)
        t.nameBox->setText(trimmedField(list, "s_caption"));
    const int id = list.FieldByName("id").AsInteger();
    if (id == saved)
        return false;
    if (t.workerId)
        *t.workerId = id;
    if (t.crewPersonId)
        *t.crewPersonId = id;
    return true;
}

bool handBackItem(const data::Dataset &list, const ItemTarget &t)
{
    if (list.IsEmpty()) {
        for (QLineEdit *box : t.nameBoxes)
            if (box)
                box->setText(QString());
        if (t.itemId)
            *t.itemId = 0;
        return true;
    }
    // The refusal comes before any box or id is written, so the caller keeps its earlier choice.
    if (t.requireProcess && list.FieldByName("tp_cnt").AsInteger() <= 0) {
        platform::MessageBox(QStringLiteral("Техпроцесс не найден!"), QStringLiteral("Ошибка"),
                             platform::mb::IconError);
        return false;
    }
    const QString name = trimmedField(list, "marka");
    for (QLineEdit *box : t.nameBoxes)
        if (box)
            box->setText(name);
    if (t.itemId)
        *t.itemId = list.FieldByName("id").AsInteger();
    if (t.unitId)
        *t.unitId = list.FieldByName("id_msm").AsInteger();
    if (t.unitLabel)
        t.unitLabel->setText(trimmedField(list, "s_identification"));
    if (t.paintFlag)
        *t.paintFlag = list.FieldByName("ral").AsInteger();
    if (t.materialId)
        *t.materialId = list.FieldByName("id_gds").AsInteger();
    return true;
}

bool handBackPlain(const data::Dataset &list, const QString &nameField, const PlainTarget &t)
{
    const bool empty = list.IsEmpty();
    if (t.nameBox)
        t.nameBox->setText(empty ? QString() : trimmedField(list, nameField));
    if (t.id)
        *t.id = empty ? 0 : list.FieldByName("id").AsInteger();
    return true;
}

bool handBackPurchaseDoc(const data::Dataset &list, const PurchaseDocTarget &t)
{
    // Nothing to write without a contractor, or without the request the
    // pick was opened for (the statement would name no request).
    if (list.IsEmpty() || !t.requestId || *t.requestId == 0)
        return true;
    steps::setPurchaseSupplier(DataModule6->stepDb(), *t.requestId, list.FieldByName("id").AsInteger());
    if (t.purchaseDocs && t.purchaseDocs->Active())
        t.purchaseDocs->Refresh();   // keeps the sort and the cursor position
    return true;
}

} // namespace reference
