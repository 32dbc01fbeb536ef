/*
 * Shows contractors from DataModule6->jur_person and also serves as the registered contractor
 * picker. Two statements feed the list: all contractors by s_caption, or only those with at least
 * one purchase request, listed once each and ordered by id. CheckBox1 switches between them.
 * FormClose puts back the full statement, so the next opening is not narrowed.
 */
#include "reference/contractor_list.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "reference/contractor_edit.h"

#include <QSignalBlocker>

TForm34 *Form34 = nullptr;

QString TForm34::allContractorsSql()
{
    return QStringLiteral("select jp.* from cmn_contractor.jur_person jp order by jp.s_caption");
}

QString TForm34::withPurchaseRequestsSql()
{
    return QStringLiteral("SELECT distinct  jp.* FROM cmn_contractor.jur_person jp, stk_purchase.purchase_doc pd "
                          "where pd.id_jur_person = jp.id  order by jp.id");
}

TForm34::TForm34(QWidget *parent) : DirectoryList(parent)
{
    ui.setupUi(this);
    ui.DBGrid1->addColumn(QStringLiteral("s_full_caption"), QStringLiteral("Наименование"), 320);
    ui.DBGrid1->addColumn(QStringLiteral("s_ogrn"), QStringLiteral("ОГРН"), 150);
    ui.DBGrid1->addColumn(QStringLiteral("s_inn"), QStringLiteral("ИНН"), 130);
    setupDirectory({ui.DBGrid1, ui.Edit1, ui.Button1, ui.Button2, ui.Button3, ui.Button4},
                   &DataModule6->jur_person);
    // {t} stands for the typed text; the % on both sides matches it anywhere in s_caption.
    setSearchFilter(QStringLiteral("s_caption like '%{t}%'"));
    setDelete(QStringLiteral("Удалить строку?"),
              QStringLiteral("delete from cmn_contractor.jur_person where id="));
    setMenuShowsButtons(true);
    platform::on(ui.CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });

    using reference::PickList;
    // Each of these tags registers the same contractor pick that returns s_full_caption.
    for (int tag : {39, 43, 61, 68})
        setRegisteredPick(tag, PickList::Contractors, QStringLiteral("s_full_caption"));
    setRegisteredPick(60, PickList::Contractors, QStringLiteral("s_full_caption"));
    FormCreate();
}

void TForm34::openFromMenu()
{
    // The box is hidden only for the menu opening and shown again once that call returns.
    ui.CheckBox1->setVisible(false);
    DirectoryList::openFromMenu();
    ui.CheckBox1->setVisible(true);
}

bool TForm34::pickWithPurchaseRequests(int tag)
{
    ui.CheckBox1->setVisible(true);
    {
        // The pick opens the narrowed list itself; the box only shows it.
        QSignalBlocker quiet(ui.CheckBox1);
        ui.CheckBox1->setChecked(true);
    }
    // The narrowed statement goes straight to pick.
    return pick(tag, {.sql = withPurchaseRequestsSql()});
}

void TForm34::CheckBox1Click()
{
    data::Dataset &list = DataModule6->jur_person;
    list.Close();
    // SetSQL comes between Close and Open, so the list reopens with the chosen statement.
    list.SetSQL(ui.CheckBox1->isChecked() ? withPurchaseRequestsSql() : allContractorsSql());
    list.Open();
}

void TForm34::FormClose()
{
    // Only the statement is reset; the list is not reopened here.
    DataModule6->jur_person.SetSQL(allContractorsSql());
}

void TForm34::addRecord()
{
    Form14->addRecord();
}

void TForm34::editRecord()
{
    Form14->editRecord();
}
