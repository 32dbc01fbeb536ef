#pragma once
// The print preview of a banded report. The report is laid out once (bands
// to pages, no drawing); the view draws only the pages that are in sight,
// when they come into sight, so the first page shows at once however long
// the report is. Printing and saving as PDF draw every page.

#include "reports/banded.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QHash>
#include <QSet>

class QLabel;
class QSpinBox;

namespace reports {

// Pages one under another on a grey ground, each drawn when visible.
class PageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Zoom { PageWidth, WholePage, Fixed };

    PageView(const Layout &layout, const Pages &pages, QWidget *parent = nullptr);

    int pageCount() const { return m_pages.count; }
    int currentPage() const;                    // the page at the top of the view
    void showPage(int page);                    // scrolls it to the top
    void setZoom(Zoom zoom);
    Zoom zoom() const { return m_zoom; }
    void zoomBy(double factor);                 // switches to a fixed zoom
    double pixelsPerMm() const { return m_pixelsPerMm; }

    // What was drawn so far: each page once, in the order first drawn, and
    // the texts of a page as last drawn (elided as on screen).
    QList<int> drawnPages() const { return m_drawnOrder; }
    QStringList drawnTexts(int page) const { return m_drawnTexts.value(page); }

signals:
    void currentPageChanged(int page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QSizeF pageSizePx() const;
    int pageStep() const;                       // page height plus the gap, in pixels
    void fitZoom();
    void updateScrollBars();
    void drawPage(QPainter &painter, int page, const QRectF &paper);

    Layout m_layout;
    Pages m_pages;
    QSizeF m_paperMm;
    Zoom m_zoom = Zoom::PageWidth;
    double m_pixelsPerMm = 3;
    int m_lastCurrent = 1;
    QList<int> m_drawnOrder;
    QSet<int> m_drawn;
    QHash<int, QStringList> m_drawnTexts;
};

class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    PreviewDialog(const Layout &layout, const Pages &pages, QWidget *parent = nullptr);

    PageView *view() const { return m_view; }
    int pageCount() const { return m_view->pageCount(); }

private:
    void addToolBar();
    void printPages();
    void savePdf();
    void pageShown(int page);

    Layout m_layout;
    Pages m_pages;
    PageView *m_view = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QLabel *m_ofPages = nullptr;
};

} // namespace reports
