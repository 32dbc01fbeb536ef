/*
 * A window listing the rows of public.stock_ledger_check() in a grid under a one-line summary. The
 * constructor builds the layout, binds the grid to `rows` on the shared connection and sends
 * "Обновить" to reread. reread closes and reopens `rows` inside one runAction and sets the summary
 * from the outcome. openFromMenu reads before showing the window modally and closes `rows` once
 * the modal loop returns, so the result is held only while the window is open. ledgerCheck keeps a
 * single instance and builds a new one if it has been destroyed.
 */
#include "shell/ledger_check.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/dbgrid.h"
#include "platform/messages.h"
#include "shell/main_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TFormLedgerCheck::TFormLedgerCheck(QWidget *parent) : TForm(parent), rows(&DataModule6->ADO_DB, this)
{
    setObjectName(QStringLiteral("FormLedgerCheck"));
    setWindowTitle(QStringLiteral("Проверка склада"));
    rows.SetSQL(QStringLiteral("select kind, table_name, row_id, expected, found, description "
                               "from public.stock_ledger_check()"));

    auto *layout = new QVBoxLayout(this);
    summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("Label1"));
    summary->setWordWrap(true);
    layout->addWidget(summary);
    grid = new platform::DBGridEh(this);
    grid->setObjectName(QStringLiteral("DBGridEh1"));
    grid->setMinimumSize(860, 360);
    grid->setAccessibleName(QStringLiteral("Расхождения"));
    grid->addColumn(QStringLiteral("description"), QStringLiteral("Расхождение"), 520);
    grid->addColumn(QStringLiteral("expected"), QStringLiteral("Должно быть"), 95);
    grid->addColumn(QStringLiteral("found"), QStringLiteral("Есть"), 95);
    grid->addColumn(QStringLiteral("table_name"), QStringLiteral("Таблица"), 150);
    grid->addColumn(QStringLiteral("row_id"), QStringLiteral("Строка"), 70);
    grid->addColumn(QStringLiteral("kind"), QStringLiteral("Вид"), 110);
    grid->setDataset(&rows);
    layout->addWidget(grid);

    auto *buttons = new QHBoxLayout;
    refreshButton = new QPushButton(QStringLiteral("Обновить"), this);
    refreshButton->setObjectName(QStringLiteral("Button1"));
    exitButton = new QPushButton(QStringLiteral("Выход"), this);
    exitButton->setObjectName(QStringLiteral("Button4"));
    buttons->addWidget(refreshButton);
    buttons->addStretch(1);
    buttons->addWidget(exitButton);
    layout->addLayout(buttons);

    setDefaultButton(refreshButton);
    setCancelButton(exitButton);
    closeOn(exitButton);
    platform::onClick(refreshButton, this, [this] { reread(); });
    FormCreate();
}

bool TFormLedgerCheck::reread()
{
    // Close before Open makes the database run the check again; reopening an open dataset would
    // reuse the old result.
    const bool read = platform::runAction([this] {
        rows.Close();
        rows.Open();
    });
    // On failure the summary says so and the grid keeps whatever state the failed action left.
    if (!read) {
        summary->setText(QStringLiteral("Проверку выполнить не удалось."));
        return false;
    }
    // Empty and non-empty results get different sentences; with three rows, for example, the
    // summary reads "Найдено расхождений: 3."
    summary->setText(rows.IsEmpty()
                         ? QStringLiteral("Расхождений нет: остатки, резервы, строки заявок и отгрузки сходятся.")
                         : QStringLiteral("Найдено расхождений: %1.").arg(rows.RecordCount()));
    return true;
}

void TFormLedgerCheck::openFromMenu()
{
    // A check that cannot be read is not shown (its error has been shown).
    if (!reread())
        return;
    ShowModal();
    // Closing after the modal returns means no result lingers between openings; the next
    // openFromMenu reads afresh.
    rows.Close();
}

namespace shell {

TFormLedgerCheck *ledgerCheck()
{
    // QPointer becomes null if the form is deleted, so the next call builds a new window parented
    // to Form1.
    static QPointer<TFormLedgerCheck> form;
    if (!form)
        form = new TFormLedgerCheck(Form1);
    return form;
}

} // namespace shell
