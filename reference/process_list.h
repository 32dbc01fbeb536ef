#pragma once
// Technological processes: the list "Техпроцессы (4)" (Form4).

#include "reference/directory.h"
#include "ui_process_list.h"

class TForm4 : public reference::DirectoryList {
    Q_OBJECT
public:
    explicit TForm4(QWidget *parent = nullptr);

    Ui::TForm4 ui;

    // The product preset when the list is opened from an item (Tag 2).
    int preset_ii_id = 0;
    QString preset_ii_name;

    // The list opened from an item (its "…" on the item list): Tag 2, only
    // that item's processes, the item preset as the product of a new one.
    void showItemProcesses(int itemId, const QString &itemName);

    // The sort a click on a title sets, given the current sort text.
    static QString titleSort(const QString &title, const QString &currentSort);

protected:
    void FormActivate() override;
    void addRecord() override;
    void editRecord() override;
    void searchCleared() override;

private:
    // The filter of the item's processes (Tag 2).
    QString itemFilter() const;
    void DBGrid1TitleClick(int column);
};

extern TForm4 *Form4;
