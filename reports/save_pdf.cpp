/*
 * Builds the proposed PDF path from a report's title and runs the modal save dialog for both kinds
 * of report input. proposedPdfPath makes a file name out of the title and places it in the
 * spreadsheet output folder. askAndWrite creates that folder, shows the dialog, calls the given
 * writer and reports the outcome in a message box. The two savePdfAsked overloads differ only in
 * which saveAsPdf they hand over as the writer.
 */
#include "reports/save_pdf.h"

#include "platform/form.h"
#include "platform/messages.h"
#include "reports/spreadsheet.h"

#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>

#include <functional>

namespace reports {

QString proposedPdfPath(const Layout &layout)
{
    QString name = layout.title.trimmed();
    // Characters forbidden in Windows file names become underscores, so a title "Смена 1/2"
    // proposes "Смена 1_2.pdf".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    if (name.isEmpty())
        name = QStringLiteral("Отчет");
    return QDir(Spreadsheet::outputFolderPath()).filePath(name + QStringLiteral(".pdf"));
}

namespace {

QString askAndWrite(QWidget *parent, const Layout &layout, const std::function<bool(const QString &)> &write)
{
    const QString proposed = proposedPdfPath(layout);
    // The folder is created first so the dialog can start in it even before anything has been
    // saved there.
    QDir().mkpath(QFileInfo(proposed).absolutePath());
    QFileDialog dialog(parent, QStringLiteral("Сохранить в PDF"), QFileInfo(proposed).absolutePath(),
                       QStringLiteral("PDF (*.pdf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(proposed);
    // Cancel, or an accepted dialog with no file, returns an empty path and writes nothing.
    if (platform::execModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().constFirst();
    if (!write(path)) {
        platform::MessageBox(QStringLiteral("Не удалось записать файл\n%1").arg(QDir::toNativeSeparators(path)),
                             QStringLiteral("Ошибка"), 16);
        return {};
    }
    platform::MessageBox(QStringLiteral("Отчет сохранен в файл\n%1").arg(QDir::toNativeSeparators(path)),
                         QStringLiteral("Сообщение"), 64);
    return path;
}

} // namespace

QString savePdfAsked(QWidget *parent, const Layout &layout, const Table &table)
{
    // The lambda captures by reference; it runs inside askAndWrite before this call returns, so
    // layout and table are still alive.
    return askAndWrite(parent, layout, [&](const QString &path) { return saveAsPdf(path, layout, table); });
}

QString savePdfAsked(QWidget *parent, const Layout &layout, const Pages &pages)
{
    return askAndWrite(parent, layout, [&](const QString &path) { return saveAsPdf(path, layout, pages); });
}

} // namespace reports
