/*
 * Builds the program's screens once at start-up and wires the main window's menu entries to them.
 * The main window comes first and the login window is shown before anything else is built;
 * programEnded() is checked after each of those two steps and at the end, so creation stops as
 * soon as the program has ended. The other screens follow in a fixed order, most kept in global
 * pointers; handlers are attached only once all exist, and each handler reads its screen's pointer
 * when the entry is chosen.
 */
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
#include "production/current_production.h"
#include "production/demand.h"
#include "production/issue.h"
#include "production/issue_list.h"
#include "production/master_requests.h"
#include "production/request_edit.h"
#include "production/request_line.h"
#include "production/request_list.h"
#include "production/request_spec.h"
#include "production/reservation.h"
#include "reports/layouts.h"
#include "reports/report_screen.h"
#include "reports/timesheet_output.h"
#include "purchasing/purchase_edit.h"
#include "purchasing/purchase_line.h"
#include "purchasing/purchase_list.h"
#include "purchasing/purchase_pick.h"
#include "purchasing/purchase_price.h"
#include "purchasing/purchase_spec.h"
#include "shell/cleared_list.h"
#include "shell/login.h"
#include "shell/logins.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shift/entry.h"
#include "shift/journal.h"
#include "shift/material_use.h"
#include "shipments/quantity.h"
#include "shipments/ready_list.h"
#include "shipments/request_edit.h"
#include "shipments/request_list.h"
#include "shipments/request_spec.h"
#include "warehouse/fg_receipt_edit.h"
#include "warehouse/fg_receipt_list.h"
#include "warehouse/fg_receipt_spec.h"
#include "warehouse/move.h"
#include "warehouse/receipt_edit.h"
#include "warehouse/receipt_line.h"
#include "warehouse/receipt_list.h"
#include "warehouse/receipt_spec.h"
#include "warehouse/stock_goods.h"
#include "warehouse/stock_moves.h"
#include "warehouse/stock_raw.h"
#include "timesheet/earnings_grid.h"
#include "timesheet/hour_sheet.h"
#include "timesheet/time_work_edit.h"
#include "timesheet/time_work_list.h"

namespace shell {

namespace {

// "Справочники": each entry opens its list as the list's menu row says.
void wireReferenceMenu()
{
    // Keys are the names of the main window's menu entries; each value opens its screen only when
    // the entry is chosen, mostly through openFromMenu, while N26, N32 and N34 call showFromMenu,
    // openSales and openOverview.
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
        // Production requests, current production, material demand.
        {QStringLiteral("N17"), [] { Form41->openFromMenu(); }},
        {QStringLiteral("N25"), [] { Form46->openFromMenu(); }},
        // The master's requests; the entry itself stays disabled.
        {QStringLiteral("N26"), [] { Form55->showFromMenu(); }},
        {QStringLiteral("N30"), [] { Form59->openFromMenu(); }},
        // Purchase requests.
        {QStringLiteral("N31"), [] { Form60->openFromMenu(); }},
        // Shipment requests and what is ready to ship.
        {QStringLiteral("N32"), [] { Form67->openSales(); }},
        {QStringLiteral("N34"), [] { Form70->openOverview(); }},
    };
    // setEntryHandler is a static member of TForm1, so no window pointer is needed here.
    for (const auto &e : entries)
        TForm1::setEntryHandler(e.first, e.second);
}

// "Склады": the stock lists and the movement journal.
void wireWarehouseMenu()
{
    // The same handler scheme as the reference menu, set directly without a table.
    TForm1::setEntryHandler(QStringLiteral("N15"), [] { Form36->openFromMenu(); });
    TForm1::setEntryHandler(QStringLiteral("N14"), [] { Form50->openFromMenu(); });
    TForm1::setEntryHandler(QStringLiteral("N33"), [] { Form74->openFromMenu(); });
}

} // namespace

bool createForms()
{
    // The result is not kept here; the next line relies on Form23 having been set during this
    // construction.
    new TForm1();
    // If construction ended the program, nothing else is created and the caller gets false.
    if (programEnded())
        return false;
    // Checked again after the login window has been shown, since the start can end there too.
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
    // The result of new is discarded; none of these screens is reached through a pointer in this
    // file.
    new TForm11();
    new TForm18();
    new TForm19();
    Form14 = new TForm14();
    new TForm24();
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
    Form36 = new TForm36();
    Form37 = new TForm37();
    Form38 = new TForm38();
    Form39 = new TForm39();
    Form40 = new TForm40();
    Form41 = new TForm41();
    Form42 = new TForm42();
    Form43 = new TForm43();
    Form44 = new TForm44();
    new TForm45();
    Form46 = new TForm46();
    Form47 = new TForm47();
    Form48 = new TForm48();
    Form50 = new TForm50();
    Form51 = new TForm51();
    Form53 = new TForm53();
    Form54 = new TForm54();
    Form55 = new TForm55();
    Form303 = new TForm303();
    Form58 = new TForm58();
    Form59 = new TForm59();
    Form60 = new TForm60();
    Form61 = new TForm61();
    Form62 = new TForm62();
    Form63 = new TForm63();
    Form65 = new TForm65();
    Form66 = new TForm66();
    Form67 = new TForm67();
    Form68 = new TForm68();
    Form69 = new TForm69();
    Form70 = new TForm70();
    Form71 = new TForm71();
    Form72 = new TForm72();
    Form73 = new TForm73();
    Form74 = new TForm74();
    Form76 = new TForm76();
    Form77 = new TForm77();
    Form78 = new TForm78();
    // Administration: the logins and the copies of "Очистить базу".
    Form81 = new TForm81();
    // The NCleared handler below dereferences Form82, so it has to be assigned before that entry
    // can be chosen.
    Form82 = new TForm82();
    // Created with the administration screens, but no menu entry is wired to it in this file.
    Form83 = new TForm83();
    // The print layouts come last, so that their callers find them ready.
    new TForm15();
    new TForm16();
    new TForm17();
    new TForm20();
    new TForm21();
    new TForm25();
    // Wiring comes after every screen above exists, so a chosen entry finds its screen already
    // created.
    wireReferenceMenu();
    wireWarehouseMenu();
    // The administration entries are wired one by one, outside the two menu helpers.
    TForm1::setEntryHandler(QStringLiteral("NLogins"), [] { Form81->openFromMenu(); });
    TForm1::setEntryHandler(QStringLiteral("NCleared"), [] { Form82->openFromMenu(); });
    // A constructor above may also have ended the program; true means the start can go on.
    return !programEnded();
}

} // namespace shell
