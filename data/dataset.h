#pragma once
// Datasets: whole result sets fetched in blocks and held in memory, with a
// cursor, client-side sort and filter, and fields read by name.
//
// The API keeps the names the screens are written against (Open, Close,
// FieldByName(..).AsString(), RecNo, Locate, Sort, Filter, Filtered ...).

#include "data/connection.h"

#include <QObject>
#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QVariant>
#include <vector>
#include <memory>

namespace data {

enum class FieldType { Text, Integer, Numeric, Float, Date, DateTime, Time, Boolean, Binary };

// Rows as fetched: column descriptions and every cell as UTF-16 text in one
// pool (plus a null mark). Numbers arrive as the server writes them ("12.5"),
// dates as "YYYY-MM-DD", timestamps as "YYYY-MM-DD HH:MM:SS", booleans "1"/"0".
struct ResultSet {
    struct Column {
        QString name;
        FieldType type = FieldType::Text;
        short sqlType = 0;      // ODBC SQL type from SQLDescribeCol
        qint64 size = 0;        // column size as described
        short scale = 0;
    };
    std::vector<Column> columns;
    std::vector<char16_t> pool;         // text of all cells, back to back
    std::vector<quint32> offsets;       // rowCount*colCount+1 offsets into pool
    std::vector<quint8> nulls;          // rowCount*colCount, 1 = SQL NULL

    int rowCount() const { return (columns.empty() || offsets.size() < 2) ? 0 : int((offsets.size() - 1) / columns.size()); }
    int columnCount() const { return int(columns.size()); }
    int columnIndex(const QString &name) const;     // case-insensitive, -1 when absent
    QStringView text(int row, int col) const;
    bool isNull(int row, int col) const;
    // Appends one row of cells (used by the fetcher and by tests). Values
    // are stored as text: bool as "1"/"0", dates ISO, numbers as written.
    void appendRow(const QList<QVariant> &cells);
    // Replaces the cells of one row (table datasets after Post).
    void replaceRow(int row, const QList<QVariant> &cells);
    // A set with these column names (all text) and no rows.
    static std::shared_ptr<ResultSet> withColumns(const QStringList &names);
};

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

// Text value for a composed statement: 'text' with quotes doubled.
QString quoted(const QString &text);
// The rule for decimals in statement text: empty gives "0"; the first ","
// (else the first ".") becomes the separator; without a separator a point.
QString normalizeDecimal(const QString &number, const QString &separator);
// A date for statement text: to_date('DD.MM.YYYY', 'DD.MM.YYYY').
QString sqlDate(const QDate &date);
// Russian display of numbers and dates.
QString formatNumber(double value, int decimals = -1);
QString formatDate(const QDate &date);

// A command: statement text (with optional named parameters), run for effect.
class Command {
public:
    explicit Command(Connection *connection = nullptr) : m_conn(connection) {}
    void setConnection(Connection *c) { m_conn = c; }
    void SetCommandText(const QString &sql) { m_sql = sql; }
    QString CommandText() const { return m_sql; }
    void SetParam(const QString &name, const QVariant &value) { m_params[name.toLower()] = value; }
    void Execute();                 // throws DbError
private:
    Connection *m_conn;
    QString m_sql;
    QMap<QString, QVariant> m_params;
};

// Replaces :name parameters in sql by literals (shared by Dataset and Command).
QString substituteParams(const QString &sql, const QMap<QString, QVariant> &params);
QString sqlLiteral(const QVariant &v);
// Names of the :name parameters of a statement, in order of first use.
QStringList parameterNames(const QString &sql);

} // namespace data
