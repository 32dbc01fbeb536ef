/*
 * Keeps the roles list: five columns over the shared role dataset, which is opened when the form
 * activates and closed when it closes. Adding and changing are handed to the role edit screen
 * (Form58), and the list is reopened afterwards so that the saved row shows.
 */
#include "reference/role_admin_list.h"

#include "data/data_module.h"
#include "reference/role_edit.h"

TForm35 *Form35 = nullptr;

TForm35::TForm35(QWidget *parent) : DirectoryList(parent)
{
    ui.setupUi(this);
    ui.DBGridEh1->addColumn(QStringLiteral("s_caption"), QStringLiteral("Наименование"), 220);
    ui.DBGridEh1->addColumn(QStringLiteral("s_name"), QStringLiteral("Системное имя"), 160);
    ui.DBGridEh1->addColumn(QStringLiteral("d_begin"), QStringLiteral("Дата начала"), 100);
    ui.DBGridEh1->addColumn(QStringLiteral("d_end"), QStringLiteral("Дата оконч."), 100);
    ui.DBGridEh1->addColumn(QStringLiteral("yesno"), QStringLiteral("Активна"), 70, Qt::AlignCenter);
    // The grid, the search box and the four buttons are all bound to DataModule6->role, the
    // dataset the role edit screen writes through.
    setupDirectory({ui.DBGridEh1, ui.Edit1, ui.Button1, ui.Button2, ui.Button3, ui.Button4},
                   &DataModule6->role);
    // Roles are never deleted here, and the search box has no function.
    setMenuShowsButtons(true);
    FormCreate();
}

void TForm35::FormActivate()
{
    DataModule6->role.Open();
}

void TForm35::FormClose()
{
    DataModule6->role.Close();
}

void TForm35::addRecord()
{
    // The edit screen is shown modally, so the list is reopened only after it has been closed.
    Form58->addRecord();
    reopenList();
}

void TForm35::editRecord()
{
    Form58->editRecord();
    reopenList();
}
