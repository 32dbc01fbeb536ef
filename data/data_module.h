#pragma once
// The data module: the one connection of the program, the general statement
// carriers and the datasets that several screens share. Created once by the
// main window at start-up; screens reach it through DataModule6.

#include "data/connection.h"
#include "data/dataset.h"
#include "data/step.h"

#include <QObject>

class TDataModule6 : public QObject {
    Q_OBJECT
public:
    explicit TDataModule6(QObject *parent = nullptr);
    ~TDataModule6() override;

    // Creates the module and makes it the global DataModule6.
    static TDataModule6 *create(QObject *parent = nullptr);

    // The connection string the module starts with (the built-in account on
    // the default data source). The module does not connect by itself: the
    // login window sets its own string and opens the connection.
    static QString designConnectionString();

    // Every decimal written into statement text passes through here: the
    // first "," (else the first ".") becomes a point, whatever ver.delim
    // holds (the server reads no other); an empty text gives "0".
    // A text that is no number (two separators, a lone separator, letters)
    // or has more than maxIntegerDigits digits before the separator is
    // refused: data::DbError with a message for the user, thrown before any
    // statement is composed. 22 digits fit every money column (t_money).
    QString NormalizeDecimal(const QString &number, int maxIntegerDigits = 22) const;

    // The handle of the writing steps: this module's connection.
    data::StepDb stepDb() { return {ADO_DB}; }

    data::Connection ADO_DB;
    // ver.delim as the handshake read it: the decimal separator the database
    // names. Statement text does not follow it (NormalizeDecimal).
    QString SqlDecimalSeparator;

    // Carriers of composed statements.
    data::Command cmd_all;
    data::Command H_Tabel_ins;
    data::Dataset Control;

    // Shift journal day lists.
    data::Dataset Smena1;
    data::Dataset Smena2;
    data::Dataset Smena3;
    data::Dataset Smena4;
    // Hour time sheet per shift.
    data::Dataset H_Tabel_1;
    data::Dataset H_Tabel_2;
    data::Dataset H_Tabel_3;
    // Reference lists.
    data::Dataset workers;
    data::Dataset department;
    data::Dataset staffpos;
    data::Dataset role;
    data::Dataset nomenclature;
    data::Dataset inventory_items;
    data::Dataset operation_type;
    data::Dataset operation;
    data::Dataset proc_tech;
    data::Dataset jur_person;
    data::Dataset msm;              // table dataset on cmn_msm.msm
    // Stock and production requests.
    data::Dataset stock;
    data::Dataset stock_in;
    data::Dataset spec_out;
    data::Dataset app_doc;
    data::Dataset app_spec;
    // Login and version.
    data::Dataset user;
    data::Dataset ver;              // table dataset on ver
};

extern TDataModule6 *DataModule6;
