/*
 * Shows the role dataset without changing it, in two columns, with the search box matching
 * captions by prefix.
 */
#include "reference/role_list.h"

#include "data/data_module.h"

TForm32 *Form32 = nullptr;

TForm32::TForm32(QWidget *parent) : DirectoryList(parent)
{
    ui.setupUi(this);
    ui.DBGridEh1->addColumn(QStringLiteral("s_caption"), QStringLiteral("Наименование"), 260);
    ui.DBGridEh1->addColumn(QStringLiteral("s_name"), QStringLiteral("Системное имя"), 220);
    setupDirectory({ui.DBGridEh1, ui.Edit1, ui.Button1, ui.Button2, ui.Button3, ui.Button4},
                   &DataModule6->role);
    setSearchFilter(QStringLiteral("s_caption like '{t}%'"));
    // Only shows and searches: its buttons do nothing.
    setMaintenance(false, false);
    FormCreate();
}
