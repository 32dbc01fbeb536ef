#pragma once
// Inventory items: the edit screen "Ведение (7)" (Form7).

#include "data/dataset.h"
#include "reference/directory.h"
#include "ui_item_edit.h"

class TForm7 : public reference::DirectoryEdit {
    Q_OBJECT
public:
    explicit TForm7(QWidget *parent = nullptr);

    Ui::TForm7 ui;

    // Opening: add mode with empty boxes and the kind preset (-1: none), or
    // change mode with the item list's current item copied in; the lookup
    // tables are open while the screen is shown.
    int addRecord(const QVariant &kindId);
    int editRecord();
    // The tables behind the kind, type and unit lists.
    data::Dataset nomenclature;
    data::Dataset operation_state;
    data::Dataset msm;

    // The paint flag that a save writes for this consumption text: set when
    // the number is greater than 0 ("0,5" and "0.5" alike).
    static bool paintFlag(const QString &consumption);

protected:
    void FormActivate() override;
    QString insertStatement() override;
    QString updateStatement() override;
    data::Dataset *listDataset() const override;

private:
    QString kindText() const;
    QString number(const QLineEdit *box) const;
};

extern TForm7 *Form7;
