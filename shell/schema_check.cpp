#include "shell/schema_check.h"

#include "data/connection.h"
#include "data/resultset.h"

#ifndef MELVIX_SCHEMA_VERSION
#error "MELVIX_SCHEMA_VERSION is set by CMake from data/schema/migrations"
#endif

namespace shell {

int knownSchemaVersion() { return MELVIX_SCHEMA_VERSION; }

SchemaFinding inspectSchema(data::Connection &connection)
{
    // One statement that never fails for lack of a table or of a right: the
    // catalog says what is there, the version is read only where the login
    // may read it (every login may since the version that knows this check;
    // before it the table was the installer's alone, so that is older).
    const auto rs = connection.query(QStringLiteral(
        "select current_database(),"
        " (select count(*) from pg_class c join pg_namespace n on n.oid = c.relnamespace"
        "   where c.relkind in ('r', 'p', 'v') and n.nspname not in ('pg_catalog', 'information_schema')"
        "     and n.nspname not like 'pg\\_%'),"
        " to_regclass('public.ver') is not null and to_regclass('adm_user.users') is not null"
        "   and to_regclass('accounts_dep.smena') is not null,"
        " to_regclass('public.schema_version') is not null"
        "   and has_table_privilege('public.schema_version', 'select')"));
    SchemaFinding f;
    f.database = rs->text(0, 0).toString();
    const long tables = rs->text(0, 1).toString().toLong();
    const bool ours = rs->text(0, 2) == u"1";            // booleans arrive as "1"/"0"
    const bool versionReadable = rs->text(0, 3) == u"1";
    if (tables == 0) {
        f.state = SchemaState::Empty;
        return f;
    }
    if (!ours) {
        f.state = SchemaState::Foreign;
        return f;
    }
    if (versionReadable) {
        const auto v = connection.query(QStringLiteral("select coalesce(max(version), 0) from public.schema_version"));
        f.version = v->text(0, 0).toString().toInt();
    }
    if (f.version < knownSchemaVersion())
        f.state = SchemaState::Older;
    else if (f.version > knownSchemaVersion())
        f.state = SchemaState::Newer;
    return f;
}

QString schemaMessage(const SchemaFinding &f, const QString &where)
{
    const QString db = QStringLiteral("База данных «%1» (%2)").arg(f.database, where);
    const QString install = QStringLiteral("melvix-erp --db-install \"<строка подключения>\" --admin <логин>");
    switch (f.state) {
    case SchemaState::Current:
        return {};
    case SchemaState::Empty:
        return db + QStringLiteral(" пуста: в ней нет таблиц MELVIX.ERP. Администратор устанавливает в неё схему командой ")
               + install + QStringLiteral(", или укажите при запуске программы другую базу.");
    case SchemaState::Foreign:
        return db + QStringLiteral(" не является базой MELVIX.ERP: в ней нет таблиц программы. "
                                   "Проверьте источник данных или сервер и базу, указанные при запуске программы.");
    case SchemaState::Older:
        // Before the version that lets every login read it, the number
        // itself is the installer's: only "older" is known then.
        return db + QStringLiteral(" имеет старую версию схемы (%1; программе нужна версия %2). "
                                   "Работа с ней невозможна: администратор обновляет базу командой ")
                        .arg(f.version == 0 ? QStringLiteral("старше версии 6") : QStringLiteral("версия %1").arg(f.version))
                        .arg(knownSchemaVersion())
               + install + QStringLiteral(".");
    case SchemaState::Newer:
        return db + QStringLiteral(" имеет схему версии %1, новее этой программы (версия %2). "
                                   "Установите новую версию программы.")
                        .arg(f.version)
                        .arg(knownSchemaVersion());
    }
    return {};
}

} // namespace shell
