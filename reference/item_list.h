#pragma once
// Inventory items: the list "ТМЦ (3)" (Form3), also the item picker of the
// process screen, the receipt line, the request line and the purchase line.

#include "reference/directory.h"
#include "ui_item_list.h"

class TForm3 : public reference::DirectoryList {
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);

    Ui::TForm3 ui;

    // The nomenclature kind a new item gets; set while the list shows one
    // kind's items (showKind), -1 again once the list closes.
    int default_nom_id = 0;

    // The list for maintenance, holding only the items of one nomenclature
    // kind, with that kind preset for new items (the kind list's "…").
    void showKind(int kindId);

    // Grid column of the item's processes (the "…" cell button).
    static constexpr int ProcessesColumn = 12;

    // The item query of the process screen's product and material picks,
    // with its closing condition.
    static QString processPickSql(const QString &where);

    // Picks a product that has a technological process (the request line's
    // product): the list narrowed to such items, without the processes "…".
    bool pickProductWithProcess(int tag, const QString &sql);

    // Title clicks of both item lists: name and kind columns toggle between
    // descending and ascending order.
    static void sortByTitle(data::Dataset &list, int column);

protected:
    void FormShow() override;
    void FormActivate() override;
    void FormClose() override;
    void addRecord() override;
    void editRecord() override;
    void searchCleared() override;

private:
    void DBGridEh1EditButtonClick();
};

extern TForm3 *Form3;
