#pragma once
// Roles: the maintained list "Роли" (Form35) of the administration menu.

#include "reference/directory.h"
#include "ui_role_admin_list.h"

class TForm35 : public reference::DirectoryList {
    Q_OBJECT
public:
    explicit TForm35(QWidget *parent = nullptr);

    Ui::TForm35 ui;

protected:
    void FormActivate() override;
    void FormClose() override;
    void addRecord() override;
    void editRecord() override;
};

extern TForm35 *Form35;
