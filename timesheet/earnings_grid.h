#pragma once
// The monthly earnings grid (Form78): each worker's hours per day and the
// month's earnings in one of four views (piece work, auxiliary time-rate
// work, work at the average piece rate, everything), with the month's
// totals for all workers under the grid. It reads only.

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_earnings_grid.h"

class TForm78 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm78(QWidget *parent = nullptr);

    // The journal's four "Табель" entries.
    enum class View { Piece, Auxiliary, AveragePiece, All };

    // Sets the caption, dataset and columns of the view, selects today's
    // month and year, loads the grid and shows it modally; the view's
    // dataset and the year list are closed afterwards.
    void showView(View view);

    // Loads the grid and the totals for the chosen month and year.
    void ComboBox1Change();

    // Grid columns: name, day/night mark, days 1..31, three totals.
    static constexpr int NameColumn = 0;
    static constexpr int NightColumn = 1;
    static constexpr int FirstDayColumn = 2;
    static constexpr int HourPriceColumn = 35;
    static int dayColumn(int day) { return FirstDayColumn + day - 1; }

    Ui::TForm78 ui;

    // The earnings queries of the four views, the totals and the years.
    data::Dataset H_Tabel0;
    data::Dataset H_Tabel7777;
    data::Dataset H_Tabel7778;
    data::Dataset H_Tabel_all;
    data::Dataset price;
    data::Dataset price7;
    data::Dataset price8;
    data::Dataset all_price;
    data::Dataset q_year;
    data::Dataset *ViewDataset = nullptr;

protected:
    void FormActivate() override;

private:
    struct ViewSettings;
    void setUpColumns();
    void applyView(const ViewSettings &settings);
    void openTotals(const QDate &first, const QDate &next);
    void showTotals();
    void markDays(const QDate &first);

    int m_nameWidth = 208;              // the name column as the opener set it
    QList<bool> m_weekend;              // per day 1..31 of the month shown
};

extern TForm78 *Form78;
