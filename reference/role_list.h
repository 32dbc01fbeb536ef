#pragma once
// Roles, view only: the list "Роли" (Form32).

#include "reference/directory.h"
#include "ui_role_list.h"

class TForm32 : public reference::DirectoryList {
    Q_OBJECT
public:
    explicit TForm32(QWidget *parent = nullptr);

    Ui::TForm32 ui;
};

extern TForm32 *Form32;
