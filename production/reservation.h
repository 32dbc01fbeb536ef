#pragma once
// Reservation of material for request lines: "Резерв ТМЦ (48)" (Form48).
//
// Reserve compares a line's material and paint need with the free stock and
// either opens the issue screen (Form72) to reserve what is there or raises
// a supply request for what is missing. It stays on the line the user chose
// even when a supply request reopened the filtered list underneath.
//
// The shift record entry calls chooseSurplusIssue for output beyond the
// open quantity of a line: after the same checks, the issue screen asks for
// the warehouses and the choice comes back to the caller, whose save then
// creates the surplus line and issues its material in its own transaction.

#include "data/dataset.h"
#include "platform/form.h"
#include "production/material.h"
#include "ui_reservation.h"

#include <optional>

class TForm48 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm48(QWidget *parent = nullptr);

    Ui::TForm48 ui;

    data::Dataset app_spec;     // one line, for the surplus mode

    // From current production: every line of the product in that state
    // with something left to make, in every colour and request (Tag 46).
    void showProductLines(int productId, int state);

    // Reserve on the list's current line; 1 = go on, 0 = stop.
    int Reserve();
    // CreateSupply on the line's figures; 1 or 0 as Reserve expects. The
    // request is an action of its own, ended before its message is shown.
    int CreateSupply(const production::LineFigures &line, bool paint);

    // The surplus path of the shift record save: surplusQty items of lineId
    // are made beyond the order. Refused (shown here, nothing written) when
    // the stock cannot cover them; otherwise the issue screen asks for the
    // warehouses. Returns the chosen issue, or nothing when the user
    // cancelled or a check refused it.
    std::optional<production::IssueRequest> chooseSurplusIssue(int lineId, double surplusQty);

protected:
    void FormShow() override;

private:
    void showCaptions();
    void refreshAfterSupply();
};

extern TForm48 *Form48;
