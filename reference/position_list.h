/*
 * Declares the positions list screen, which overrides adding and changing so that they open the
 * position editor.
 */
#pragma once
// Positions: the list "Должности" (Form26).

#include "reference/directory.h"
#include "ui_position_list.h"

class TForm26 : public reference::DirectoryList {
    Q_OBJECT
public:
    explicit TForm26(QWidget *parent = nullptr);

    Ui::TForm26 ui;

protected:
    void addRecord() override;
    void editRecord() override;
};

extern TForm26 *Form26;
