#pragma once
// Material use of a saved shift record: "Материал" (Form24). How much of one
// material or paint the record consumed, held to the norm for the record's
// quantity and to what is free and reserved; each use is a row of
// accounts_dep.smena_gds_use. Opened by the shift record window.

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_material_use.h"

class TForm24 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm24(QWidget *parent = nullptr);

    Ui::TForm24 ui;

    int MaterialId = 0;
    double UsedQty = 0;
    double NormQty = 0;

    data::Dataset v_cmn_gds_in;     // materials of the record
    data::Dataset v_id_cons_use;    // free quantity by batch
    data::Dataset v_id_cons_use1;   // reserved quantity by batch

    // Shown modally for a saved record of a product and quantity.
    int openForRecord(int recordId, int productId, double quantity);

    // The norm of a material for the record's product and quantity.
    static double normFor(double normPerPiece, double quantity);

    void LCB_id_gds_useCloseUp();
    void Button1Click();

protected:
    void FormActivate() override;
    void FormClose() override;

private:
    double usedSoFar() const;
    int m_recordId = 0;
    int m_productId = 0;
    double m_quantity = 0;
    double m_norm = 0;
};

extern TForm24 *Form24;
