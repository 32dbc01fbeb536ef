/*
 * Puts a shared dataset back after a handler has used it. KeepPosition and reopenKeepingPosition
 * read the cursor's record number first and set it again through restorePosition. DatasetBorrow
 * takes a snapshot of the query text, filter text, filter switch and open state in its
 * constructor, and its destructor writes them back.
 */
#include "platform/dataset_scope.h"

#include "data/dataset.h"

namespace platform {

void restorePosition(data::Dataset &list, int position)
{
    // Setting a record number on a closed or empty list is skipped, so a list that a failed reopen
    // left closed is not touched.
    if (list.Active() && !list.IsEmpty())
        list.SetRecNo(position);
}

KeepPosition::KeepPosition(data::Dataset &list) : m_list(list), m_pos(list.RecNo()) {}

KeepPosition::~KeepPosition()
{
    restorePosition(m_list, m_pos);
}

void reopenKeepingPosition(data::Dataset &list)
{
    // The guard is built before Close, so it reads the open list's position; its destructor runs
    // after Open, when the function returns.
    KeepPosition keep(list);
    list.Close();
    list.Open();
}

DatasetBorrow::DatasetBorrow(data::Dataset &list)
    : m_list(list),
      m_sql(list.SQL()),
      m_filter(list.Filter()),
      m_filtered(list.Filtered()),
      m_wasActive(list.Active())
{
}

DatasetBorrow::~DatasetBorrow()
{
    // Closing and re-pointing a dataset sends nothing to the database.
    if (!m_wasActive || m_sqlChanged)
        m_list.Close();
    // The query text is set back only once the dataset is closed; a borrow that was open and kept
    // its query text stays open, with only its filter reapplied.
    if (m_sqlChanged)
        m_list.SetSQL(m_sql);
    m_list.SetFilter(m_filter);
    m_list.SetFiltered(m_filtered && !m_narrowed);
}

void DatasetBorrow::useSql(const QString &sql)
{
    m_list.Close();
    m_list.SetSQL(sql);
    m_sqlChanged = true;
    m_list.Open();
}

void DatasetBorrow::narrow(const QString &filter)
{
    m_narrowed = true;
    m_list.SetFilter(filter);
    m_list.SetFiltered(true);
    m_list.Open();
}

} // namespace platform
