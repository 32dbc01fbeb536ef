/*
 * Sets up the personnel list over the data module's workers dataset: its grid columns, a search on
 * name or position, deletion run through the edit screen's command, and its use as a picker. For
 * tag 11 it hands the current worker back into the registered shift-record target and stores the
 * result in worker_picked. Tags 43, 61, 68 and 77 are set up as registered picks on s_caption.
 * Adding and changing go to Form2, and the list is reopened afterwards.
 */
#include "reference/person_list.h"

#include "data/data_module.h"
#include "reference/person_edit.h"

TForm5 *Form5 = nullptr;

TForm5::TForm5(QWidget *parent) : DirectoryList(parent)
{
    ui.setupUi(this);
    ui.DBGridEh1->addColumn(QStringLiteral("s_caption"), QStringLiteral("ФИО"), 260);
    ui.DBGridEh1->addColumn(QStringLiteral("s_staffpos"), QStringLiteral("Должность"), 180);
    ui.DBGridEh1->addColumn(QStringLiteral("s_department"), QStringLiteral("Подразделение"), 180);
    ui.DBGridEh1->addColumn(QStringLiteral("s_role"), QStringLiteral("Роль"), 160);
    setupDirectory({ui.DBGridEh1, ui.Edit1, ui.Button1, ui.Button2, ui.Button3, ui.Button4},
                   &DataModule6->workers);
    setSearchFilter(QStringLiteral("s_caption like '{t}%' or s_staffpos like '{t}%'"));
    setDelete(QStringLiteral("Удалить работника?"),
              QStringLiteral("delete from cmn_contractor.person where id ="),
              [] { return &Form2->cmd_person; });
    setMenuShowsButtons(true);

    using reference::PickList;
    // The handler returns true in every case, so the list closes even when no target is registered
    // for tag 11 or no worker was picked.
    setPickHandler(11, [this] {
        worker_picked = 0;
        if (const auto *target = reference::pickTarget(PickList::Personnel, 11))
            if (const auto *worker = std::get_if<reference::WorkerTarget>(target))
                worker_picked = reference::handBackWorker(DataModule6->workers, *worker) ? 1 : 0;
        return true;
    });
    for (int tag : {43, 61, 68, 77})
        setRegisteredPick(tag, PickList::Personnel, QStringLiteral("s_caption"));
    FormCreate();
}

void TForm5::FormActivate()
{
    worker_picked = 0;
    focusSearch();
}

void TForm5::addRecord()
{
    // The person's statements run through the edit screen's own command.
    Form2->addRecord();
    reopenList();
}

void TForm5::editRecord()
{
    Form2->editRecord();
    reopenList();
}
