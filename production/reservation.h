#pragma once
// Reservation of material for request lines: "Резерв ТМЦ (48)" (Form48).
//
// Reserve compares a line's material and paint need with the free stock and
// either opens the issue screen (Form72) to reserve what is there or raises
// a supply request for what is missing. It stays on the line the user chose
// even when a supply request reopened the filtered list underneath.
//
// The shift record entry calls reserveSurplus for output beyond the open
// quantity of a line; the issue screen then creates and issues a new line at
// once, and the quantity and the new line come back to the caller.

#include "data/dataset.h"
#include "platform/form.h"
#include "production/material.h"
#include "ui_reservation.h"

class TForm48 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm48(QWidget *parent = nullptr);

    Ui::TForm48 ui;
    // 1 when the last save on the issue screen recorded an issue, else 0.
    int IssueDone = 0;
    // Surplus mode: what the issue screen hands back.
    double SurplusQty = 0;
    int SurplusLineId = 0;

    data::Dataset app_spec;     // one line, for the surplus mode

    // From current production: every line of the product in that state
    // with something left to make, in every colour and request (Tag 46).
    void showProductLines(int productId, int state);

    // Reserve in normal mode (on the list's current line) or surplus mode
    // (on the one-line dataset); 1 = go on, 0 = stop.
    int Reserve(bool surplus);
    // CreateSupply on the line's figures; 1 or 0 as Reserve expects.
    int CreateSupply(const production::LineFigures &line, bool paint);

    // The surplus path of the shift record save: q = typed − outstanding
    // items of lineId are made beyond the order. Returns Reserve's result;
    // on success SurplusQty and SurplusLineId hold the quantity and the new
    // line.
    int reserveSurplus(int lineId, double typedQuantity, double outstanding);

    production::Db db() const;

protected:
    void FormShow() override;

private:
    void showCaptions();
    void refreshAfterSupply();
    double m_surplusQty = 0;
};

extern TForm48 *Form48;
