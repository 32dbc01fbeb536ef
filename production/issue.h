#pragma once
// Issue to production: "Отпуск в производство (72)" (Form72). Reserves the
// material and paint of one request line (whole or a part, which splits the
// line) in chosen warehouses. In surplus mode (Tag 48) it only asks for the
// warehouses of output beyond the order and checks their free stock: the
// shift record save that asked creates the surplus line and issues its
// material in its own transaction. Opened only by Form48, which gets the
// outcome back as the value of the opening call.

#include "data/dataset.h"
#include "platform/form.h"
#include "production/material.h"
#include "ui_issue.h"

#include <optional>

class TForm72 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm72(QWidget *parent = nullptr);

    Ui::TForm72 ui;
    data::Dataset Stock;        // warehouses with free material
    data::Dataset ral_stock;    // warehouses holding the colour

    // Normal mode: reserves (a part of) the line; true when an issue was
    // recorded, false after "Отмена".
    bool issue(const production::LineFigures &line, double need);
    // Surplus mode: the warehouses for surplusQty pieces of the line; nothing
    // after "Отмена".
    std::optional<production::IssueRequest> chooseSurplus(const production::LineFigures &line, double surplusQty,
                                                          double need);

    void Button1Click();        // "Записать"

protected:
    void FormActivate() override;
    void FormClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void prepare(const production::LineFigures &line, bool surplus, double surplusQty, double need, int tag);
    void showNeed();
    production::LineFigures m_line;
    double m_surplusQty = 0;
    bool m_issued = false;
    std::optional<production::IssueRequest> m_chosen;
};

extern TForm72 *Form72;
