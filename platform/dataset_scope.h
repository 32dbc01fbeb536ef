#pragma once
// Scopes over a shared dataset: a screen that narrows, re-points or moves a
// list it shares with other screens puts it back on every way out of the
// handler, the failing ones included.
//
//   {
//       platform::KeepPosition keep(list);   // the cursor's row, restored last
//       editScreen->editRecord(list);
//   }                                        // cursor back where it was
//
//   platform::reopenKeepingPosition(list);   // refetch, cursor kept
//
//   platform::DatasetBorrow borrow(DataModule6->proc_tech);
//   borrow.narrow(QStringLiteral("id_inventory_items=") + id);   // filter on, opened
//   Form4->openForItem(...);
//   // ~DatasetBorrow: closed if it was closed, query text, filter and switch as they were

#include <QString>

namespace data { class Dataset; }

namespace platform {

// Remembers the cursor's position (its ordinal number) and puts the cursor
// back there when the scope ends, if the list is open and holds rows. A
// position the list no longer has leaves the cursor where the dataset clamps
// it.
class KeepPosition {
public:
    explicit KeepPosition(data::Dataset &list);
    ~KeepPosition();
    KeepPosition(const KeepPosition &) = delete;
    KeepPosition &operator=(const KeepPosition &) = delete;

    int position() const { return m_pos; }

private:
    data::Dataset &m_list;
    int m_pos;
};

// Closes and opens the list (all rows fetched anew, sort and filter kept)
// and puts the cursor back on its position.
void reopenKeepingPosition(data::Dataset &list);

// Restores the cursor position of a list if it is open and holds rows.
void restorePosition(data::Dataset &list, int position);

// Borrows a shared dataset for one showing: its query text, filter text and
// whether it was open are put back when the scope ends (the dataset is
// closed first if it was closed before, or if its query text was changed).
// The filter switch is put back too, except after narrow(): a list narrowed
// for one showing is left with its filter off, as every narrowing caller
// leaves it, so no later user sees a list filtered by someone else.
class DatasetBorrow {
public:
    explicit DatasetBorrow(data::Dataset &list);
    ~DatasetBorrow();
    DatasetBorrow(const DatasetBorrow &) = delete;
    DatasetBorrow &operator=(const DatasetBorrow &) = delete;

    // Another query text for the borrow; the dataset is closed and opened
    // with it.
    void useSql(const QString &sql);
    // A client-side filter for the borrow, switched on; the dataset is opened.
    void narrow(const QString &filter);

private:
    data::Dataset &m_list;
    QString m_sql;
    QString m_filter;
    bool m_filtered;
    bool m_wasActive;
    bool m_sqlChanged = false;
    bool m_narrowed = false;
};

} // namespace platform
