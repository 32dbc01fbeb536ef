#pragma once
// Nomenclature kinds: the list "Номенклатура" (Form28).

#include "reference/directory.h"
#include "ui_nomenclature_list.h"

class TForm28 : public reference::DirectoryList {
    Q_OBJECT
public:
    explicit TForm28(QWidget *parent = nullptr);

    Ui::TForm28 ui;

    // The kind's items (the grid's "…" cell button): the item list showing
    // only this kind's items, with the kind preset for new items.
    void DBGridEh1EditButtonClick();

protected:
    void addRecord() override;
    void editRecord() override;
};

extern TForm28 *Form28;
