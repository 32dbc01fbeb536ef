#pragma once
// Datasets: whole result sets fetched in blocks and held in memory, with a
// cursor, client-side sort and filter, and fields read by name.
//
// The API keeps the names the screens are written against (Open, Close,
// FieldByName(..).AsString(), RecNo, Locate, Sort, Filter, Filtered ...).

#include "data/connection.h"
#include "data/resultset.h"
#include "data/sqltext.h"

#include <QObject>
#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QVariant>
#include <vector>
#include <memory>

namespace data {

class Dataset;

// A field of the current record (or of a given row). Cheap to copy.
class Field {
public:
    Field() = default;
    Field(const Dataset *ds, int column, int row = -1) : m_ds(ds), m_col(column), m_row(row) {}

    QString FieldName() const;
    FieldType DataType() const;
    bool IsNull() const;
    QString AsString() const;       // raw text, with a numeric's trailing zeros dropped ("12.5")
    int AsInteger() const;          // booleans give 1/0; decimals are truncated; empty gives 0
    qint64 AsLargeInt() const;
    double AsFloat() const;
    QDate AsDate() const;
    QDateTime AsDateTime() const;
    bool AsBoolean() const;
    QVariant Value() const;         // typed value, invalid QVariant for NULL
    QString DisplayText() const;    // Russian conventions: decimal comma, DD.MM.YYYY

    // Table datasets in edit or insert state only.
    void SetValue(const QVariant &v) const;

private:
    const Dataset *m_ds = nullptr;
    int m_col = -1;
    int m_row = -1;                  // -1: the current record
};

class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit Dataset(Connection *connection, QObject *parent = nullptr);
    ~Dataset() override;

    Connection *connection() const;
    void setConnection(Connection *c);

    // --- definition -------------------------------------------------------
    // Query text with named parameters (":name"; "::type" casts and quoted
    // text are left alone). Setting the text clears parameters that vanish.
    void SetSQL(const QString &sql);
    QString SQL() const;
    // A table dataset reads "select * from <table>" and writes back with
    // Edit/Append/Post (ver, msm).
    void SetTableName(const QString &table);
    QString TableName() const;

    QStringList ParamNames() const;
    // Value of a named parameter. Values keep across Close/Open. Strings are
    // written as quoted literals with quotes doubled, numbers as they are,
    // QDate/QDateTime as quoted ISO literals; an invalid QVariant is NULL.
    void SetParam(const QString &name, const QVariant &value);
    QVariant Param(const QString &name) const;
    // The statement text with parameters substituted, as sent.
    QString expandedSQL() const;

    // --- opening ----------------------------------------------------------
    void Open();                    // throws DbError; no-op when already open
    // Opens with the rows locked for the current action (select ... for
    // update inside its transaction): for a check that decides a write,
    // such as free stock or the next number. Needs an action.
    void OpenLocked();
    void Close();
    bool Active() const;
    // Close and open again, keeping sort and (if it still exists) record number.
    void Refresh();
    // Fills the dataset from rows already fetched (tests, in-memory lists).
    void OpenWith(std::shared_ptr<ResultSet> rows);

    // --- records (visible = after filter and sort) -----------------------
    int RecordCount() const;
    bool IsEmpty() const;
    int RecNo() const;              // 1-based; 0 when empty or closed
    void SetRecNo(int recNo);       // clamps into range
    void First();
    void Last();
    void Next();                    // sets Eof when moving past the last
    void Prior();                   // sets Bof when moving before the first
    bool Eof() const;
    bool Bof() const;

    int FieldCount() const;
    QString FieldNameAt(int column) const;
    int FieldIndex(const QString &name) const;           // -1 when absent
    Field FieldByName(const QString &name) const;         // throws DbError when absent
    Field FieldAt(int column) const;
    // Cell of a visible row (0-based), for grids.
    Field FieldAt(int visibleRow, int column) const;

    // Moves to the first visible row whose field equals value; on failure
    // the cursor stays. caseInsensitive / partialKey as in ADO's Locate.
    bool Locate(const QString &field, const QVariant &value,
                bool caseInsensitive = false, bool partialKey = false);

    // --- client-side order and filter ------------------------------------
    // "a DESC, b ASC"; empty = the statement's own order. Unknown names throw.
    void SetSort(const QString &sort);
    QString Sort() const;
    // The order the statement's ORDER BY gives, written as a sort ("marka,
    // s_nom ASC"); set after SetSQL, it holds for that statement text only.
    // While the sort asked for is this one, the rows as sent are taken as
    // sorted and the client sorts nothing. The ORDER BY must
    // order as the client does: text by lower(...) collate "ru-RU-x-icu",
    // NULLs first when ascending and last when descending.
    void SetServerOrder(const QString &sort);
    QString ServerOrder() const;
    // Filter text: comparisons field op value (=, <>, <, >, <=, >=, like),
    // and / or, parentheses; values quoted '...' (a quote inside doubled) or
    // numbers; like with %. Text comparison ignores letter case. Filter text
    // and switch survive Close/Open.
    void SetFilter(const QString &filter);
    QString Filter() const;
    void SetFiltered(bool on);
    bool Filtered() const;

    // --- table datasets ---------------------------------------------------
    State state() const;
    void Edit();
    void Append();
    void Post();                    // writes through the connection
    void Cancel();

    // Row index in the fetched set of a visible row (for grids).
    int sourceRow(int visibleRow) const;
    const ResultSet *rows() const;

    // The typed text made safe for use inside a like pattern of a filter:
    // quotes doubled, and %, _ and \ escaped with a backslash so they match
    // themselves. The result goes between the quotes, wildcards around it:
    //   ds.SetFilter("marka like '" + Dataset::likeLiteral(t) + "%'");
    static QString likeLiteral(const QString &typed);
    // The whole condition: "field like 'typed%'" (contains: "'%typed%'").
    static QString likeCondition(const QString &field, const QString &typed, bool contains = false);

signals:
    void opened();
    void closed();
    void rowsChanged();             // open, close, filter, sort, post
    void cursorMoved(int recNo);

private:
    friend class Field;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A command: statement text (with optional named parameters), run for effect.
class Command {
public:
    explicit Command(Connection *connection = nullptr) : m_conn(connection) {}
    void setConnection(Connection *c) { m_conn = c; }
    void SetCommandText(const QString &sql) { m_sql = sql; }
    QString CommandText() const { return m_sql; }
    void SetParam(const QString &name, const QVariant &value) { m_params[name.toLower()] = value; }
    void Execute();                 // throws DbError
    // Runs the command and returns how many rows its last statement changed:
    // the way to check a conditional update ("... where free >= :n").
    qint64 ExecuteCounted();
private:
    Connection *m_conn;
    QString m_sql;
    QMap<QString, QVariant> m_params;
};

} // namespace data
