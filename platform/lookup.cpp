/*
 * Implements a combo box whose items are rebuilt from a list dataset and a label that mirrors one
 * field of a dataset's current record. In the combo box, each item's data holds a key and its text
 * holds the list field. The chosen key lives in m_key, apart from the items. After every refill,
 * showKey selects the item that matches the key, or no item. The m_updating flag marks index moves
 * the code makes itself, so that only user picks reach userPicked and emit keyValueChanged. Both
 * widgets hold their dataset through QPointer and reconnect to its signals on every set call.
 */
#include "platform/lookup.h"

#include "data/dataset.h"

#include <QWheelEvent>

namespace platform {

// --- DBLookupComboboxEh ------------------------------------------------------

DBLookupComboboxEh::DBLookupComboboxEh(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(false);
    // The wheel must not take the focus (and with it the choice).
    setFocusPolicy(Qt::StrongFocus);
    // Picks made in the open list arrive through activated. A keyboard step may also raise
    // currentIndexChanged for the same pick, but userPicked ignores a key it already holds, so one
    // pick emits once.
    connect(this, qOverload<int>(&QComboBox::activated), this, &DBLookupComboboxEh::userPicked);
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        // Keyboard steps in a closed box change the index without activated().
        if (!m_updating && index >= 0)
            userPicked(index);
    });
}

void DBLookupComboboxEh::setListSource(data::Dataset *dataset)
{
    // Drops the links to the previous dataset first, so that dataset no longer rebuilds this box.
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    m_list = dataset;
    if (dataset) {
        m_links << connect(dataset, &data::Dataset::rowsChanged, this, &DBLookupComboboxEh::rebuild);
        // QPointer lets rebuild see a deleted dataset as null, so the box does not keep items from
        // it.
        m_links << connect(dataset, &QObject::destroyed, this, &DBLookupComboboxEh::rebuild);
    }
    rebuild();
}

void DBLookupComboboxEh::setKeyField(const QString &field)
{
    m_keyField = field;
    rebuild();
}

void DBLookupComboboxEh::setListField(const QString &field)
{
    m_listField = field;
    rebuild();
}

// Invalid keys equal only each other. Values that both convert to double compare as numbers, so
// int 5 and string "5.0" match. Otherwise the string forms are compared.
bool DBLookupComboboxEh::sameKey(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    bool okA = false, okB = false;
    const double x = a.toDouble(&okA);
    const double y = b.toDouble(&okB);
    if (okA && okB)
        return x == y;
    return a.toString() == b.toString();
}

void DBLookupComboboxEh::rebuild()
{
    // Stays set while clear and addItem move the current index, so the currentIndexChanged lambda
    // does not treat those moves as user picks.
    m_updating = true;
    clear();
    data::Dataset *ds = m_list;
    if (ds && ds->Active()) {
        // A negative index means the field is absent. Without the key column no item is added.
        // Without the list column, items are still added with empty text.
        const int keyCol = ds->FieldIndex(m_keyField);
        const int listCol = ds->FieldIndex(m_listField);
        if (keyCol >= 0) {
            const int n = ds->RecordCount();
            for (int row = 0; row < n; ++row) {
                const QString text = listCol >= 0 ? ds->FieldAt(row, listCol).DisplayText() : QString();
                addItem(text, ds->FieldAt(row, keyCol).Value());
            }
        }
    }
    m_updating = false;
    // A key set before its list arrived becomes visible here, once the rebuilt items hold it.
    showKey();
}

void DBLookupComboboxEh::showKey()
{
    // Stays -1 when m_key is invalid or no item holds it; setCurrentIndex(-1) shows the box empty.
    int found = -1;
    if (m_key.isValid()) {
        for (int i = 0; i < count(); ++i) {
            if (sameKey(itemData(i), m_key)) {
                found = i;
                break;
            }
        }
    }
    m_updating = true;
    setCurrentIndex(found);
    m_updating = false;
}

void DBLookupComboboxEh::setKeyValue(const QVariant &key)
{
    // Judged before m_key is replaced, so setting 5 after "5" shows the key again without
    // emitting. The signal fires even for a key that no item holds.
    const bool changed = !sameKey(key, m_key) || key.isValid() != m_key.isValid();
    m_key = key;
    showKey();
    if (changed)
        emit keyValueChanged(m_key);
}

QString DBLookupComboboxEh::Text() const
{
    // Empty when no item is current, which includes a kept key that the list does not hold.
    return currentIndex() >= 0 ? currentText() : QString();
}

void DBLookupComboboxEh::userPicked(int index)
{
    // Ignores moves made by rebuild or showKey, index -1, and indexes past the items.
    if (m_updating || index < 0 || index >= count())
        return;
    const QVariant key = itemData(index);
    if (sameKey(key, m_key))
        return;
    m_key = key;
    emit keyValueChanged(m_key);
}

void DBLookupComboboxEh::wheelEvent(QWheelEvent *event)
{
    // Only a focused box hands the wheel to QComboBox, which steps the choice. With StrongFocus,
    // the wheel alone never gives the box the focus.
    if (hasFocus()) {
        QComboBox::wheelEvent(event);
        return;
    }
    event->accept();    // swallowed: no choice change, no scrolling
}

// --- DBText ---------------------------------------------------------------------

DBText::DBText(QWidget *parent)
    : QLabel(parent)
{
}

void DBText::setDataSource(data::Dataset *dataset, const QString &field)
{
    // The field is set before the dataset so that the refresh done by setDataset already reads it.
    m_field = field;
    setDataset(dataset);
}

void DBText::setDataset(data::Dataset *dataset)
{
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    m_dataset = dataset;
    if (dataset) {
        m_links << connect(dataset, &data::Dataset::rowsChanged, this, &DBText::refresh);
        // Cursor moves change which record is current, so the label follows the dataset's position
        // as well as its rows.
        m_links << connect(dataset, &data::Dataset::cursorMoved, this, &DBText::refresh);
        m_links << connect(dataset, &QObject::destroyed, this, &DBText::refresh);
    }
    refresh();
}

void DBText::setDataField(const QString &field)
{
    m_field = field;
    refresh();
}

void DBText::refresh()
{
    data::Dataset *ds = m_dataset;
    QString text;
    // RecNo counts from 1 and is at most 0 without a current record, so the row read is RecNo()-1.
    // With no record, an inactive or missing dataset, or an unknown field, the label is empty.
    if (ds && ds->Active() && ds->RecNo() > 0) {
        const int col = ds->FieldIndex(m_field);
        if (col >= 0)
            text = ds->FieldAt(ds->RecNo() - 1, col).DisplayText();
    }
    setText(text);
}

} // namespace platform
