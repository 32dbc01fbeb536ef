// Contractors: "Контрагенты (34)" and "Ведение контрагентов", and the
// contractor list as the picker of the receipt, request, purchase and
// shipment screens.

#include "tst_directory_fixture.h"

#include "reference/contractor_edit.h"
#include "reference/contractor_list.h"

#include <QCheckBox>
#include <QLineEdit>

using namespace reftest;
using reference::PickList;

// Qt Test case for the contractor list (Form34) and its edit screen (Form14), run against a live
// database copy; each slot drives the screens through modal callbacks, then checks both the
// dataset behind the grid and the rows actually written.
class TestContractors : public QObject {
    Q_OBJECT
private:
    // Started in initTestCase and stopped in cleanupTestCase; its q and count run SQL so each test
    // checks what the screens stored, not only what they show.
    Database db;
    // A stand-in for the screens that pick a contractor.
    QLineEdit nameBox;
    // Filled by the target shared by tags 39, 43, 61 and 68, together with nameBox; pickContractor
    // zeroes it first so only a real pick can set it.
    int ContractorId = 0;
    std::unique_ptr<data::Dataset> purchase_doc;   // a purchase request list under its cursor
    int purchaseDocId = 0;                         // the request a supplier is picked for

    // The dataset behind the contractor grid, read directly to see which rows the search or the
    // checkbox leaves in place.
    data::Dataset &list() { return DataModule6->jur_person; }
    void withList(std::function<void(QDialog *)> body)
    {
        // The body is queued before the screen opens, so it runs once the modal list is showing.
        inNextModal(std::move(body));
        Form34->openFromMenu();
    }
    // Picker mode: the caller opens jur_person itself and closes it after the modal ends, so each
    // pick starts from a fresh query.
    void pick(int tag, std::function<void(QDialog *)> body)
    {
        Form34->preparePicker(tag);
        DataModule6->jur_person.Open();
        inNextModal(std::move(body));
        Form34->ShowModal();
        DataModule6->jur_person.Close();
    }
    // Full names of every row the dataset now holds, in grid order; empty when the search matches
    // nothing.
    QStringList shownFull()
    {
        QStringList out;
        for (int r = 0; r < list().RecordCount(); ++r)
            out << list().FieldAt(r, list().FieldIndex("s_full_caption")).AsString();
        return out;
    }

private slots:
    void initTestCase()
    {
        // Without a database the whole case is skipped with the reason the fixture reports.
        if (!db.start())
            MELVIX_NO_DB(db.skipReason());
        Form34 = new TForm34;
        Form14 = new TForm14;
        // The four picker tags share one target: the id goes to ContractorId and the full name to
        // nameBox.
        for (int tag : {39, 43, 61, 68})
            reference::registerPickTarget(PickList::Contractors, tag, reference::IdNameTarget{&nameBox, &ContractorId});
        // Same connection as the data module, ordered by id so that record number 3 is the request
        // with id 3.
        purchase_doc = std::make_unique<data::Dataset>(&DataModule6->ADO_DB);
        purchase_doc->SetSQL("select * from stk_purchase.purchase_doc order by id");
        // Tag 60 gets a different target, one that writes the supplier into the purchase request
        // under the cursor.
        reference::registerPickTarget(PickList::Contractors, 60, reference::PurchaseDocTarget{purchase_doc.get(), &purchaseDocId});
    }
    void cleanupTestCase()
    {
        // All five tags are unregistered, tag 60 included, before the dataset its target points at
        // is destroyed.
        for (int tag : {39, 43, 60, 61, 68})
            reference::unregisterPickTarget(PickList::Contractors, tag);
        purchase_doc.reset();
        delete Form34; delete Form14;
        Form34 = nullptr; Form14 = nullptr;
        db.stop();
    }
    // Messages and queued answers are reset around each test so none leak into the next.
    void init() { Seams::enable(); Seams::reset(); }
    void cleanup() { Seams::reset(); Seams::disable(); }

