#include "shell/forms.h"

#include "reference/contractor_edit.h"
#include "reference/contractor_list.h"
#include "reference/department_edit.h"
#include "reference/department_list.h"
#include "reference/item_edit.h"
#include "reference/item_list.h"
#include "reference/item_picker.h"
#include "reference/nomenclature_edit.h"
#include "reference/nomenclature_list.h"
#include "reference/operation_edit.h"
#include "reference/operation_type_edit.h"
#include "reference/operation_type_list.h"
#include "reference/person_edit.h"
#include "reference/person_list.h"
#include "reference/position_edit.h"
#include "reference/position_list.h"
#include "reference/process_edit.h"
#include "reference/process_list.h"
#include "reference/role_admin_list.h"
#include "reference/role_edit.h"
#include "reference/role_list.h"
#include "shell/login.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shift/journal.h"
#include "timesheet/earnings_grid.h"
#include "timesheet/time_work_edit.h"
#include "timesheet/time_work_list.h"

namespace shell {

namespace {

// "Справочники": each entry opens its list as the list's menu row says.
void wireReferenceMenu()
{
    const QList<QPair<QString, std::function<void()>>> entries{
        {QStringLiteral("N19"), [] { Form30->openFromMenu(); }},
        {QStringLiteral("N1"), [] { Form5->openFromMenu(); }},
        {QStringLiteral("N8"), [] { Form26->openFromMenu(); }},
        {QStringLiteral("N21"), [] { Form32->openFromMenu(); }},
        {QStringLiteral("N24"), [] { Form34->openFromMenu(); }},
        {QStringLiteral("N9"), [] { Form28->openFromMenu(); }},
        {QStringLiteral("N3"), [] { Form3->openFromMenu(); }},
        {QStringLiteral("N6"), [] { Form8->openFromMenu(); }},
        {QStringLiteral("N4"), [] { Form4->openFromMenu(); }},
        {QStringLiteral("N20"), [] { Form35->openFromMenu(); }},
    };
    for (const auto &e : entries)
        TForm1::setEntryHandler(e.first, e.second);
}

} // namespace

bool createForms()
{
    new TForm1();
    if (programEnded())
        return false;
    Form23->show();
    if (programEnded())
        return false;

    // The rest in the fixed order; each exactly once.
    Form2 = new TForm2();
    Form3 = new TForm3();
    Form4 = new TForm4();
    Form5 = new TForm5();
    Form7 = new TForm7();
    Form8 = new TForm8();
    Form9 = new TForm9();
    Form10 = new TForm10();
    Form14 = new TForm14();
    Form26 = new TForm26();
    Form27 = new TForm27();
    Form28 = new TForm28();
    Form29 = new TForm29();
    Form30 = new TForm30();
    Form31 = new TForm31();
    Form32 = new TForm32();
    Form33 = new TForm33();
    Form34 = new TForm34();
    Form35 = new TForm35();
    new TForm45();
    Form303 = new TForm303();
    Form58 = new TForm58();
    Form76 = new TForm76();
    Form77 = new TForm77();
    Form78 = new TForm78();
    wireReferenceMenu();
    return !programEnded();
}

} // namespace shell
