#pragma once
// Moves between warehouses: "Перемещение (73)" (Form73).
//
// Opened from either stock screen for the row current there. The move is one
// action (steps::moveStock): the source row is read locked, its free
// balance decides, the source goes down and the target row of the same item
// and colour goes up (or is created) in the same transaction.

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_move.h"

class TForm73 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm73(QWidget *parent = nullptr);

    // Shows the window modally for the current row of source (a stock list
    // with id, id_ii, ii_caption, d_caption, balance); the move is from
    // that row, wherever the list's cursor goes meanwhile. callerTag is the
    // calling screen's number (36, 50); targetKinds the filter of warehouse
    // kinds it may move to ("type =1 OR type =2"). The source list is
    // refreshed after a move.
    void moveFrom(int callerTag, data::Dataset *source, const QString &targetKinds);

private:
    void cb_stockCloseUp();
    void Button1Click();
    bool readQuantity(QString &quantity);

    Ui::TForm73 ui;
    data::Dataset Stock;        // warehouses offered as targets
    data::Dataset balance;      // free balance of the item in the chosen target
    data::Dataset *m_source = nullptr;
    qint64 m_sourceId = 0;      // the stock row the window was opened on
    QVariant m_sourceItem;      // and its item
};

extern TForm73 *Form73;
