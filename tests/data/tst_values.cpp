// Statement text: decimals, literals, named parameters, connection strings,
// which statements write.

#include "data/connection.h"
#include "data/data_module.h"
#include "data/dataset.h"

#include <QtTest>

using namespace data;

// The tests check pure statement-text helpers, plus TDataModule6 built without opening a
// connection. None of them needs the database.
class TestValues : public QObject {
    Q_OBJECT
private slots:
    void normalizeDecimal_data()
    {
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The refused column says whether the data module's NormalizeDecimal throws DbError for
        // this text. The free function never throws in these rows.
        QTest::addColumn<bool>("refused");   // by the data module
        // Empty text becomes "0" for the free function and for the module alike.
        QTest::newRow("empty") << "," << "" << "0" << false;
        // The server reads "12,5" as two values: ver.delim "," changes nothing.
        QTest::newRow("comma, delim comma") << "," << "12,5" << "12.5" << false;
        QTest::newRow("point, delim comma") << "," << "12.5" << "12.5" << false;
        QTest::newRow("comma to point") << "." << "12,5" << "12.5" << false;
        QTest::newRow("point to point") << "." << "12.5" << "12.5" << false;
        // The free function turns only the first comma into a point: "1,2,3" becomes "1.2,3". That
        // is no number, so the module refuses it.
        QTest::newRow("two commas: first only") << "." << "1,2,3" << "1.2,3" << true;
        // "1.2,3" becomes "1.2.3" with two points, which the module refuses.
        QTest::newRow("comma before point") << "." << "1.2,3" << "1.2.3" << true;
        QTest::newRow("no separator") << "." << "125" << "125" << false;
        QTest::newRow("negative") << "." << "-0,25" << "-0.25" << false;
        // An empty separator must not glue the digits together (12,5 -> 125).
        QTest::newRow("empty separator keeps value") << "" << "12,5" << "12.5" << false;
        QTest::newRow("empty separator, empty text") << "" << "" << "0" << false;
        // A lone comma becomes "." and is refused.
        QTest::newRow("separator only") << "." << "," << "." << true;
        QTest::newRow("23 digits") << "." << "12345678901234567890123" << "12345678901234567890123" << true;
        // The 25 leading characters hold three zeros and 22 significant digits. This row is
        // accepted while the 23-digit row is refused, so leading zeros do not count toward the
        // limit.
        QTest::newRow("22 digits and leading zeros") << "." << "0001234567890123456789012,5"
                                                   << "0001234567890123456789012.5" << false;
    }
    void normalizeDecimal()
    {
        QFETCH(QString, sep);
        QFETCH(QString, in);
        QFETCH(QString, out);
        QFETCH(bool, refused);
        // The free function ignores the separator setting. Its result depends on in alone.
        QCOMPARE(data::normalizeDecimal(in), out);
        TDataModule6 dm;
        // Every row with the same in expects the same out, whatever sep holds. The separator
        // therefore never changes what the module returns.
        dm.SqlDecimalSeparator = sep;
        // What reaches a statement through the data module is a number or
        // nothing: a text that is none is refused before the statement.
        if (refused) {
            QVERIFY_THROWS_EXCEPTION(data::DbError, dm.NormalizeDecimal(in));
            return;
        }
        QCOMPARE(dm.NormalizeDecimal(in), out);
    }

    // The separator comes from the database; whatever it holds, statement
    // text gets a point.
    void normalizeDecimalWritesOnlyPointOrComma_data()
    {
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QString>("out");
        QTest::newRow("statement in the separator")
            << ".5 WHERE false; UPDATE stk_stocks.stock SET count=count-1 WHERE id=1; --" << "12.5";
        QTest::newRow("quote") << "'" << "12.5";
        QTest::newRow("semicolon") << ";" << "12.5";
        QTest::newRow("two commas") << ",," << "12.5";
        QTest::newRow("comma and blank") << ", " << "12.5";
        QTest::newRow("comma") << "," << "12.5";
    }
    void normalizeDecimalWritesOnlyPointOrComma()
    {
        QFETCH(QString, sep);
        QFETCH(QString, out);
        TDataModule6 dm;
        dm.SqlDecimalSeparator = sep;
        QCOMPARE(dm.NormalizeDecimal(QStringLiteral("12,5")), out);
        QCOMPARE(dm.NormalizeDecimal(QStringLiteral("12.5")), out);
    }

