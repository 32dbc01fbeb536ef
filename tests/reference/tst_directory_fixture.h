#pragma once
// Shared set-up of the directory screen tests: a private copy of the test
// database, the data module connected to it, the user actions bound to its
// connection, and small helpers to drive a screen inside its modal loop.

#include "common/testdb.h"
#include "data/data_module.h"
#include "platform/action.h"
#include "platform/form.h"
#include "platform/messages.h"
#include "platform/testing.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QtTest>
#include <functional>
#include <memory>

namespace reftest {

using platform::Seams;

class Database {
public:
    // Creates the copy and connects the data module; false (with the reason)
    // when no test database is configured.
    bool start()
    {
        m_db = std::make_unique<TestDb>();
        if (!m_db->available())
            return false;
        if (!DataModule6)
            TDataModule6::create();
        DataModule6->ADO_DB.close();
        DataModule6->ADO_DB.setConnectionString(m_db->connectionString());
        DataModule6->ADO_DB.open();
        platform::setActionConnection(&DataModule6->ADO_DB);
        return true;
    }
    void stop()
    {
        if (DataModule6)
            DataModule6->ADO_DB.close();
        m_db.reset();
    }
    QString skipReason() const { return m_db ? m_db->skipReason() : QStringLiteral("no test database"); }
    // One value (or rows joined by newlines) as the superuser sees it.
    QString q(const QString &sql) const
    {
        bool ok = false;
        const QString out = m_db->psql(sql, &ok);
        if (!ok)
            qWarning("psql failed: %s", qPrintable(out));
        return out;
    }
    int count(const QString &fromWhere) const
    {
        return q(QStringLiteral("select count(*) ") + fromWhere).toInt();
    }

private:
    std::unique_ptr<TestDb> m_db;
};

// Queues body to run inside the next modal screen; the screen is closed with
// its cancel role afterwards if body left it open.
inline void inNextModal(std::function<void(QDialog *)> body)
{
    Seams::onNextModal([body = std::move(body)](QDialog *d) {
        body(d);
        if (d->isVisible()) {
            if (auto *f = qobject_cast<platform::TForm *>(d))
                f->Close();
            else
                d->reject();
        }
    });
}

inline QAbstractButton *button(QWidget *root, const QString &caption)
{
    return platform::findButton(root, caption);
}

inline bool clickButton(QWidget *root, const QString &caption)
{
    return platform::click(platform::findButton(root, caption));
}

inline QLineEdit *box(QWidget *root, const QString &label)
{
    return platform::findByLabelAs<QLineEdit>(root, label);
}

// The box a screen reader announces as "Поиск" (its label reads the same,
// so look among the line edits only).
inline QLineEdit *searchBox(QWidget *root)
{
    for (QLineEdit *e : root->findChildren<QLineEdit *>())
        if (e->accessibleName() == QStringLiteral("Поиск"))
            return e;
    return nullptr;
}

// Messages shown so far with the error title.
inline QStringList errorTexts()
{
    QStringList out;
    for (const auto &m : Seams::messages())
        if (m.title == QStringLiteral("Ошибка"))
            out << m.text;
    return out;
}

} // namespace reftest

#define REFTEST_NO_FAILURES() \
    QVERIFY2(platform::Seams::failures().isEmpty(), qPrintable(platform::Seams::failures().join("; ")))
