/*
 * Shows a laid-out report as pages stacked down a grey scroll area and draws only the pages the
 * exposed region touches. Each page is `kGapPx` below the previous one, so a scroll value maps to
 * a page by dividing by `pageStep`. The `PageWidth` and `WholePage` zooms recompute pixels per
 * millimetre from the viewport on every resize, while `Fixed` keeps the last factor.
 * `PreviewDialog` wraps the view in a toolbar and keeps its page box in step through
 * `currentPageChanged`. Printing and PDF saving pass the whole `Pages` to `print` and
 * `savePdfAsked`.
 */
#include "reports/preview_dialog.h"
#include "reports/save_pdf.h"

#include "platform/form.h"

#include <QAction>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace reports {

namespace {
// The same gap is the band above the first page, the space between pages and the minimum left
// margin when a page is wider than the view.
constexpr int kGapPx = 12;                  // grey between pages and around them
// Bounds every zoom, so a viewport narrower than two gaps cannot give a zero or negative scale; it
// falls back to 0.5.
constexpr double kMinPixelsPerMm = 0.5, kMaxPixelsPerMm = 20;
} // namespace

// --------------------------------------------------------------- PageView ---

PageView::PageView(const Layout &layout, const Pages &pages, QWidget *parent)
    : QAbstractScrollArea(parent), m_layout(layout), m_pages(pages), m_paperMm(paperSize(layout.orientation))
{
    setAccessibleName(QStringLiteral("Страницы"));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    // Only the mode is chosen here; `m_pixelsPerMm` keeps its default of 3 until `fitZoom` runs on
    // a resize.
    m_zoom = layout.fitWholePage ? Zoom::WholePage : Zoom::PageWidth;
}

QSizeF PageView::pageSizePx() const { return m_paperMm * m_pixelsPerMm; }

// Rounded up so that pages never overlap: 297 mm at 3 px/mm is 891 px, giving a step of 903.
int PageView::pageStep() const { return int(std::ceil(pageSizePx().height())) + kGapPx; }

int PageView::currentPage() const
{
    // Adding half a gap makes the value `showPage` sets, (page-1)*step, land inside that page.
    // Dividing by at least 1 guards a zero step.
    const int y = verticalScrollBar()->value() + kGapPx / 2;
    return std::clamp(y / std::max(1, pageStep()) + 1, 1, pageCount());
}

void PageView::showPage(int page)
{
    // The scroll bar clamps to its range, so near the end the last pages may stop short of the
    // top.
    page = std::clamp(page, 1, pageCount());
    verticalScrollBar()->setValue((page - 1) * pageStep());
    viewport()->update();
}

void PageView::setZoom(Zoom zoom)
{
    // The page is taken before rescaling because `pageStep` changes and the old scroll value would
    // then point into a different page.
    const int page = currentPage();
    m_zoom = zoom;
    fitZoom();
    updateScrollBars();
    showPage(page);
}

void PageView::zoomBy(double factor)
{
    const int page = currentPage();
    m_zoom = Zoom::Fixed;
    // Each step multiplies the current factor: for example 3 → 3.75 → 4.69, up to the clamp of 20.
    m_pixelsPerMm = std::clamp(m_pixelsPerMm * factor, kMinPixelsPerMm, kMaxPixelsPerMm);
    updateScrollBars();
    showPage(page);
}

void PageView::fitZoom()
{
    // Leaves one gap on each side. A 800 px wide view has 776 px of room, which is 3.7 px/mm for
    // 210 mm wide paper.
    const QSize room = viewport()->size() - QSize(2 * kGapPx, 2 * kGapPx);
    const double byWidth = room.width() / m_paperMm.width();
    const double byHeight = room.height() / m_paperMm.height();
    if (m_zoom == Zoom::PageWidth)
        m_pixelsPerMm = byWidth;
    else if (m_zoom == Zoom::WholePage)
        m_pixelsPerMm = std::min(byWidth, byHeight);
    // In `Fixed` mode neither branch runs, so the kept factor is only re-clamped.
    m_pixelsPerMm = std::clamp(m_pixelsPerMm, kMinPixelsPerMm, kMaxPixelsPerMm);
}

