// The hand-backs of reference/picker.h on in-memory lists: what each kind
// of caller receives, including the empty list and the refused item.

#include "data/dataset.h"
#include "platform/messages.h"
#include "platform/testing.h"
#include "reference/picker.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using platform::Seams;

namespace {

// Builds a one-page result set with the eight columns the item hand-backs read. With withRow it
// holds one row whose text values carry spaces on both sides, so each test also shows that the
// hand-back trims them. tpCnt fills tp_cnt, which the test rows set to 0 for "no process".
std::shared_ptr<data::ResultSet> items(bool withRow, int tpCnt = 1)
{
    auto rs = std::make_shared<data::ResultSet>();
    for (const char *name : {"id", "marka", "id_msm", "s_identification", "ral", "id_gds", "tp_cnt", "s_caption"}) {
        data::ResultSet::Column c;
        c.name = QString::fromLatin1(name);
        // Names starting with "id", and tp_cnt, become Integer; all others become Text, so
        // "s_identification" stays Text. "ral" is then made Boolean, which makes the string "1" in
        // the row a paint flag.
        c.type = QByteArray(name).startsWith("id") || QByteArray(name) == "tp_cnt" ? data::FieldType::Integer
                                                                                 : data::FieldType::Text;
        if (QByteArray(name) == "ral")
            c.type = data::FieldType::Boolean;
        rs->columns.push_back(c);
    }
    rs->offsets.push_back(0);
    if (withRow)
        rs->appendRow({205, QStringLiteral("  Кронштейн К-1  "), 4, QStringLiteral(" шт "), QStringLiteral("1"), 103,
                       tpCnt, QStringLiteral(" Гибка ")});
    return rs;
}

} // namespace

class TestDirectoryPickers : public QObject {
    Q_OBJECT
private slots:
    // Each slot starts with Seams enabled and empty, so the message checks below see only what
    // that slot produced.
    void init() { Seams::enable(); Seams::reset(); }
    void cleanup() { Seams::reset(); Seams::disable(); }

    // Item callers: the process screen (name into two boxes), the receipt
    // line (unit id and label), request and purchase lines (paint flag and
    // material, the request line requiring a process).
    void item_data()
    {
        // The four ints compared as "ids" are item id, unit id, paint flag and material id, in
        // that order. Every output starts at -5, so a slot the hand-back did not write still reads
        // -5 in the expected list.
        QTest::addColumn<bool>("withRow");
        QTest::addColumn<int>("tpCnt");
        QTest::addColumn<bool>("requireProcess");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<int>>("ids");      // item, unit, paint, material
        QTest::addColumn<QString>("unitLabel");
        QTest::newRow("item with process") << true << 1 << true << true << "Кронштейн К-1"
                                           << QList<int>{205, 4, 1, 103} << "шт";
        QTest::newRow("no process, not required") << true << 0 << false << true << "Кронштейн К-1"
                                                  << QList<int>{205, 4, 1, 103} << "шт";
        // With tp_cnt 0 and a process required, the pick is refused. handBackItem returns false,
        // both boxes and the label keep "было", every id stays -5, and an error is shown.
        QTest::newRow("no process, required") << true << 0 << true << false << "было"
                                              << QList<int>{-5, -5, -5, -5} << "было";
        // On an empty list the pick still closes. The name boxes are cleared and the item id
        // becomes 0; unit, paint, material and the label are left alone.
        QTest::newRow("empty list") << false << 0 << false << true << ""
                                    << QList<int>{0, -5, -5, -5} << "было";
    }
    void item()
    {
        QFETCH(bool, withRow);
        QFETCH(int, tpCnt);
        QFETCH(bool, requireProcess);
        QFETCH(bool, closes);
        QFETCH(QString, name);
        QFETCH(QList<int>, ids);
        QFETCH(QString, unitLabel);
        data::Dataset list(nullptr);
        list.OpenWith(items(withRow, tpCnt));
        QLineEdit edit2("было"), edit3("было");
        QLabel label("было");
        int itemId = -5, unitId = -5, paint = -5, material = -5;
        // The fields are positional: name boxes, item id, unit id, unit label, paint, material,
        // then the process requirement.
        reference::ItemTarget t{{&edit2, &edit3}, &itemId, &unitId, &label, &paint, &material, requireProcess};
        // For the row from items(), the trimmed name "Кронштейн К-1" goes into both boxes and " шт
        // " becomes "шт". The ids become 205, 4, 1 (from ral "1") and 103 (from id_gds).
        QCOMPARE(reference::handBackItem(list, t), closes);
        QCOMPARE(edit2.text(), name);
        QCOMPARE(edit3.text(), name);
        QCOMPARE((QList<int>{itemId, unitId, paint, material}), ids);
        QCOMPARE(label.text(), unitLabel);
        if (closes) {
            QVERIFY(Seams::messages().isEmpty());
        } else {
            QCOMPARE(Seams::lastMessage().text, QString("Техпроцесс не найден!"));
            QCOMPARE(Seams::lastMessage().title, QString("Ошибка"));
        }
    }

    // "id, then name" and the plain hand-back on an empty list.
    void emptyLists()
    {
        data::Dataset list(nullptr);
        list.OpenWith(items(false));
        QLineEdit box("было");
        int id = 7;
        // On an empty list the id-then-name hand-back closes but writes nothing. The plain one
        // below clears the box and sets the id to 0, and the worker one refuses and keeps worker
        // at 3.
        QVERIFY(reference::handBackIdName(list, "s_caption", {&box, &id}));
        QCOMPARE(box.text(), QString("было"));
        QCOMPARE(id, 7);
        QVERIFY(reference::handBackPlain(list, "s_caption", {&box, &id}));
        QCOMPARE(box.text(), QString());
        QCOMPARE(id, 0);
        int saved = 0, worker = 3, crew = 3;
        QVERIFY(!reference::handBackWorker(list, {&box, &saved, &worker, &crew}));
        QCOMPARE(worker, 3);

        // The same Dataset is reopened on the one-row set. The plain hand-back then gives the
        // trimmed s_caption "Гибка" and the row id 205.
        list.OpenWith(items(true));
        QVERIFY(reference::handBackPlain(list, "s_caption", {&box, &id}));
        QCOMPARE(box.text(), QString("Гибка"));
        QCOMPARE(id, 205);
    }

    void registry()
    {
        int id = 0;
        // Targets are keyed by both list kind and tag. Tag 999 under Contractors is found only
        // while registered, and the same tag under Personnel stays unknown.
        QVERIFY(!reference::pickTarget(reference::PickList::Contractors, 999));
        reference::registerPickTarget(reference::PickList::Contractors, 999, reference::IdNameTarget{nullptr, &id});
        QVERIFY(reference::pickTarget(reference::PickList::Contractors, 999));
        QVERIFY(!reference::pickTarget(reference::PickList::Personnel, 999));
        reference::unregisterPickTarget(reference::PickList::Contractors, 999);
        QVERIFY(!reference::pickTarget(reference::PickList::Contractors, 999));
    }
};

QTEST_MAIN(TestDirectoryPickers)
#include "tst_directory_pickers.moc"
