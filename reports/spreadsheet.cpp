/*
 * Collects a workbook in memory and writes it as .xlsx with libxlsxwriter when it is shown. open
 * resets the sheets to one empty sheet and must come first. writeCell stores cells in per-sheet
 * maps keyed by row and column and can refit the column's width. show picks a file name in the
 * output folder that no file has yet, calls saveAs and hands the file to the opener. The output
 * folder, opener and clock live in function-local statics shared by every Spreadsheet; the static
 * setters change them, and when unset they fall back to documents, the desktop handler and the
 * current time.
 */
#include "reports/spreadsheet.h"

#include "platform/messages.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <xlsxwriter.h>

namespace reports {

namespace {

constexpr int kMaxRows = 1048576;                // what a worksheet holds
constexpr int kMaxColumns = 16384;

// An empty folder here means the documents location; outputFolderPath resolves it.
QString &outputFolder()
{
    static QString folder;
    return folder;
}

std::function<bool(const QString &)> &opener()
{
    static std::function<bool(const QString &)> open;
    return open;
}

std::function<QDateTime()> &clock()
{
    static std::function<QDateTime()> now;
    return now;
}

QString cellError(int sheet, int column, int row)
{
    return QStringLiteral("Ошибка при записи: лист %1, столбец %2, строка %3").arg(sheet).arg(column).arg(row);
}

// Characters of the widest text in a column, as a column width.
int fittedWidth(int characters) { return qBound(4, characters + 2, 120); }

} // namespace

Spreadsheet::Spreadsheet(QString title) : m_title(std::move(title)) {}

void Spreadsheet::setOutputFolder(const QString &folder) { outputFolder() = folder; }
void Spreadsheet::setOpener(std::function<bool(const QString &)> open) { opener() = std::move(open); }
void Spreadsheet::setClock(std::function<QDateTime()> now) { clock() = std::move(now); }

bool Spreadsheet::looksNumeric(const QString &text)
{
    // Up to 15 integer digits, which a double holds exactly; longer digit strings stay text. "1.5"
    // and "-3,5" match, "1e3", "+2" and " 7" do not.
    static const QRegularExpression number(QStringLiteral("^-?\\d{1,15}([.,]\\d+)?$"));
    return number.match(text).hasMatch();
}

double Spreadsheet::numericValue(const QString &text)
{
    return QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

int Spreadsheet::open(const QString &fileName)
{
    // Any file name is refused, and the sheets and opened state stay as they were; only the empty
    // default starts a workbook.
    if (!fileName.isEmpty()) {
        platform::MessageBox(QStringLiteral("Ошибка открытия файла Microsoft Excel."), QStringLiteral("Ошибка"),
                             platform::mb::IconError);
        return -1;
    }
    // Reopening discards every cell and fitted width and forgets the last saved path.
    m_sheets = {Sheet{}};
    m_opened = true;
    m_saved.clear();
    return 1;
}

int Spreadsheet::writeCell(int sheet, int column, int row, const QString &text)
{
    return writeCell(sheet, column, row, text, false, false, false);
}

int Spreadsheet::writeCell(int sheet, int column, int row, const QString &text, bool asText, bool autoFit, bool bold)
{
    // Empty text reports success before any check and stores nothing, so it never clears a cell
    // written earlier.
    if (text.isEmpty())
        return 1;
    if (!m_opened || sheet < 1 || sheet > m_sheets.size()) {
        platform::MessageBox(cellError(sheet, column, row), QStringLiteral("Ошибочный номер листа Microsoft Excel"),
                             platform::mb::IconError);
        return -1;
    }
    if (column < 1 || column > kMaxColumns || row < 1 || row > kMaxRows) {
        platform::MessageBox(cellError(sheet, column, row), QStringLiteral("Ошибка Microsoft Excel"),
                             platform::mb::IconError);
        return -1;
    }
    Sheet &s = m_sheets[sheet - 1];
    // insert replaces an earlier cell at the same row and column; the last write wins.
    s.cells.insert({row, column}, Cell{text, asText, bold});
    // The width is recomputed from every cell in the column, including cells written without
    // autoFit: texts of 3 and 10 characters give fittedWidth(10) = 12, a lone 1-character text
    // gets the floor of 4, and over 118 characters is capped at 120.
    if (autoFit) {
        int widest = 0;
        for (auto it = s.cells.cbegin(); it != s.cells.cend(); ++it)
            if (it.key().second == column)
                widest = qMax(widest, int(it.value().text.size()));
        s.fittedWidths[column] = fittedWidth(widest);
    }
    return 1;
}

bool Spreadsheet::saveAs(const QString &path) const
{
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook *book = workbook_new(file.constData());
    if (!book)
        return false;
    // Three shared formats cover the text and bold combinations; a plain cell passes nullptr, the
    // default format.
    lxw_format *textFormat = workbook_add_format(book);
    // "@" is the spreadsheet text format, so "007" stays as written.
    format_set_num_format(textFormat, "@");
    lxw_format *boldFormat = workbook_add_format(book);
    format_set_bold(boldFormat);
    lxw_format *boldTextFormat = workbook_add_format(book);
    format_set_bold(boldTextFormat);
    format_set_num_format(boldTextFormat, "@");

    for (int n = 0; n < m_sheets.size(); ++n) {
        const QByteArray name = QStringLiteral("Лист%1").arg(n + 1).toUtf8();
        lxw_worksheet *ws = workbook_add_worksheet(book, name.constData());
        const Sheet &s = m_sheets[n];
        for (auto it = s.fittedWidths.cbegin(); it != s.fittedWidths.cend(); ++it)
            worksheet_set_column(ws, lxw_col_t(it.key() - 1), lxw_col_t(it.key() - 1), it.value(), nullptr);
        for (auto it = s.cells.cbegin(); it != s.cells.cend(); ++it) {
            const Cell &c = it.value();
            const auto row = lxw_row_t(it.key().first - 1);
            const auto col = lxw_col_t(it.key().second - 1);
            lxw_format *format = c.asText ? (c.bold ? boldTextFormat : textFormat) : (c.bold ? boldFormat : nullptr);
            // As-text cells are always written as strings, even when they look numeric.
            if (!c.asText && looksNumeric(c.text))
                worksheet_write_number(ws, row, col, numericValue(c.text), format);
            else
                worksheet_write_string(ws, row, col, c.text.toUtf8().constData(), format);
        }
    }
    // The file is produced by workbook_close, so its result alone says whether the workbook was
    // written.
    return workbook_close(book) == LXW_NO_ERROR;
}

QString Spreadsheet::outputFolderPath()
{
    QString folder = outputFolder();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder;
}

QString Spreadsheet::freshFileName() const
{
    const QString folder = outputFolderPath();
    QDir().mkpath(folder);
    const QDateTime now = clock() ? clock()() : QDateTime::currentDateTime();
    QString title = m_title;
    title.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    // Title plus a timestamp to the second, e.g. "<title> yyyy-MM-dd HH-mm-ss"; the title gets the
    // same character replacement as PDF names.
    const QString stem = QDir(folder).filePath(title + QLatin1Char(' ') + now.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")));
    QString path = stem + QStringLiteral(".xlsx");
    // If that name exists, " (2)", " (3)" and so on are tried until a free one is found, so no
    // earlier file is overwritten.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral(" (%1).xlsx").arg(n);
    return path;
}

int Spreadsheet::show(bool visible)
{
    // Before open, or when not visible, nothing is saved and the previous savedFile() is kept.
    if (!m_opened || !visible)
        return 1;
    const QString path = freshFileName();
    if (!saveAs(path)) {
        // A partly written file is removed and savedFile() becomes empty; the return is still 1.
        QFile::remove(path);
        m_saved.clear();
        platform::MessageBox(QStringLiteral("Ошибка открытия файла Microsoft Excel.") + QLatin1Char('\n') + path,
                             QStringLiteral("Ошибка"), platform::mb::IconError);
        return 1;
    }
    m_saved = path;
    // A test opener replaces the desktop handler; the file stays saved and m_saved set even when
    // opening fails.
    const bool opened = opener() ? opener()(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (!opened)
        platform::MessageBox(QStringLiteral("Книга сохранена в файл\n%1\nПрограмма для ее просмотра не найдена: откройте файл "
                                            "в программе электронных таблиц.").arg(QDir::toNativeSeparators(path)),
                             QStringLiteral("Excel"), platform::mb::IconInformation);
    return 1;
}

} // namespace reports