void PageView::updateScrollBars()
{
    const QSizeF page = pageSizePx();
    // Each page plus the gap after it, plus the leading gap. Three pages at a step of 903 give
    // 2721 px.
    const int contentHeight = pageCount() * pageStep() + kGapPx;
    const int contentWidth = int(std::ceil(page.width())) + 2 * kGapPx;
    // If the content is shorter than the view, the range collapses to 0 and no scrolling happens.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(std::max(1, viewport()->height() / 10));
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void PageView::resizeEvent(QResizeEvent *event)
{
    // The page is read before the base class resizes, while the scroll value still matches the old
    // scale.
    const int page = currentPage();
    QAbstractScrollArea::resizeEvent(event);
    fitZoom();
    updateScrollBars();
    // A fixed zoom keeps the raw scroll position, because its scale did not change.
    if (m_zoom != Zoom::Fixed)
        showPage(page);
}

// The deltas are ignored because painting works only from the scroll bar values, so the whole
// viewport is repainted. The signal fires only on a real page change, and page 1 at start emits
// nothing.
void PageView::scrollContentsBy(int, int)
{
    viewport()->update();
    const int page = currentPage();
    if (page != m_lastCurrent) {
        m_lastCurrent = page;
        emit currentPageChanged(page);
    }
}

void PageView::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+Home / Ctrl+End (or Home / End) go to the first and last page.
    if (event->key() == Qt::Key_Home)
        showPage(1);
    else if (event->key() == Qt::Key_End)
        showPage(pageCount());
    else
        QAbstractScrollArea::keyPressEvent(event);
}

// Arrow and Page Up/Down keys fall through to the scroll area's own handling.
void PageView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), QColor(160, 160, 160));
    const QSizeF page = pageSizePx();
    const int step = pageStep();
    const int top = verticalScrollBar()->value();
    // Centres the paper when the view is wider than it; otherwise the paper starts one gap from
    // the left and moves with the horizontal scroll.
    const double left = std::max<double>(kGapPx, (viewport()->width() - page.width()) / 2) - horizontalScrollBar()->value();
    // Only the pages that cross the part to be painted are drawn.
    const int first = std::max(0, (top + event->rect().top() - kGapPx) / std::max(1, step));
    // With top 0, an exposed height of 0–599 and a step of 903, both `first` and `last` are 0, so
    // only page 1 is drawn.
    const int last = std::min(pageCount() - 1, (top + event->rect().bottom()) / std::max(1, step));
    for (int i = first; i <= last; ++i) {
        const QRectF paper(left, kGapPx + double(i) * step - top, page.width(), page.height());
        // Skips a page whose index falls in range but whose paper lies only in the exposed gap.
        if (paper.intersects(event->rect()))
            drawPage(painter, i + 1, paper);
    }
}

void PageView::drawPage(QPainter &painter, int page, const QRectF &paper)
{
    // A shadow 3 px down and right, filled before the white paper covers most of it.
    painter.fillRect(paper.translated(3, 3), QColor(110, 110, 110));
    painter.fillRect(paper, Qt::white);
    // `save`/`restore` keeps the clip and scale from leaking into the next page's rectangle or
    // into the grey ground.
    painter.save();
    painter.setClipRect(paper);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    // The page is drawn in the screen's own units (fonts in points come out
    // right) and scaled to the zoom.
    const double screenDotsPerMm = viewport()->logicalDpiY() / 25.4;
    painter.translate(paper.topLeft() + QPointF(kMarginMm, kMarginMm) * m_pixelsPerMm);
    // At 96 dpi the screen has 3.78 dots/mm, so a zoom of 3 px/mm scales the drawing by about
    // 0.79.
    painter.scale(m_pixelsPerMm / screenDotsPerMm, m_pixelsPerMm / screenDotsPerMm);
    QStringList texts;
    PagePainter(painter, m_layout.fontPoints, screenDotsPerMm).paint(m_pages, page, &texts);
    painter.restore();
    // The texts are replaced on every repaint, while the set keeps `m_drawnOrder` holding each
    // page once, in order of first drawing.
    m_drawnTexts.insert(page, texts);
    if (!m_drawn.contains(page)) {
        m_drawn.insert(page);
        m_drawnOrder.append(page);
    }
}

// ---------------------------------------------------------- PreviewDialog ---

