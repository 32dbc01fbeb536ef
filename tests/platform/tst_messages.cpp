// Message boxes (flags, buttons, answers), the error display, the message
// seams, application set-up and the style manager.
#include "platform/app.h"
#include "platform/messages.h"
#include "platform/testing.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

using namespace platform;

// Each private slot is a separate Qt Test case, run in declaration order; realBoxes runs once for
// each row that realBoxes_data adds, the others run once.
class TestMessages : public QObject {
    Q_OBJECT
private slots:
    void realBoxes_data()
    {
        // The row names spell out how flags add up: 16 error, 48 warning, 64 information and 36
        // question; 4 adds Yes/No (20 = 16 + 4, 52 = 48 + 4); 1 gives OK/Cancel; 256 makes the
        // second button the default (276 = 20 + 256). The answer column is what MessageBox must
        // return for the chosen button: 1 for OK, 2 for Cancel, 6 for Yes, 7 for No.
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("icon");          // QMessageBox::Icon
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("press");     // caption, "Esc" or "Enter"
        QTest::addColumn<int>("answer");
        const QStringList ok{"OK"};
        const QStringList yesNo{"Да", "Нет"};
        QTest::newRow("16 error, OK") << 16 << int(QMessageBox::Critical) << ok << "OK" << 1;
        QTest::newRow("48 warning, OK") << 48 << int(QMessageBox::Warning) << ok << "OK" << 1;
        QTest::newRow("64 information, OK") << 64 << int(QMessageBox::Information) << ok << "OK" << 1;
        QTest::newRow("36 question, Yes") << 36 << int(QMessageBox::Question) << yesNo << "Да" << 6;
        QTest::newRow("36 question, No") << 36 << int(QMessageBox::Question) << yesNo << "Нет" << 7;
        QTest::newRow("20 error Yes/No, No") << 20 << int(QMessageBox::Critical) << yesNo << "Нет" << 7;
        QTest::newRow("52 warning Yes/No, Yes") << 52 << int(QMessageBox::Warning) << yesNo << "Да" << 6;
        // Esc closes a Yes/No box as No and an OK-only box as OK; when Cancel is offered, as in
        // the next-but-one row, it closes it as Cancel.
        QTest::newRow("52 closed with Esc: No") << 52 << int(QMessageBox::Warning) << yesNo << "Esc" << 7;
        QTest::newRow("16 closed with Esc: OK") << 16 << int(QMessageBox::Critical) << ok << "Esc" << 1;
        QTest::newRow("1 OK/Cancel, Esc: Cancel") << 1 << int(QMessageBox::NoIcon) << QStringList{"OK", "Отмена"} << "Esc" << 2;
        // Enter answers the default button, the first one unless 256 is added, so the same Yes/No
        // box gives 6 here and 7 in the next row.
        QTest::newRow("20 Enter answers the first button: Yes") << 20 << int(QMessageBox::Critical) << yesNo << "Enter" << 6;
        QTest::newRow("20+256 Enter answers the second button: No") << 276 << int(QMessageBox::Critical) << yesNo << "Enter" << 7;
        QTest::newRow("20+256 Yes still answers Yes") << 276 << int(QMessageBox::Critical) << yesNo << "Да" << 6;
    }
    void realBoxes()
    {
        QFETCH(int, flags);
        QFETCH(int, icon);
        QFETCH(QStringList, buttons);
        QFETCH(QString, press);
        QFETCH(int, answer);
        // The seams must be off, because inside a Seams::Scope MessageBox records and answers
        // without showing a dialog, as seamsRecordAndAnswer relies on.
        QVERIFY(!Seams::active());
        // A real box, inspected and answered from inside its own loop.
        bool inspected = false;
        QTimer driver;
        // A zero-interval timer also fires in the nested loop the modal box runs, so the lambda
        // runs while MessageBox is still blocked; until the box is the active modal widget it
        // returns and waits for the next tick.
        driver.setInterval(0);
        connect(&driver, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Stopping first keeps later ticks from acting on another window while the box closes.
            driver.stop();
            inspected = true;
            QCOMPARE(box->windowTitle(), QStringLiteral("Заголовок"));
            QCOMPARE(box->text(), QStringLiteral("Текст сообщения"));
            QCOMPARE(int(box->icon()), icon);
            QStringList captions;
            for (QAbstractButton *b : box->buttons())
                captions << b->text();
            // Both lists are sorted because only which captions the box offers is checked, not the
            // order buttons() returns them in.
            std::sort(captions.begin(), captions.end());
            QStringList want = buttons;
            std::sort(want.begin(), want.end());
            QCOMPARE(captions, want);
            if (press == QLatin1String("Esc")) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            if (press == QLatin1String("Enter")) {
                // where the keyboard focus is, as a user's Enter
                QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
                return;
            }
            for (QAbstractButton *b : box->buttons())
                if (b->text() == press)
                    b->click();
        });
        driver.start();
        // This call blocks in the box's own loop until the timer lambda answers it.
        const int r = MessageBox(QStringLiteral("Текст сообщения"), QStringLiteral("Заголовок"), flags);
        // Without this check the answer comparison could pass on a box the lambda never saw.
        QVERIFY(inspected);
        QCOMPARE(r, answer);
    }

    void seamsRecordAndAnswer()
    {
        Seams::Scope scope;
        // Two answers are queued in order; the information box below takes none, so idYes goes to
        // the first question and idNo to the second.
        Seams::answerNext(idYes);
        Seams::answerNext(idNo);
        // an information box does not take a queued answer
        QCOMPARE(MessageBox(QStringLiteral("Создана заявка на закупку МТР"), QStringLiteral("Сообщение"), 64), idOk);
        QCOMPARE(MessageBox(QStringLiteral("Удалить строку?"), QStringLiteral("Удаление"), 36), idYes);
        QCOMPARE(MessageBox(QStringLiteral("Цена НИЖЕ себестоимости! Принять цену?"), QStringLiteral("Внимание"), 52), idNo);
        // ShowError is recorded like a box, titled "Ошибка" with flags 16, the error box with OK.
        ShowError(QStringLiteral("Все поля должны быть заполнены!"));
        const auto m = Seams::messages();
        QCOMPARE(m.size(), 4);
        QCOMPARE(m[0].title, QStringLiteral("Сообщение"));
        QCOMPARE(m[1].text, QStringLiteral("Удалить строку?"));
        QCOMPARE(m[1].flags, 36);
        QCOMPARE(m[1].answer, idYes);
        QCOMPARE(m[2].answer, idNo);
        QCOMPARE(m[3].text, QStringLiteral("Все поля должны быть заполнены!"));
        QCOMPARE(m[3].title, QStringLiteral("Ошибка"));
        QCOMPARE(m[3].flags, 16);
        QVERIFY(Seams::failures().isEmpty());
        // Both queued answers were used, so none is left to leak into a later box.
        QCOMPARE(Seams::pendingAnswers(), 0);

        // a question nobody answered: a failure, answered No
        QCOMPARE(MessageBox(QStringLiteral("Удалить заявку?"), QStringLiteral("Удаление"), 36), idNo);
        // The failure text quotes the unanswered question, so a test's failure list names the box
        // that nobody expected.
        QCOMPARE(Seams::failures().size(), 1);
        QVERIFY(Seams::failures().first().contains(QStringLiteral("Удалить заявку?")));
        // an answer the box does not offer: a failure, the safe answer
        Seams::answerNext(idOk);
        QCOMPARE(MessageBox(QStringLiteral("Удалить?"), QStringLiteral("Удаление"), 36), idNo);
        QCOMPARE(Seams::failures().size(), 2);
        // reset empties the recorded messages, so the next case starts with none.
        Seams::reset();
        QVERIFY(Seams::messages().isEmpty());
    }

    void applicationSetUp()
    {
        // setupApplication must succeed, and the checks after it show what it sets: the default
        // locale to Russian, a window icon, and Russian captions on standard buttons. The '&' is
        // removed because a caption may carry a mnemonic marker.
        QVERIFY(setupApplication(*qApp));
        QCOMPARE(QLocale().language(), QLocale::Russian);
        QVERIFY(!QApplication::windowIcon().isNull());
        QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Отмена"));
    }

    void styles()
    {
        Seams::Scope scope;
        const QStringList all = availableStyles();
        QVERIFY(all.contains(QStringLiteral("Windows")));
        // Names match without regard to case: "windows" applies the style, and currentStyle
        // reports it as "Windows".
        QVERIFY(applyStyle(QStringLiteral("windows")));
        QCOMPARE(currentStyle(), QStringLiteral("Windows"));
        for (const QString &name : all) {
            QVERIFY(applyStyle(name));
            QCOMPARE(currentStyle(), name);
        }
        const QString before = currentStyle();
        // An unknown name returns false, keeps the current style and reports one error naming it,
        // which the scope records instead of showing.
        QVERIFY(!applyStyle(QStringLiteral("Aqua Graphite")));
        QCOMPARE(currentStyle(), before);
        QCOMPARE(Seams::messages().size(), 1);
        QVERIFY(Seams::lastMessage().text.contains(QStringLiteral("Aqua Graphite")));
        QCOMPARE(Seams::lastMessage().title, QStringLiteral("Ошибка"));
        // An empty name is refused in the same way and leaves the style as it was.
        QVERIFY(!applyStyle(QString()));
        QCOMPARE(currentStyle(), before);
    }
};

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
