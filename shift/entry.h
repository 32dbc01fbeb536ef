#pragma once
// The shift record window (Form11): one worker's output for one operation of
// one production request line. Modes (Tag): 1 add "Заведение новой позиции
// (11)", 2 change "Изменение данных о позиции (11)", 3 view "Просмотр данных
// о позиции". After a new record is saved the window turns to its crew
// ("Бригада"): crew members are added and "Сохранить" shares the output.
//
// Opened by the shift journal through addRecord / changeRecord / viewRecord.

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_entry.h"

class TForm11 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm11(QWidget *parent = nullptr);

    Ui::TForm11 ui;

    int WorkerId = 0;
    int SavedWorkerId = 0;
    int CrewPersonId = 0;
    int OperationId = 0;
    int ProductId = 0;
    int RecordId = 0;
    int MaterialItemId = 0;
    int RequestDocId = 0;
    int RequestLineId = 0;
    int ColourCode = 0;
    int SurplusLineId = 0;
    double BasePrice = 0;
    double Price = 0;
    double NeedQty = 0;
    double SurplusQty = 0;

    data::Dataset app_spec;             // products with open quantity
    data::Dataset app_doc_by_gds;       // lines of the chosen product
    data::Dataset tp_operation;         // unfinished route operations of the line
    data::Dataset fio_smena_gds;        // crew of the record
    data::Dataset v_mnf_requisition;    // change / view: the record's product
    data::Dataset v_mnf_requisition_item;   // change / view: the record's request

    // The journal's "Добавить": a new record for the journal's date, shown
    // modally.
    int addRecord(const QDate &journalDate);
    // The journal's "Изменить" on its current row (worker and hours only).
    int changeRecord(const data::Dataset &journalRow);
    // The journal's double click for everybody but the privileged logins.
    int viewRecord(const data::Dataset &journalRow);

    void LCB_id_docCloseUp();
    void LCB_id_doc_itemCloseUp();
    void Edit3Exit();
    void Button1Click();        // "Запись"
    void Button3Click();        // worker "..."
    void Button7Click();        // crew "Добавить"
    void Button8Click();        // crew "Удалить"
    void Button9Click();        // crew "Сохранить"
    void Button2Click();        // "Выход"
    void Button5Click();        // material use

protected:
    void FormShow() override;
    void FormClose() override;

private:
    void clearBoxes();
    void fillFromRow(const data::Dataset &row, int tag, const QString &caption);
    void setCrewMode(bool crew);
    void reopenCrew();
    void refreshJournal(int locateId);
    void discardUnsavedCrew();
    bool m_preparing = false;
    QList<int> m_unsavedCrew;   // crew rows added since the last "Сохранить"
};

extern TForm11 *Form11;
