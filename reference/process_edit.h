#pragma once
// Technological processes: one process with its operations,
// "Список операций (33)" (Form33). A document: the process is the header,
// its operations the lines (platform/document.h).

#include "data/dataset.h"
#include "platform/document.h"
#include "ui_process_edit.h"

class TForm33 : public platform::DocumentForm {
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

    // Opening from the process list: a new process (Tag 1), a new process
    // of a given product (Tag 11), or the list's current process (Tag 0).
    // Each shows the screen modally and closes the operation list and
    // "Итого:" afterwards.
    int addProcess();
    int addProcessFor(int productId, const QString &productName);
    int editProcess();

protected:
    void FormClose() override;
    bool headerChanged() const override;
    void writeHeader() override;
    void headerWriteUndone() override;
    void addLine() override;
    void editLine() override;

private:
    void Button5Click();    // pick the product
    void Button7Click();    // pick the material
    int showNewProcess(int tag, int productId, const QString &productName);
    void setHeader(const QString &product, const QString &caption, const QString &material);
    void insertProcess(const QString &name);

    // What the header was before the last write, taken back when the save
    // that wrote it failed.
    struct HeaderBefore {
        QString ii, caption, gds;
        int procId = 0;
        int tag = 0;
    } m_beforeWrite;
};

extern TForm33 *Form33;