PreviewDialog::PreviewDialog(const Layout &layout, const Pages &pages, QWidget *parent)
    : QDialog(parent), m_layout(layout), m_pages(pages)
{
    setWindowTitle(layout.title);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // The view exists before `addToolBar`, whose lambdas reach `m_view`. The bar is added to the
    // box first, so it sits above the view.
    m_view = new PageView(m_layout, m_pages, this);
    addToolBar();
    box->addWidget(m_view, 1);
    connect(m_view, &PageView::currentPageChanged, this, &PreviewDialog::pageShown);

    // The default size is shrunk to fit the primary screen's free area when that is smaller.
    QSize size(980, 760);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
    m_view->setFocus();
}

void PreviewDialog::addToolBar()
{
    auto *bar = new QToolBar(this);
    layout()->addWidget(bar);
    // The helper names each action so that it can be found by object name, and wires its trigger
    // to the given handler.
    auto action = [&](const QString &name, const QString &text, auto handler) {
        QAction *a = bar->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    // What is wanted most comes first: a narrow window folds the rest away.
    action(QStringLiteral("print"), QStringLiteral("Печать"), [this] { printPages(); })->setShortcut(QKeySequence::Print);
    action(QStringLiteral("savePdf"), QStringLiteral("Сохранить в PDF"), [this] { savePdf(); });
    action(QStringLiteral("close"), QStringLiteral("Закрыть"), [this] { reject(); });
    bar->addSeparator();
    action(QStringLiteral("firstPage"), QStringLiteral("Первая"), [this] { m_view->showPage(1); });
    // On page 1 this asks for page 0, which `showPage` clamps back to 1.
    action(QStringLiteral("previousPage"), QStringLiteral("Предыдущая"), [this] { m_view->showPage(m_view->currentPage() - 1); });
    m_pageBox = new QSpinBox(bar);
    // At least 1 keeps the range valid for a report with no pages.
    m_pageBox->setRange(1, std::max(1, m_pages.count));
    m_pageBox->setAccessibleName(QStringLiteral("Страница"));
    // `valueChanged` fires only on Enter or leaving the box, not on each digit typed.
    m_pageBox->setKeyboardTracking(false);
    bar->addWidget(m_pageBox);
    m_ofPages = new QLabel(QStringLiteral(" из %1 ").arg(m_pages.count), bar);
    bar->addWidget(m_ofPages);
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int page) {
        if (page != m_view->currentPage())
            m_view->showPage(page);
    });
    action(QStringLiteral("nextPage"), QStringLiteral("Следующая"), [this] { m_view->showPage(m_view->currentPage() + 1); });
    action(QStringLiteral("lastPage"), QStringLiteral("Последняя"), [this] { m_view->showPage(m_view->pageCount()); });
    bar->addSeparator();
    action(QStringLiteral("fitWidth"), QStringLiteral("По ширине"), [this] { m_view->setZoom(PageView::Zoom::PageWidth); });
    action(QStringLiteral("fitPage"), QStringLiteral("Страница целиком"), [this] { m_view->setZoom(PageView::Zoom::WholePage); });
    action(QStringLiteral("zoomIn"), QStringLiteral("Крупнее"), [this] { m_view->zoomBy(1.25); })->setShortcut(QKeySequence::ZoomIn);
    action(QStringLiteral("zoomOut"), QStringLiteral("Мельче"), [this] { m_view->zoomBy(0.8); })->setShortcut(QKeySequence::ZoomOut);
}

void PreviewDialog::pageShown(int page)
{
    // Blocks the box's `valueChanged`, so updating it from a scroll does not call `showPage` and
    // snap a half-scrolled page to the top.
    const QSignalBlocker quiet(m_pageBox);
    m_pageBox->setValue(page);
}

void PreviewDialog::printPages()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(pageLayout(m_layout));
    printer.setDocName(m_layout.title);
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, m_pages.count);
    // Prints only when the dialog is accepted. The page range the user may pick is limited to
    // 1..count.
    if (platform::execModal(&dialog) == QDialog::Accepted)
        print(printer, m_layout, m_pages);
}

void PreviewDialog::savePdf()
{
    // In the documents folder, as the workbooks; the person is told where it went.
    savePdfAsked(this, m_layout, m_pages);
}

} // namespace reports