    // The short name is searched anywhere in it; the grid shows full names.
    void search_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("inside the short name") << "пром" << QStringList{"АО «ТехноПром»"};
        QTest::newRow("at its start") << "ип " << QStringList{"ИП Смирнова Ольга Викторовна"};
        // "ООО" occurs only in full names, so a search on the short name finds nothing.
        QTest::newRow("full name only") << "ООО" << QStringList{};
        // Percent and underscore match only themselves, and no short name holds them.
        QTest::newRow("percent") << "%" << QStringList{};
        QTest::newRow("underscore") << "_" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        QStringList shown;
        withList([&](QDialog *d) {
            // Opened from the menu, the list keeps the purchase-requests checkbox out of sight.
            QVERIFY(!Form34->ui.CheckBox1->isVisible());   // hidden for maintenance
            platform::typeInto(searchBox(d), typed);
            shown = shownFull();
            // Clearing the box before the dialog closes leaves the list unfiltered for later
            // tests.
            platform::typeInto(searchBox(d), QString());
        });
        // isHidden, not isVisible, because the closed dialog makes every child invisible anyway.
        QVERIFY(!Form34->ui.CheckBox1->isHidden());         // shown again afterwards
        QCOMPARE(shown, expected);
        REFTEST_NO_FAILURES();
    }

    // A box takes no more characters than its column holds: a name typed too
    // long is cut at the box and saved, never refused by the database.
    void textBoxesHoldTheirColumn()
    {
        // 300 characters against a 254-character column: the box cuts the text to 254, and the row
        // is saved with length 254.
        const QString longName = QString(300, QChar(u'Ж'));
        withList([&](QDialog *d) {
            inNextModal([&](QDialog *e) {
                platform::typeInto(box(e, "Полное ниамен."), longName);
                platform::typeInto(box(e, "ИНН"), "7700000002");
                QCOMPARE(box(e, "Полное ниамен.")->text().size(), 254);
                QVERIFY(clickButton(e, "Записать"));
                QVERIFY(!e->isVisible());
            });
            QVERIFY(clickButton(d, "Добавить"));
        });
        QCOMPARE(db.q("select length(s_full_caption) from cmn_contractor.jur_person where s_inn = '7700000002'"),
                 QString("254"));
        REFTEST_NO_FAILURES();
    }

    // Only the full name is required; the values go in as typed. After an
    // add, a change updates the contractor it was opened on.
    void addChangeDelete()
    {
        const int before = db.count("from cmn_contractor.jur_person");
        withList([&](QDialog *d) {
            inNextModal([&](QDialog *e) {
                // Tag 1 marks an add; the change below sees 0.
                QCOMPARE(Form14->Tag(), 1);
                // Blanks alone count as empty: the warning is shown and the edit screen stays
                // open.
                platform::typeInto(box(e, "Полное ниамен."), "  ");
                QVERIFY(clickButton(e, "Записать"));
                QCOMPARE(Seams::lastMessage().text, QString("Все поля должны быть заполнены!"));
                QVERIFY(e->isVisible());
                // The trailing and leading spaces are stored untouched, and the short name stays
                // empty, as the query below shows.
                platform::typeInto(box(e, "Полное ниамен."), "ООО «Рога и копыта» ");
                platform::typeInto(box(e, "ИНН"), " 7700000001");
                platform::typeInto(box(e, "ОГРН"), "1027700000001");
                QVERIFY(clickButton(e, "Записать"));
                QVERIFY(!e->isVisible());
            });
            QVERIFY(clickButton(d, "Добавить"));

            QVERIFY(list().Locate("s_full_caption", "АО «ТехноПром»"));
            const int at = list().RecNo();
            inNextModal([&](QDialog *e) {
                QCOMPARE(Form14->Tag(), 0);
                QCOMPARE(box(e, "Наименование")->text(), QString("ТехноПром"));
                QCOMPARE(box(e, "ИНН")->text(), QString("5009876543"));
                // The apostrophe must reach the database as typed, which the check on id 2
                // confirms.
                platform::typeInto(box(e, "Наименование"), "Техно'Пром");
                QVERIFY(clickButton(e, "Записать"));
            });
            QVERIFY(clickButton(d, "Изменить"));
            // After the change the cursor is back on the row it was opened on.
            QCOMPARE(list().RecNo(), at);
        });
        QCOMPARE(db.count("from cmn_contractor.jur_person"), before + 1);
        QCOMPARE(db.q("select s_caption||'|'||s_inn||'|'||s_ogrn from cmn_contractor.jur_person "
                      "where s_full_caption = 'ООО «Рога и копыта» '"),
                 QString("| 7700000001|1027700000001"));
        QCOMPARE(db.q("select s_caption from cmn_contractor.jur_person where id = 2"), QString("Техно'Пром"));

        withList([&](QDialog *d) {
            QVERIFY(list().Locate("s_full_caption", "ООО «Рога и копыта» "));
            // The Yes answer is queued before the click so the confirmation returns it.
            Seams::answerNext(platform::idYes);
            QVERIFY(clickButton(d, "Удалить"));
            QCOMPARE(Seams::lastMessage().text, QString("Удалить строку?"));
        });
        QCOMPARE(db.count("from cmn_contractor.jur_person"), before);
        REFTEST_NO_FAILURES();
    }

    // Pickers 39, 43, 61, 68: id, then the full name; an empty list passes
    // nothing.
    void pickContractor_data()
    {
        QTest::addColumn<int>("tag");
        QTest::newRow("receipt order") << 39;
        QTest::newRow("production request") << 43;
        QTest::newRow("purchase request") << 61;
        QTest::newRow("shipment request") << 68;
    }
    void pickContractor()
    {
        QFETCH(int, tag);
        // Both are cleared so the first pick must fill them.
        ContractorId = 0;
        nameBox.clear();
        pick(tag, [&](QDialog *d) {
            // In picker mode a contractor can be neither added nor deleted.
            QVERIFY(!button(d, "Добавить")->isVisible());
            QVERIFY(!button(d, "Удалить")->isVisible());
            searchBox(d)->setFocus();
            // "металл" leaves exactly one row, and Return picks it and closes the picker.
            platform::typeInto(searchBox(d), "металл");
            QCOMPARE(list().RecordCount(), 1);
            platform::pressKey(searchBox(d), Qt::Key_Return);
            QVERIFY(!d->isVisible());
        });
        QCOMPARE(ContractorId, 3);
        QCOMPARE(nameBox.text(), QString("ООО «МеталлТорг»"));
        // A search with no match leaves nothing to pick; "Выбрать" closes without passing
        // anything, so the previous id and name remain.
        pick(tag, [&](QDialog *d) {
            platform::typeInto(searchBox(d), "никого");
            QVERIFY(clickButton(d, "Выбрать"));
            QVERIFY(!d->isVisible());
        });
        QCOMPARE(ContractorId, 3);
        QCOMPARE(nameBox.text(), QString("ООО «МеталлТорг»"));
        REFTEST_NO_FAILURES();
    }

    // Tag 60: the supplier goes straight into the purchase request the
    // caller took from under its cursor, whose list keeps its position.
    void pickSupplierForPurchaseRequest()
    {
        purchase_doc->Open();
        purchase_doc->SetRecNo(3);
        // The id of the request under the cursor, 3 here, tells the tag-60 target which row to
        // update.
        purchaseDocId = purchase_doc->FieldByName("id").AsInteger();
        pick(60, [&](QDialog *d) {
            QVERIFY(list().Locate("s_full_caption", "ООО «Лакокраска»"));
            QVERIFY(clickButton(d, "Выбрать"));
            QVERIFY(!d->isVisible());
        });
        // Request 3 now holds supplier 4; "3,4,4" shows the other two requests unchanged.
        QCOMPARE(db.q("select id_jur_person from stk_purchase.purchase_doc where id = 3"), QString("4"));
        // The caller's list keeps its position and already shows the new supplier.
        QCOMPARE(purchase_doc->RecNo(), 3);
        QCOMPARE(purchase_doc->FieldByName("id_jur_person").AsInteger(), 4);
        QCOMPARE(db.q("select string_agg(id_jur_person::text, ',' order by id) from stk_purchase.purchase_doc"),
                 QString("3,4,4"));
        purchase_doc->Close();
        REFTEST_NO_FAILURES();
    }

    // "Заявки": only contractors with purchase requests, by id; unticked all
    // again; closing the list restores the full statement.
    void purchaseRequestsBox()
    {
        QStringList narrowed, all;
        pick(39, [&](QDialog *d) {
            QVERIFY(Form34->ui.CheckBox1->isVisible());
            // Checked, the list shows only contractors with purchase requests, ordered by id: 3
            // and 4, the suppliers in purchase_doc.
            Form34->ui.CheckBox1->setChecked(true);
            narrowed = shownFull();
            Form34->ui.CheckBox1->setChecked(false);
            all = shownFull();
            // It is left checked on exit to show that closing restores the full statement anyway.
            Form34->ui.CheckBox1->setChecked(true);
            QVERIFY(clickButton(d, "Выход"));
        });
        QCOMPARE(narrowed, (QStringList{"ООО «МеталлТорг»", "ООО «Лакокраска»"}));
        QCOMPARE(all.size(), db.count("from cmn_contractor.jur_person"));
        QCOMPARE(DataModule6->jur_person.SQL(), TForm34::allContractorsSql());
        QVERIFY(Form34->ui.CheckBox1->isChecked());
        // The checkbox itself stays ticked after exit, so it is cleared here for later picks.
        Form34->ui.CheckBox1->setChecked(false);
        DataModule6->jur_person.Close();
        REFTEST_NO_FAILURES();
    }
};

QTEST_MAIN(TestContractors)
#include "tst_contractors.moc"
