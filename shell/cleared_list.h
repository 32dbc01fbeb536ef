#pragma once
// The copies "Очистить базу" kept (administrators only): the list
// "Очищенные данные" (Form82). "Восстановить" writes the current copy back
// into the working tables (public.restore_cleared) and drops it.

#include "data/dataset.h"
#include "reference/directory.h"
#include "ui_cleared_list.h"

class TForm82 : public reference::DirectoryList {
    Q_OBJECT
public:
    explicit TForm82(QWidget *parent = nullptr);

    Ui::TForm82 ui;
    data::Dataset copies;       // copy_schema, cleared_at, cleared_by, row_count

protected:
    // "Восстановить" (the list's change command): asks, then restores.
    void editRecord() override;
};

extern TForm82 *Form82;
