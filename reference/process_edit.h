#pragma once
// Technological processes: one process with its operations,
// "Список операций (33)" (Form33).

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_process_edit.h"

class TForm33 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm33(QWidget *parent = nullptr);

    Ui::TForm33 ui;

    // The process (0 while it is new), its product and its material.
    int proc_id = 0;
    int ii_id = 0;
    int gds_id = 0;
    // The product, name and material texts as last loaded or saved.
    QString saved_ii;
    QString saved_caption;
    QString saved_gds;

    // Sum of the operation prices of the process (shown as "Итого:").
    data::Dataset full_price;

    // Opens "Итого:" and the operation list for a process.
    void openFullPrice(int processId);
    void openOperations(int processId);
    // "Добавить", "Изменить", "Удалить" and "Сохранить и выйти" work only
    // once the process has been saved.
    void setOperationsEnabled(bool on);

    // The inventory-item query of the product and material pickers, with
    // its closing condition.
    static QString itemPickSql(const QString &where);

    // Outcome of saving the header.
    enum class SaveResult { Nothing, Saved, Refused, Declined };
    SaveResult saveProcess();

protected:
    void FormClose() override;

private:
    void Button1Click();    // add an operation
    void Button2Click();    // change an operation
    void Button3Click();    // delete an operation
    void Button4Click();    // save and close
    void Button5Click();    // pick the product
    void Button6Click();    // save
    void Button7Click();    // pick the material
    void reopenFullPrice();
    void showFullPrice();
    void pickFromItemList(int tag, const QString &sql);
    void pickFromSecondList(int tag, const QString &sql);
};

extern TForm33 *Form33;
