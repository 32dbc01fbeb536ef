#pragma once
// The printed layouts of the shift output summaries and the hour time
// sheet. Each layout keeps its query and its title, like the screens that
// call it expect: the caller sets the query's parameters (and a row filter),
// writes the title, opens the query and asks for the preview.
//
//   Form16 output by workers            t_Report   "Отчет по рабочим"
//   Form17 output by products           t_Report   "Отчет по продукции"
//   Form20 detailed output by workers   w_Report   "Детальный отчет по рабочим"
//   Form21 detailed output by products  i_Report   "Детальный отчет по продукции"
//   Form25 output by production requests i_Report  "Детальный отчет по заявкам"
//   Form15 monthly hour time sheet (landscape), see timesheet_output.h

#include "data/dataset.h"
#include "reports/banded.h"

#include <QObject>

namespace reports {

// Texts the layouts print for a shift record's product kind and colour.
QString productKindText(int naimen);            // 0 "Готовая продукция", else "Заготовки"
QString colourSuffix(int color);                // 1 " (грунт)", >1 " (RAL: n)", else " "

// A layout with its query and title label.
class ReportLayout : public QObject {
    Q_OBJECT
public:
    explicit ReportLayout(const QString &sql, QObject *parent = nullptr);
    QString QRLabel1;                           // the title the caller writes
    virtual data::Dataset &query() = 0;
    virtual Layout layout() const = 0;
    // The visible rows of the query laid out and shown in the print preview.
    void preview();
    Pages laidOut();
protected:
    data::Dataset m_query;
};

class TForm16 : public ReportLayout {
    Q_OBJECT
public:
    TForm16();
    data::Dataset &t_Report = m_query;
    data::Dataset &query() override { return t_Report; }
    Layout layout() const override;
};

class TForm17 : public ReportLayout {
    Q_OBJECT
public:
    TForm17();
    data::Dataset &t_Report = m_query;
    data::Dataset &query() override { return t_Report; }
    Layout layout() const override;
};

class TForm20 : public ReportLayout {
    Q_OBJECT
public:
    TForm20();
    data::Dataset &w_Report = m_query;
    data::Dataset &query() override { return w_Report; }
    Layout layout() const override;
};

class TForm21 : public ReportLayout {
    Q_OBJECT
public:
    TForm21();
    data::Dataset &i_Report = m_query;
    data::Dataset &query() override { return i_Report; }
    Layout layout() const override;
};

class TForm25 : public ReportLayout {
    Q_OBJECT
public:
    TForm25();
    data::Dataset &i_Report = m_query;
    data::Dataset &query() override { return i_Report; }
    Layout layout() const override;
};

} // namespace reports

using reports::TForm16;
using reports::TForm17;
using reports::TForm20;
using reports::TForm21;
using reports::TForm25;

extern TForm16 *Form16;
extern TForm17 *Form17;
extern TForm20 *Form20;
extern TForm21 *Form21;
extern TForm25 *Form25;
