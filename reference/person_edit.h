#pragma once
// Personnel: the edit screen "Работники" (Form2).

#include "data/dataset.h"
#include "reference/directory.h"
#include "ui_person_edit.h"

class TForm2 : public reference::DirectoryEdit {
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    Ui::TForm2 ui;
    // Lookup tables of the position, department and role lists.
    data::Dataset staffpos;
    data::Dataset department;
    data::Dataset roles;
    // The carrier of the person's statements (the list's delete too).
    data::Command cmd_person;
    // The person being changed.
    int person_id = 0;

    // Opening: add mode with empty boxes, or change mode with the list's
    // current record copied in; both show the screen modally.
    int addRecord();
    int editRecord();

protected:
    void FormActivate() override;
    QString insertStatement() override;
    QString updateStatement() override;
    data::Dataset *listDataset() const override;
    data::Command *carrier() const override;
    // The full name is stored as well: surname, name and patronymic joined
    // must fit its column.
    bool checkMore() override;
};

extern TForm2 *Form2;
