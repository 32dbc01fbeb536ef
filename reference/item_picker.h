#pragma once
// Inventory items: the picker-only list "ТМЦ (3)" (Form303) with its own
// query; the process screen picks a material from it, and its product too
// when the item list is open underneath (the process was reached from it).

#include "data/dataset.h"
#include "reference/directory.h"
#include "ui_item_picker.h"

class TForm303 : public reference::DirectoryList {
    Q_OBJECT
public:
    explicit TForm303(QWidget *parent = nullptr);

    Ui::TForm303 ui;
    data::Dataset inventory_items;

    // The list's statement as the screen is created: every item, the
    // placeholder included, one row per item.
    static QString defaultSql();

protected:
    void FormShow() override;
    void FormActivate() override;
    void FormClose() override;
};

extern TForm303 *Form303;
