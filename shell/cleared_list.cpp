/*
 * Lists the copies the database function cleared_copies reports and restores the selected one on
 * request; after each restore the list is reloaded, so it shows what the server holds now.
 */
#include "shell/cleared_list.h"

#include "data/data_module.h"
#include "data/sqltext.h"
#include "platform/action.h"
#include "platform/messages.h"

// Assigned by createForms; the constructor below does not set it.
TForm82 *Form82 = nullptr;

TForm82::TForm82(QWidget *parent) : DirectoryList(parent), copies(&DataModule6->ADO_DB)
{
    ui.setupUi(this);
    // The time is formatted on the server, so the grid shows it as text in one fixed
    // day-month-year form.
    copies.SetSQL(QStringLiteral("select copy_schema, to_char(cleared_at, 'DD.MM.YYYY HH24:MI:SS') as s_cleared_at,"
                                 " cleared_by, row_count from public.cleared_copies()"));
    ui.DBGridEh1->addColumn(QStringLiteral("s_cleared_at"), QStringLiteral("Очищено"), 150);
    ui.DBGridEh1->addColumn(QStringLiteral("cleared_by"), QStringLiteral("Кем"), 120);
    ui.DBGridEh1->addColumn(QStringLiteral("row_count"), QStringLiteral("Строк"), 90);
    ui.DBGridEh1->addColumn(QStringLiteral("copy_schema"), QStringLiteral("Копия"), 220);
    setupDirectory({ui.DBGridEh1, nullptr, nullptr, ui.Button2, nullptr, ui.Button4}, &copies);
    setDefaultButton(ui.Button2);
    FormCreate();
}

void TForm82::editRecord()
{
    // With the list closed or empty there is no selected copy to read.
    if (!copies.Active() || copies.IsEmpty())
        return;
    const QString copy = copies.FieldByName(QStringLiteral("copy_schema")).AsString();
    const QString when = copies.FieldByName(QStringLiteral("s_cleared_at")).AsString();
    // Any answer but Yes leaves the data untouched; the second button is the default.
    if (platform::MessageBox(QStringLiteral("Вернуть данные, очищенные %1? Строки копии добавятся к тем, что есть сейчас.")
                                 .arg(when),
                             QStringLiteral("Внимание"),
                             platform::mb::YesNo | platform::mb::IconQuestion | platform::mb::DefaultButton2)
        != platform::idYes)
        return;
    data::Dataset restore(&DataModule6->ADO_DB);
    // The copy's name goes through data::quoted before it joins the statement text.
    restore.SetSQL(QStringLiteral("select public.restore_cleared(") + data::quoted(copy) + QStringLiteral(") as restored"));
    restore.Open();
    // The function's result is read as text only to put it into the message below.
    const QString restored = restore.FieldByName(QStringLiteral("restored")).AsString();
    restore.Close();
    // Reopened before the message, so the list no longer matches the state from before the
    // restore.
    reopenList();
    platform::tellAfterAction(QStringLiteral("Данные восстановлены: строк %1.").arg(restored),
                              QStringLiteral("Сообщение"), platform::mb::IconInformation);
}
