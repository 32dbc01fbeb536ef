#pragma once
// Data-bound choice and display controls.
//
// DBLookupComboboxEh: a drop-down list filled from a list dataset, keyed by
// KeyField and showing ListField. KeyValue() is the chosen key, an invalid
// QVariant when nothing is chosen (the box then shows empty). The items are
// rebuilt whenever the list dataset's rows change (reopen, filter); the key
// value is kept, and shown again as soon as the list holds it. The wheel
// changes the choice only while the box has the focus; elsewhere it does
// nothing (it neither changes the choice nor scrolls the screen).
//
// DBText: a label showing one field of a dataset's current record.
//
// Date pickers and number-box key filters are in platform/inputs.h.

#include "platform/inputs.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QVariant>

#include "data/dataset.h"

namespace platform {

class DBLookupComboboxEh : public QComboBox {
    Q_OBJECT
public:
    explicit DBLookupComboboxEh(QWidget *parent = nullptr);

    void setListSource(data::Dataset *dataset);
    data::Dataset *listSource() const { return m_list; }
    void setKeyField(const QString &field);
    QString KeyField() const { return m_keyField; }
    void setListField(const QString &field);
    QString ListField() const { return m_listField; }

    QVariant KeyValue() const { return m_key; }
    // An invalid QVariant clears the choice. A key the list does not hold is
    // kept and shows empty.
    void setKeyValue(const QVariant &key);
    // The shown text of the choice (empty without one).
    QString Text() const;

    // Two keys are the same when both are numbers of equal value, or the
    // same text.
    static bool sameKey(const QVariant &a, const QVariant &b);

signals:
    void keyValueChanged(const QVariant &key);

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    void rebuild();
    void showKey();
    void userPicked(int index);

    QPointer<data::Dataset> m_list;
    QList<QMetaObject::Connection> m_links;
    QString m_keyField = QStringLiteral("id");
    QString m_listField = QStringLiteral("s_caption");
    QVariant m_key;
    bool m_updating = false;
};

class DBText : public QLabel {
    Q_OBJECT
public:
    explicit DBText(QWidget *parent = nullptr);
    void setDataSource(data::Dataset *dataset, const QString &field);
    void setDataset(data::Dataset *dataset);
    void setDataField(const QString &field);
    data::Dataset *dataset() const { return m_dataset; }
    QString DataField() const { return m_field; }
    void refresh();

private:
    QPointer<data::Dataset> m_dataset;
    QList<QMetaObject::Connection> m_links;
    QString m_field;
};

} // namespace platform
