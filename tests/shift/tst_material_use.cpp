// Material use of a saved shift record ("Материал"): what is offered against
// the norm, what the norm and the batches allow, and what is written.

#include "shift_fixture.h"
#include "shift/material_use.h"

using namespace shifttest;

// Each data row runs against a record made fresh in init(); the form is opened directly and driven
// by the queued modal handler.
class TestMaterialUse : public QObject {
    Q_OBJECT
private:
    Program p;
    // The id of the record from init(), replaced for every data row.
    int record = 0;

    QString q(const QString &sql) { return p.q(sql); }
    // Material already written against the record; coalesce gives "0" when there is no row.
    QString used(int item)
    {
        return q(QStringLiteral("select coalesce(sum(f_qty_use), 0) from accounts_dep.smena_gds_use where id_smena = "
                                "%1 and id_gds_use = %2").arg(record).arg(item));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(p.start("melvix-shift-material-test", true) || !p.db->available());
        MELVIX_REQUIRE_DB(*p.db);
    }
    void cleanupTestCase() { p.stop(); }
    void init()
    {
        MELVIX_REQUIRE_DB(*p.db);
        Seams::reset();
        p.resetFixture();
        // A saved record of 5 pieces: the norm is 10 of material, 0,5 of paint.
        record = q(QStringLiteral("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, "
                                  "time, ok, id_doc, id_doc_item, id_gds_use) values (%1, %2, 9001, 3.5, 5, 0, "
                                  "current_date, 1, 8, 'no', 9001, %3, 9101) returning id")
                       .arg(kWorker).arg(kProduct).arg(p.lineId()))
                     .section('\n', 0, 0).toInt();
        // A failed insert would leave 0 here and every row would test nothing.
        QVERIFY(record > 0);
    }

    void use_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("material");
        // A null string leaves the offered quantity as it is; an empty string would still be
        // typed.
        QTest::addColumn<QString>("typed");      // null: what is offered
        QTest::addColumn<int>("answer");         // to the question, 0 for none
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("used");       // of the material afterwards
        QTest::addColumn<QString>("message");
        // With no earlier use, the offer is the full norm of 10.
        QTest::newRow("first use: the whole norm") << "" << "Лист тест" << QString() << 0 << "10" << "10" << "";
        // 4 already used, so 6 is offered and the total becomes 10.
        QTest::newRow("second use: the rest of the norm")
            << "insert into accounts_dep.smena_gds_use (id_smena, id_gds_use, f_qty_use) values (:r, 9101, 4)"
            << "Лист тест" << QString() << 0 << "6" << "10" << "";
        // The screen shows the decimal with a comma, while the database returns 0.5.
        QTest::newRow("paint: its norm") << "" << "RAL тест" << QString() << 0 << "0,5" << "0.5" << "";
        // 3 already used; 15 is refused and "yes" writes the remaining 7, for a total of 10.
        QTest::newRow("more than the norm, yes: the rest")
            << "insert into accounts_dep.smena_gds_use (id_smena, id_gds_use, f_qty_use) values (:r, 9101, 3)"
            << "Лист тест" << "15" << 6 << "7" << "10"
            << "Расход ТМЦ не может быть больше остатка по партии! Расходовать весь остаток по партии?";
        // 7 is "no", so nothing is written.
        QTest::newRow("more than the norm, no: nothing")
            << "" << "Лист тест" << "15" << 7 << "10" << "0"
            << "Расход ТМЦ не может быть больше остатка по партии! Расходовать весь остаток по партии?";
        // free 50,12345 + 20 issued for the line = 70,12345 → 70,123
        QTest::newRow("more than the batches, yes: what they hold")
            << "update mnf_operation.operation set f_qty_from = 100 where id_proc_tech = 9001; "
               "update stk_stocks.stock set count = 100.12345 where id_ii = 9101"
            << "Лист тест" << "100" << 6 << "500" << "70.123"
            << "Расход ТМЦ не может быть больше партии! Расходовать весь остаток по партии?";
        // Zero is refused outright and nothing is written.
        QTest::newRow("zero") << "" << "Лист тест" << "0" << 0 << "10" << "0" << "Расход ТМЦ не может быть 0!";
    }
    void use()
    {
        QFETCH(QString, setup);
        QFETCH(QString, material);
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(QString, offered);
        QFETCH(QString, message);
        if (!setup.isEmpty())
            q(QString(setup).replace(QStringLiteral(":r"), QString::number(record)));
        // Paint is checked by its own item id; every other row checks the sheet material.
        const int item = material == "RAL тест" ? kPaint : kMaterial;
        Seams::onNextModal([&](QDialog *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Материал"));
            auto *list = platform::findByLabelAs<QComboBox>(d, QStringLiteral("ТМЦ"));
            QVERIFY(list);
            QVERIFY(chooseEntry(list, material));
            QLineEdit *qty = box(d, QStringLiteral("Расход"));
            QCOMPARE(qty->text(), offered);
            // The free quantity of the chosen material is shown next to the list.
            QVERIFY(Form24->ui.DBText1->text().startsWith(QStringLiteral("Свободно")));
            if (!typed.isNull())
                platform::typeInto(qty, typed);
            // The answer is queued before the press so that the question it raises takes it.
            if (answer)
                Seams::answerNext(answer);
            press(d, QStringLiteral("Запись"));
            // A refused write keeps the form open; cancelling closes it so openForRecord can
            // return.
            if (d->isVisible())
                press(d, QStringLiteral("Отмена"));
        });
        // The handler above runs inside this modal call; 5 is the record's quantity.
        Form24->openForRecord(record, kProduct, 5);
        QTEST(used(item), "used");
        QCOMPARE(Seams::lastMessage().text, message);
        noSeamFailures();
    }
};

QTEST_MAIN(TestMaterialUse)
#include "tst_material_use.moc"