    void connectionStrings()
    {
        // The provider form lists its fields in a fixed order, with the data source name last.
        QCOMPARE(dataSourceConnectionString("melvix_erp_dev", "sys", "wadrelu"),
                 QString("Provider=MSDASQL.1;Password=wadrelu;Persist Security Info=True;User ID=sys;Data Source=melvix_erp_dev"));
        // The design-time string equals the built-in data source form built just above.
        QCOMPARE(TDataModule6::designConnectionString(),
                 QString("Provider=MSDASQL.1;Password=wadrelu;Persist Security Info=True;User ID=sys;Data Source=melvix_erp_dev"));
        const QString server = serverConnectionString("db.local", "erp", "ivanov", "pw");
        // The server form fixes the driver, port 5432 and a long fixed tail of driver options
        // around the four given values.
        QCOMPARE(server,
                 QString("DRIVER={PostgreSQL UNICODE};DATABASE=erp;SERVER=db.local;PORT=5432;UID=ivanov;PWD=pw;SSLmode=allow;"
                         "ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;RowVersioning=0;ShowSystemTables=0;Fetch=100;UnknownSizes=0;MaxVarcharSize=255;MaxLongVarcharSize=8190;"
                         "Debug=0;CommLog=0;UseDeclareFetch=0;TextAsLongVarchar=1;UnknownsAsLongVarchar=0;BoolsAsChar=1;Parse=0;ExtraSysTablePrefixes=;LFConversion=1;UpdatableCursors=1;"
                         "TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary=1;UseServerSidePrepare=1;LowerCaseIdentifier=0;D6=-101;OptionalErrors=0;XaOpt=1"));
        QVERIFY(server.contains("PORT=5432"));
        // A string that is already in driver form passes through toOdbcConnectionString unchanged.
        QCOMPARE(toOdbcConnectionString(server), server);
    }

    void odbcForm_data()
    {
        QTest::addColumn<QString>("ado");
        QTest::addColumn<QString>("odbc");
        // The provider form maps to DSN, UID and PWD, keeping only the data source, login and
        // password.
        QTest::newRow("built-in") << dataSourceConnectionString("melvix_erp_dev", "sys", "wadrelu")
                                  << "DSN=melvix_erp_dev;UID=sys;PWD=wadrelu";
        // An empty password stays as a bare "PWD=" without braces.
        QTest::newRow("empty password") << dataSourceConnectionString("x", "u", "") << "DSN=x;UID=u;PWD=";
        // The value goes inside braces and each closing brace is doubled: "a}b{" becomes
        // "{a}}b{}". The opening brace stays single.
        QTest::newRow("braces in password") << dataSourceConnectionString("x", "u", "a}b{") << "DSN=x;UID=u;PWD={a}}b{}";
        QTest::newRow("cyrillic login") << dataSourceConnectionString("x", "иванов", "п") << "DSN=x;UID=иванов;PWD=п";
    }
    void odbcForm()
    {
        QFETCH(QString, ado);
        QFETCH(QString, odbc);
        QCOMPARE(toOdbcConnectionString(ado), odbc);
    }

