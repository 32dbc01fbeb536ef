#pragma once
// Technological processes: one operation of a process, "Операция (10)"
// (Form10).

#include "data/dataset.h"
#include "reference/directory.h"
#include "ui_operation_edit.h"

class TForm10 : public reference::DirectoryEdit {
    Q_OBJECT
public:
    explicit TForm10(QWidget *parent = nullptr);

    Ui::TForm10 ui;
    // The results an operation can have (finished product, blank).
    data::Dataset operation_state;
    // The next free position in the process.
    data::Dataset max_num;
    // The operation type chosen for the operation.
    int type_id = 0;

    // Opening from the process screen: a new operation of the process (its
    // position the next free one), or the process's current operation.
    // productId is the process's product, which every operation carries.
    int addOperation(int processId, int productId);
    int editOperation(int processId, int productId);

protected:
    void FormActivate() override;
    QString insertStatement() override;
    QString updateStatement() override;
    data::Dataset *listDataset() const override;
    bool checkMore() override;

private:
    void Button4Click();    // pick the operation type
    QString positionText() const;
    QString resultText() const;

    // The process and product the shown operation belongs to.
    int m_processId = 0;
    int m_productId = 0;
};

extern TForm10 *Form10;
