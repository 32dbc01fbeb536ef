#pragma once
// The screens of the item, process and operation-type directories, created
// once per test program as the main window creates them.

#include "tst_directory_fixture.h"

#include "platform/dbgrid.h"
#include "platform/lookup.h"
#include "reference/item_edit.h"
#include "reference/item_list.h"
#include "reference/item_picker.h"
#include "reference/operation_edit.h"
#include "reference/operation_type_edit.h"
#include "reference/operation_type_list.h"
#include "reference/process_edit.h"
#include "reference/process_list.h"

#include <QHeaderView>
#include <QPushButton>

namespace reftest {

inline void createItemScreens()
{
    Form3 = new TForm3;
    Form4 = new TForm4;
    Form7 = new TForm7;
    Form8 = new TForm8;
    Form9 = new TForm9;
    Form10 = new TForm10;
    Form33 = new TForm33;
    Form303 = new TForm303;
}

inline void deleteItemScreens()
{
    delete Form303; Form303 = nullptr;
    delete Form33; Form33 = nullptr;
    delete Form10; Form10 = nullptr;
    delete Form9; Form9 = nullptr;
    delete Form8; Form8 = nullptr;
    delete Form7; Form7 = nullptr;
    delete Form4; Form4 = nullptr;
    delete Form3; Form3 = nullptr;
}

// Values of one column over the rows the list shows, in order.
inline QStringList column(const data::Dataset &ds, const QString &field)
{
    QStringList out;
    const int col = ds.FieldIndex(field);
    for (int r = 0; r < ds.RecordCount(); ++r)
        out << ds.FieldAt(r, col).AsString();
    return out;
}

// A click on a grid's column title, as the mouse does it.
inline void clickTitle(platform::DBGridEh *grid, int column)
{
    QHeaderView *h = grid->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(column) + 4, h->height() / 2));
}

} // namespace reftest
