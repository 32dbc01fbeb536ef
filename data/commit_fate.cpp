#include "data/commit_fate.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

#include <cstring>

namespace data {

bool ServerFacts::sameServerAs(const ServerFacts &other) const
{
    // A promotion (or a restore) starts a new timeline, so a server reached
    // under the same address but on another timeline is another history.
    return !timeline.isEmpty() && timeline == other.timeline && host == other.host && port == other.port;
}

namespace {

// A standby name as synchronous_standby_names writes it: quoted names keep
// their spelling, the server compares them without regard to case anyway.
QString standbyName(QString n)
{
    n = n.trimmed();
    if (n.size() >= 2 && n.startsWith(u'"') && n.endsWith(u'"'))
        n = n.mid(1, n.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return n.toLower();
}

} // namespace

bool standbyConfirmedEverything(const QString &standbys, const QString &commit, const QString &name)
{
    static const QStringList waiting = {QStringLiteral("on"), QStringLiteral("remote_apply"),
                                        QStringLiteral("remote_write")};
    if (!waiting.contains(commit.trimmed().toLower()) || name.trimmed().isEmpty())
        return false;
    static const QRegularExpression counted(QStringLiteral("^\\s*(?:(first|any)\\s+)?(\\d+)\\s*\\((.*)\\)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    int required = 1;
    QString list = standbys;
    if (const QRegularExpressionMatch m = counted.match(standbys); m.hasMatch()) {
        required = m.captured(2).toInt();
        list = m.captured(3);
    }
    QStringList names;
    for (const QString &n : list.split(u',', Qt::SkipEmptyParts))
        names << standbyName(n);
    if (names.isEmpty() || names.contains(QStringLiteral("*")))
        return false;
    // With fewer answers required than names, any one of them may have
    // been left out of a given commit.
    return required >= names.size() && names.contains(standbyName(name));
}

bool holdsEverythingConfirmed(const ServerFacts &before, const ServerFacts &now)
{
    if (now.sameServerAs(before))
        return true;
    const bool promotedSince = !now.timeline.isEmpty() && now.timeline != before.timeline;
    return promotedSince && standbyConfirmedEverything(before.syncStandbys, before.syncCommit, now.clusterName);
}

QByteArray newActionMark()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char *>(words), sizeof words);
    // Version 4, variant 1: what a uuid of random bits says of itself.
    bytes[6] = char((bytes[6] & 0x0F) | 0x40);
    bytes[8] = char((bytes[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(bytes).toByteArray(QUuid::WithoutBraces);
}

} // namespace data
