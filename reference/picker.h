#pragma once
// Directory lists as pickers: how a calling screen receives the chosen record.
//
// A screen that needs a worker, a contractor, an item or an operation type
// sets the list's Tag to its own form number, shows the list modally and,
// when the list returns, finds the choice in its own members and boxes.
// The list does not know its callers' classes: each caller registers, once
// (usually in its constructor), where the choice for its tag goes:
//
//   // in TForm43's constructor
//   reference::registerPickTarget(reference::PickList::Personnel, 43,
//                                 reference::IdNameTarget{ui.Edit2, &ExecutorId});
//   reference::registerPickTarget(reference::PickList::Contractors, 43,
//                                 reference::IdNameTarget{ui.Edit1, &ContractorId});
//
// The list screen's "Изменить" (or Enter, or a double click) then performs
// the hand-back of that tag into the registered target and closes.
// The pointers must stay valid while the registration stands; screens live
// for the whole run, so they never unregister.

#include <QString>
#include <QList>
#include <variant>

class QLineEdit;
class QLabel;

namespace data { class Dataset; }

namespace reference {

// The list screens that serve as pickers.
enum class PickList {
    Personnel,       // Form5, data module's `workers`
    Contractors,     // Form34, data module's `jur_person`
    Items,           // Form3, data module's `inventory_items`
    ItemsPicker,     // Form303, its own `inventory_items`
    OperationTypes,  // Form8, data module's `operation_type`
    Nomenclature,    // Form28, data module's `nomenclature` (the level-2 classes)
};

// "id, then name": if the record's id differs from *id it is stored there;
// then, when *id is not 0, the record's trimmed name goes into nameBox.
// Personnel (tags 43, 61, 68: s_caption) and contractors (39, 43, 61, 68:
// s_full_caption). An empty list passes nothing.
struct IdNameTarget {
    QLineEdit *nameBox = nullptr;
    int *id = nullptr;
};

// The shift record's worker (personnel, tag 11).
//  - when the list is not empty: if *savedWorkerId is 0 the trimmed name goes
//    into nameBox; if the record's id differs from *savedWorkerId, *workerId
//    and *crewPersonId get the id and the pick counts as made;
//  - the list's `worker_picked` tells the caller whether it was made.
struct WorkerTarget {
    QLineEdit *nameBox = nullptr;   // the entry screen's Edit1
    int *savedWorkerId = nullptr;   // SavedWorkerId
    int *workerId = nullptr;        // WorkerId
    int *crewPersonId = nullptr;    // CrewPersonId
};

// An inventory item (Form3 tags 3, 33, 4, 44, 63; Form303 tag 3). Every
// member is optional: only what the caller names is written.
//  - nameBoxes get the trimmed `marka`;
//  - itemId the `id`, unitId `id_msm`, unitLabel the `s_identification`
//    (trimmed), paintFlag `ral` as an integer, materialId `id_gds`;
//  - requireProcess: an item without a technological process (tp_cnt 0) is
//    refused with "Техпроцесс не найден!" and the list stays open.
// An empty list passes an empty name and the id 0.
struct ItemTarget {
    QList<QLineEdit *> nameBoxes;
    int *itemId = nullptr;
    int *unitId = nullptr;
    QLabel *unitLabel = nullptr;
    int *paintFlag = nullptr;
    int *materialId = nullptr;
    bool requireProcess = false;
};

// Name and id written as they are (operation types for the operation screen):
// the trimmed name into nameBox, the id into *id; an empty list passes an
// empty name and the id 0.
struct PlainTarget {
    QLineEdit *nameBox = nullptr;
    int *id = nullptr;
};

// A purchase request (contractors, tag 60): the chosen contractor is written
// at once into the request *requestId, which the caller takes from its list
// before the pick (the list's cursor may be on another row by the time of
// the choice, after a failed one); purchaseDocs is then read again with its
// cursor kept. No request (0): nothing is written.
struct PurchaseDocTarget {
    data::Dataset *purchaseDocs = nullptr;
    const int *requestId = nullptr;
};

using PickTarget = std::variant<IdNameTarget, WorkerTarget, ItemTarget, PlainTarget, PurchaseDocTarget>;

void registerPickTarget(PickList list, int tag, const PickTarget &target);
void unregisterPickTarget(PickList list, int tag);
// nullptr when no screen registered the tag.
const PickTarget *pickTarget(PickList list, int tag);

// --- the hand-backs, run by the list screens on their current record ------

// "id, then name" with the given name field. Returns true (the list closes).
bool handBackIdName(const data::Dataset &list, const QString &nameField, const IdNameTarget &t);
// The worker pick; returns whether a worker was picked (the list's
// worker_picked). The list closes in every case.
bool handBackWorker(const data::Dataset &list, const WorkerTarget &t);
// Returns false when the item is refused (the list stays open).
bool handBackItem(const data::Dataset &list, const ItemTarget &t);
// Name field given; returns true.
bool handBackPlain(const data::Dataset &list, const QString &nameField, const PlainTarget &t);
// Writes the contractor into the purchase request; returns true.
bool handBackPurchaseDoc(const data::Dataset &list, const PurchaseDocTarget &t);

} // namespace reference