    void literals_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("literal");
        QTest::newRow("null") << QVariant() << "NULL";
        QTest::newRow("text") << QVariant("abc") << "'abc'";
        // Each quote in the text is doubled, so the whole value, semicolon and comment marks
        // included, stays inside one literal.
        QTest::newRow("quote") << QVariant("O'Brien'; drop table ver; --") << "'O''Brien''; drop table ver; --'";
        QTest::newRow("int") << QVariant(42) << "42";
        // Negative numbers come wrapped in parentheses: -5 becomes (-5), and -0.25 becomes
        // (-0.25).
        QTest::newRow("negative int") << QVariant(-5) << "(-5)";
        // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. The exact literal
        // shows the value never passes through a double.
        QTest::newRow("int64") << QVariant(qint64(9007199254740993LL)) << "9007199254740993";
        QTest::newRow("double") << QVariant(12.5) << "12.5";
        QTest::newRow("negative double") << QVariant(-0.25) << "(-0.25)";
        QTest::newRow("bool") << QVariant(true) << "true";
        QTest::newRow("date") << QVariant(QDate(2026, 12, 12)) << "'2026-12-12'";
        QTest::newRow("datetime") << QVariant(QDateTime(QDate(2026, 12, 12), QTime(10, 11, 12))) << "'2026-12-12 10:11:12'";
        // A number held as text stays quoted text, so its comma is not converted.
        QTest::newRow("number as text stays text") << QVariant("12,5") << "'12,5'";
    }
    void literals()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, literal);
        QCOMPARE(sqlLiteral(value), literal);
    }

    void substitute_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("plain") << "select * from t where a = :a and b=:B"
                               << "select * from t where a = 'x''y' and b=(-3)" << QStringList{"a", "B"};
        QTest::newRow("casts untouched") << "select :a::t_id, x::text from t"
                                         << "select 'x''y'::t_id, x::text from t" << QStringList{"a"};
        QTest::newRow("quoted text untouched") << "select ':a', \"col:b\", ':b''s' from t where c = :a"
                                               << "select ':a', \"col:b\", ':b''s' from t where c = 'x''y'" << QStringList{"a"};
        // Names inside line and block comments are neither substituted nor listed. Only the :b
        // after the block comment counts.
        QTest::newRow("comments untouched") << "select 1 -- :a\n, /* :b */ :b"
                                            << "select 1 -- :a\n, /* :b */ (-3)" << QStringList{"b"};
        // The dollar-quoted body is left as written. Only the :a after it is replaced.
        QTest::newRow("dollar body untouched") << "do $$ begin perform :a; end $$; select :a"
                                               << "do $$ begin perform :a; end $$; select 'x''y'" << QStringList{"a"};
        // A name with no value becomes NULL but still appears in parameterNames.
        QTest::newRow("unset is null") << "select :zz" << "select NULL" << QStringList{"zz"};
        QTest::newRow("repeated") << "select :a, :A" << "select 'x''y', 'x''y'" << QStringList{"a"};
        // The colons inside a quoted time and in a :: cast produce no parameters at all.
        QTest::newRow("time of day") << "select '10:11:12'::time, now()::t_date" << "select '10:11:12'::time, now()::t_date" << QStringList{};
    }
    void substitute()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QFETCH(QStringList, names);
        QMap<QString, QVariant> params{{"a", "x'y"}, {"b", -3}};
        QCOMPARE(substituteParams(sql, params), expected);
        QCOMPARE(parameterNames(sql), names);
    }

    void writing_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("writes");
        QTest::newRow("select") << "select * from ver" << false;
        // updated_at contains "update" as part of a longer word. It does not make the select count
        // as writing.
        QTest::newRow("select join") << "SELECT a.id FROM x a, y b where a.updated_at = b.d" << false;
        QTest::newRow("insert") << "insert into t values (1)" << true;
        QTest::newRow("update upper") << "UPDATE t set a=1" << true;
        QTest::newRow("delete") << "delete from t" << true;
        QTest::newRow("truncate") << "truncate t" << true;
        QTest::newRow("returning") << "insert into t default values returning id" << true;
        // A select that calls nextval or another function counts as writing. The aggregates and
        // the pg_sequence_last_value read in the last rows do not.
        QTest::newRow("nextval") << "select nextval('s')" << true;
        QTest::newRow("function") << "select stk_purchase.ins_purch_doc(1, now())" << true;
        QTest::newRow("function spaced") << "  select  truncate_tables ('mnf_app')" << true;
        // A batch counts as writing when any of its statements writes.
        QTest::newRow("batch") << "select 1; update t set a=2" << true;
        QTest::newRow("aggregate count") << "select count(id) as id_cnt from accounts_dep.smena_gds_use" << false;
        QTest::newRow("aggregate sum") << "select sum(o.price) as full_price from mnf_operation.operation o" << false;
        QTest::newRow("sequence value") << "SELECT pg_sequence_last_value('mnf_proc_tech.proc_tech_id_seq') as max_id;" << false;
    }
    void writing()
    {
        QFETCH(QString, sql);
        QFETCH(bool, writes);
        QCOMPARE(isWritingStatement(sql), writes);
    }

    void displayHelpers()
    {
        // sqlDate wraps the date in to_date with a DD.MM.YYYY pattern.
        QCOMPARE(sqlDate(QDate(2026, 3, 7)), QString("to_date('07.03.2026', 'DD.MM.YYYY')"));
        QCOMPARE(formatNumber(12.5), QString("12,5"));
        // formatNumber uses a comma and drops a zero fraction when no decimals are asked for. With
        // a decimals count it pads: 2.5 becomes "2,50". A tiny negative that rounds to zero loses
        // its minus sign.
        QCOMPARE(formatNumber(3.0), QString("3"));
        QCOMPARE(formatNumber(2.5, 2), QString("2,50"));
        QCOMPARE(formatNumber(-0.0001, 2), QString("0,00"));
        QCOMPARE(formatDate(QDate(2026, 12, 1)), QString("01.12.2026"));
        // quoted doubles each quote and wraps the text in single quotes.
        QCOMPARE(quoted("it's"), QString("'it''s'"));
    }
};

QTEST_MAIN(TestValues)
#include "tst_values.moc"
