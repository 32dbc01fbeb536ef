/*
 * Finds, reads and rewrites the per-user style file without opening anything that is not a regular
 * file. readStyleName checks the path with isRegularOrMissing, reads at most kConfigReadLimit
 * bytes through readFileHead and takes the first line from them. A missing or unopenable file is
 * recreated by writeStyleName, and an empty first line gets the default appended. An unusable file
 * is left untouched and reported once per path by reportUnusableConfigFile. styleFilePath creates
 * its folder on every call.
 */
#include "shell/style_file.h"

#include "platform/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>

namespace shell {

namespace {
const char kDefaultStyle[] = "Windows";

// Appends the default line, on a line of its own, to a regular file.
void appendDefaultStyle(const QString &path)
{
    QFile out(path);
    // ReadWrite keeps the existing contents; only the last byte is read and the default is added
    // after it.
    if (!out.open(QIODevice::ReadWrite))
        return;
    bool needsNewline = false;
    // Example: a file that ends in a space and has no newline gets "\n" before "Windows\n". An
    // empty file gets just "Windows\n".
    if (out.size() > 0 && out.seek(out.size() - 1))
        needsNewline = out.read(1) != "\n";
    // The one-byte read moved the position, so seeking to the end again makes the write append
    // instead of overwrite.
    out.seek(out.size());
    QTextStream ts(&out);
    if (needsNewline)
        ts << '\n';
    ts << kDefaultStyle << '\n';
}

} // namespace

QString styleFilePath()
{
    // A non-empty MELVIX_CONFIG_DIR is used as is on every platform.
    QString dir = qEnvironmentVariable("MELVIX_CONFIG_DIR");
    if (dir.isEmpty()) {
#ifdef Q_OS_WIN
        dir = qEnvironmentVariable("APPDATA");
#else
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/melvix-erp");
#endif
    }
    // mkpath's result is ignored. A folder that cannot be made shows up later as a file that
    // cannot be opened.
    QDir().mkpath(dir);
    return dir + QStringLiteral("/t_style.txt");
}

bool isRegularOrMissing(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() && !info.exists())
        return false;                   // a dangling link: writing would create its target
    // exists() and isFile() follow links, so a link to a regular file passes, while a directory or
    // device fails.
    return !info.exists() || info.isFile();
}

std::optional<QByteArray> readFileHead(const QString &path, qint64 maxBytes)
{
    // Checked before opening: opening a pipe blocks until someone writes.
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The result can be shorter than maxBytes. readStyleName compares it with the file size to
    // detect a first line that was cut off.
    return f.read(maxBytes);
}

void reportUnusableConfigFile(const QString &path, const QString &fallback)
{
    // Static for the whole run, so a path that stays unusable is reported at most once however
    // often it is read.
    static QSet<QString> reported;
    if (reported.contains(path))
        return;
    reported.insert(path);
    platform::MessageBox(QStringLiteral("Файл настроек %1 не используется: это не обычный текстовый файл "
                                        "или его первая строка слишком длинная. %2")
                             .arg(QDir::toNativeSeparators(path), fallback),
                         QStringLiteral("Внимание"), platform::mb::IconWarning);
}

QString readStyleName()
{
    const QString path = styleFilePath();
    const QString fallback = QString::fromLatin1(kDefaultStyle);
    if (!isRegularOrMissing(path)) {
        reportUnusableConfigFile(path, QStringLiteral("Используется стиль «%1».").arg(fallback));
        return fallback;
    }
    const std::optional<QByteArray> head = readFileHead(path);
    if (!head) {
        // writeStyleName checks the path again before writing and silently skips anything that is
        // not regular.
        writeStyleName(fallback);
        return fallback;
    }
    const qsizetype lineEnd = head->indexOf('\n');
    // Example: a 10 000-byte file on one line gives 4096 bytes with no '\n', and 10 000 > 4096
    // means the line was cut off. A short file without a final newline is taken whole.
    if (lineEnd < 0 && QFileInfo(path).size() > head->size()) {
        reportUnusableConfigFile(path, QStringLiteral("Используется стиль «%1».").arg(fallback));
        return fallback;
    }
    // Carriage returns are removed anywhere in the line, so CRLF files give the bare name.
    const QString first = QString::fromUtf8(lineEnd < 0 ? *head : head->left(lineEnd)).remove(QLatin1Char('\r'));
    if (first.isEmpty()) {
        // The other lines stay where they are and the default goes at the end; this run uses the
        // default.
        appendDefaultStyle(path);
        return fallback;
    }
    return first;
}

void writeStyleName(const QString &name)
{
    const QString path = styleFilePath();
    if (!isRegularOrMissing(path))
        return;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QTextStream ts(&f);
        ts << name << '\n';
    }
}

} // namespace shell
