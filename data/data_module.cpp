/*
 * Builds the program's shared data module: one connection (ADO_DB), the command carriers and every
 * shared dataset, each given its statement text or table name and, where a screen sorts or filters
 * it, its server order or filter. Statement texts are kept as UTF-16 raw literals, and the
 * per-shift variants are made from one text by swapping the shift number. Construction sets a
 * connection string but opens nothing: the login window opens the connection, and screens open the
 * datasets. create() publishes the instance in the global DataModule6. NormalizeDecimal checks a
 * decimal typed by the user before it is spliced into statement text.
 */
#include "data/data_module.h"
#include "data/errors.h"

#include <QRegularExpression>

// The pointer screens reach the module by. create() sets it, and the destructor clears it only
// while it still names that instance.
TDataModule6 *DataModule6 = nullptr;

namespace {

// Statement texts of the shared datasets.
const char16_t *const k_Smena1 = uR"SQL(select smena.id, smena.data, smena.smena, smena.i_id, smena.o_id, smena.w_id, smena.cena,person.s_caption fio, ii1.marka, ot.s_caption vid_oper, (SELECT (CASE id_state WHEN 0 THEN 'Готовая продукция' ELSE 'Заготовки' END)) as nmn, o.id, smena.kol_vo, smena.brak, round((kol_vo::numeric-brak::numeric)*smena.cena::numeric, 2) as summa, smena.prize,time, smena.ok, date(vvod) as vvod, smena.id_doc, smena.id_doc_item, smena.f_gds_qty_use, smena.id_gds_use, smena.id_cons_use, ii.marka as s_caption_color from cmn_contractor.person person,cmn_inventory_items.inventory_items ii1, mnf_operation.operation o,accounts_dep.smena, mnf_operation.operation_type ot, mnf_app.app_spec as2, cmn_inventory_items.inventory_items ii where smena.i_id=ii1.id and smena.o_id=o.id and ii.id = as2.id_ral and as2.id_ii = ii1.id and as2.id=smena.id_doc_item and o.id_type=ot.id and smena.smena=1 and smena.data=:data and ok!=:OK and smena.w_id= person.id order by  ii1.marka, fio,ot.s_caption, o.id)SQL";
// The month and year come from the dataset's parameters mnth and yea. In SQL a NULL in any of
// d1..d31 makes summ NULL for that row.
const char16_t *const k_H_Tabel_1 = uR"SQL(select person.s_caption fio, h_tabel.*,(d1+d2+d3+d4+d5+d6+d7+d8+d9+d10+d11 +d12+d13+d14+d15+d16+d17+d18+d19+d20+d21+d22+d23+d24+d25 +d26+d27+d28+d29+d30+d31) as summ from accounts_dep.h_tabel, cmn_contractor.person where h_tabel.w_id=person.s_code::integer and h_tabel.smena=1 and month=:mnth and year=:yea order by fio)SQL";
// Inner joins: an employee with no matching staff position, department or role row is not listed.
const char16_t *const k_workers = uR"SQL(SELECT person.s_caption, s_second_name, s_first_name, s_third_name, b_employee, person.id, staff.s_caption s_staffpos, staff.id staff_id, dep.s_caption s_department, dep.id dep_id , roles.s_caption s_role, roles.id role_id FROM hrms_staffpos.staffpos staff, cmn_contractor.person person, cmn_department.department dep, adm_role.roles roles where person.b_employee = true and staff.id=person.id_staffpos and dep.id=person.id_department and roles.id = person.id_role order by s_caption)SQL";
// The join on id_parent leaves out departments whose parent has no row in v_department. The
// closing ";" is accepted because a query text may hold several statements.
const char16_t *const k_department = uR"SQL(select d.*, d1.s_caption s_parent from cmn_department.department d, cmn_department.v_department d1 where d.id_parent = d1.id order by s_caption;)SQL";
const char16_t *const k_staffpos = uR"SQL(SELECT s.*, d.s_caption s_dep FROM hrms_staffpos.staffpos s, cmn_department.department d where d.id=s.id_department order by s.s_caption)SQL";
const char16_t *const k_role = uR"SQL(select *, case when b_active then '+' else '-' end as yesno from adm_role.roles order by s_caption)SQL";
const char16_t *const k_nomenclature = uR"SQL(select n.*, d.s_caption s_department from cmn_inventory_items.nomenclature n, cmn_department.department d where d.id=n.id_department order by s_caption)SQL";
// An item with several tech processes comes back once per process through the pt2 join, while
// tp_cnt counts them. The ORDER BY here is what SetServerOrder("marka, s_nom ASC") below declares
// to the client.
const char16_t *const k_inventory_items = uR"SQL(select ii.*, (CASE ii.ral WHEN true THEN '+' END) as s_ral, it.s_caption as s_type, n.s_caption as s_nom,  m.s_identification, (select count(pt.id) from  mnf_proc_tech.proc_tech pt where pt.id_inventory_items = ii.id) as tp_cnt,pt2.id_gds, ii2.marka as s_caption_gds from cmn_inventory_items.inventory_items ii left join cmn_inventory_items.ii_type it on ii.id_type = it.id left join cmn_inventory_items.nomenclature n on ii.id_nom = n.id left join  cmn_msm.msm m on m.id = ii.id_msm left join mnf_proc_tech.proc_tech pt2 on ii.id=pt2.id_inventory_items left join cmn_inventory_items.inventory_items ii2 on ii2.id=pt2.id_gds where ii.id<>0 order by lower(ii.marka) collate "ru-RU-x-icu" nulls first, lower(n.s_caption) collate "ru-RU-x-icu" nulls first)SQL";
const char16_t *const k_operation_type = uR"SQL(select * from mnf_operation.operation_type order by s_caption)SQL";
// The parameter id_proc_tech must be set before the dataset opens. Only the operations of that one
// tech process are listed.
const char16_t *const k_operation = uR"SQL(select distinct o.*, ot.s_caption s_type, ii.marka, os.s_caption s_state from mnf_operation.operation o, mnf_operation.operation_type ot, cmn_inventory_items.inventory_items ii, mnf_operation.operation_state os where ii.id=o.id_inventory_items and ot.id = o.id_type and o.id_proc_tech = :id_proc_tech and os.id = o.id_state order by orderby)SQL";
// full_price is 0, not NULL, for a tech process with no operations, because of the left outer join
// and the case expression.
const char16_t *const k_proc_tech = uR"SQL(select (case when sum(o.price) is null then 0 else sum(o.price) end) as full_price, pt.id, pt.s_caption, ii.marka as s_ii, pt.id_inventory_items, pt.id_gds, ii2.marka s_gds from mnf_proc_tech.proc_tech pt left outer join mnf_operation.operation o on pt.id = o.id_proc_tech left join cmn_inventory_items.inventory_items ii on  ii.id = pt.id_inventory_items left join cmn_inventory_items.inventory_items ii2 on  ii2.id = pt.id_gds group by pt.id, ii.marka, ii2.marka order by s_ii)SQL";
const char16_t *const k_jur_person = uR"SQL(select jp.* from cmn_contractor.jur_person jp order by jp.s_caption)SQL";
// Only departments of type 1 or 2 are read as warehouses. balance is count minus reserve: count 10
// and reserve 3 give 7.
const char16_t *const k_stock = uR"SQL(select s.*, (s.count-s.reserve) as balance, ii.marka as ii_caption, d.s_caption d_caption from stk_stocks.stock s, cmn_inventory_items.inventory_items ii, cmn_department.department d where s.id_ii = ii.id and s.id_stock =d.id and (d."type" =2 or d."type" =1) order by lower(ii.marka) collate "ru-RU-x-icu" nulls first)SQL";
// cnt_accept counts the lines of each incoming document that are not yet accepted. A document with
// all lines accepted shows 0.
const char16_t *const k_stock_in = uR"SQL(select si.*, jp.s_full_caption as jp_caption, d.s_caption as dep_caption, (select count(si2.id) from stk_stocks.spec_in si2 where si2.accept = false and si.id=si2.id_stock_in) as cnt_accept from stk_stocks.stock_in si, cmn_contractor.jur_person jp, cmn_department.department d where si.id_jur_pers = jp.id and si.id_department = d.id and d."type" <>0 group by si.id, jp.s_full_caption, d.s_caption order by si.date_in desc, si.id)SQL";
const char16_t *const k_spec_out = uR"SQL(SELECT ii.marka, ii.id as ii_id, ii.id_nom, d.s_caption , id_stock_out, id_stock, cnt_gds, d_datetime, so.accept, so.id, so.id_app_doc, m.s_identification as msm_caption, as2.id_ral, case when so.accept then 'Да' else 'Нет' end as yesno, id_app_spec, ii.ral_cons, so.price, so.price*so.cnt_gds::t_money as all_price_gds FROM stk_stocks.spec_out so, cmn_inventory_items.inventory_items ii, cmn_msm.msm m, cmn_department.department d, mnf_app.app_spec as2 where ii.id = so.id_gds and ii.id_msm = m.id and d.id = so.id_stock and as2.id=id_app_spec order by so.accept, id_app_spec, ii.marka)SQL";
// Only documents whose id_app_doc is 0 are listed. s_state names states 0 and 1 and is empty for
// any other.
const char16_t *const k_app_doc = uR"SQL(SELECT ad.*, jp.s_full_caption s_jp_caption, p.s_caption s_person_caption, jp.id as id_jp, case when ad.state=0 then 'Оформление' when ad.state=1 then 'Отгружено' else '' end as s_state FROM mnf_app.app_doc ad, cmn_contractor.jur_person jp, cmn_contractor.person p where ad.id_jur_person = jp.id and ad.id_person = p.id and ad.id_app_doc =0 order by ad.d_date desc nulls last, lower(p.s_caption) collate "ru-RU-x-icu" nulls first)SQL";
// stk_gds and stk_ral: the free stock summed per stock row (two warehouses
// holding the same free quantity both count).
const char16_t *const k_app_spec = uR"SQL(SELECT distinct as1.id, case when ad1.id isnull then '' else 'В работе' end as id_ad, case when ps.id isnull then '' else 'В закупке' end as id_ps, as1.cnt-as1.done as cnt_done, as1.cnt, as1.done, as1.id_ii, as1.price, ii.marka ii_s_caption, m.s_identification as msm_s_caption, as1.id_app_doc, ii.ral_cons, as1.job_price, as1.gds_price, as1.cost_price, (ii.ral_cons*as1.cnt)::t_money as ral_need, ii2.marka as ral_s_caption, (ii.massa*as1.cnt)::t_money as gds_need, ii1.marka as gds_s_caption, ii1.id as id_gds, ii1.id_type as id_type_gds, case when ad.id_app_doc=0 then NULL else ad.id_app_doc end  as ad_id_app_doc, ad.d_mnf, ad.d_out, ad.id_jur_person, ad.id_person,ad.id_app_spec, (select COALESCE(sum(s.count-s.reserve),0) as stk_gds from stk_stocks.stock s where s.id_ii in (select pt.id_gds from mnf_proc_tech.proc_tech pt where pt.id_inventory_items = ii.id)), (select coalesce(sum(s.count-s.reserve),0) as stk_ral from stk_stocks.stock s where s.id_ii = as1.id_ral), case when as1.accept then 'Да' else 'Нет' end as yesno,as1.accept, (ii.massa)::t_money as massa_1gds, as1.id_ral, case when as1.accept_stock=2 then 'Да' else 'Нет' end as yesno_stk,as1.accept_stock, as1.state, case when as1.state=0 then 'Оформление' when as1.state=1 then 'Склад' when as1.state=2 then 'Пр-во' when as1.state=3 then 'Готово' when as1.state=4 then 'Отгрузка' when as1.state=5 then 'Отгружено' else '' end as s_state FROM cmn_inventory_items.inventory_items ii, cmn_msm.msm m, cmn_inventory_items.inventory_items ii1, mnf_proc_tech.proc_tech pt left join mnf_app.app_spec as1 on as1.id_ii = :ii_id2 left join mnf_app.app_doc ad on ad.id = as1.id_app_doc left join cmn_inventory_items.inventory_items ii2 on ii2.id = as1.id_ral left join mnf_app.app_doc ad1 on ad1.id_app_spec = as1.id left join stk_purchase.purchase_spec ps on ps.id_app_spec = as1.id where m.id = ii.id_msm and pt.id_inventory_items = ii.id and ii.id = :ii_id1 and ii1.id=pt.id_gds order by as1.accept, as1.id_app_doc, as1.id)SQL";
// The login check reads the user by the parameter s_name.
const char16_t *const k_user = uR"SQL(select * from adm_user.users u where s_name = :s_name)SQL";

// QString::fromUtf16 without a length reads up to the terminating zero of the literal.
QString text(const char16_t *t) { return QString::fromUtf16(t); }

} // namespace

// Members are built in declaration order, and ADO_DB is declared before every carrier and dataset,
// so the address each one receives already names a built connection.
TDataModule6::TDataModule6(QObject *parent)
    : QObject(parent),
      cmd_all(&ADO_DB), H_Tabel_ins(&ADO_DB), Control(&ADO_DB, this),
      Smena1(&ADO_DB, this), Smena2(&ADO_DB, this), Smena3(&ADO_DB, this), Smena4(&ADO_DB, this),
      H_Tabel_1(&ADO_DB, this), H_Tabel_2(&ADO_DB, this), H_Tabel_3(&ADO_DB, this),
      workers(&ADO_DB, this), department(&ADO_DB, this), staffpos(&ADO_DB, this), role(&ADO_DB, this),
      nomenclature(&ADO_DB, this), inventory_items(&ADO_DB, this), operation_type(&ADO_DB, this),
      operation(&ADO_DB, this), proc_tech(&ADO_DB, this), jur_person(&ADO_DB, this), msm(&ADO_DB, this),
      stock(&ADO_DB, this), stock_in(&ADO_DB, this), spec_out(&ADO_DB, this), app_doc(&ADO_DB, this),
      app_spec(&ADO_DB, this), user(&ADO_DB, this), ver(&ADO_DB, this)
{
    // Only the string is set. No connection is attempted until the login window opens it with its
    // own string.
    ADO_DB.setConnectionString(designConnectionString());

    // Smena2 and Smena3 are derived from this text by replacing the exact substring
    // "smena.smena=1". If the text ever spells that condition differently, the replacements find
    // nothing and the variants silently stay on shift 1.
    const QString smena = text(k_Smena1);
    Smena1.SetSQL(smena);
    QString s2 = smena;
    s2.replace(QStringLiteral("smena.smena=1"), QStringLiteral("smena.smena=2")).replace(QStringLiteral(":OK"), QStringLiteral(":ok"));
    Smena2.SetSQL(s2);
    QString s3 = smena;
    s3.replace(QStringLiteral("smena.smena=1"), QStringLiteral("smena.smena=3")).replace(QStringLiteral(":OK"), QStringLiteral(":ok"));
    Smena3.SetSQL(s3);
    Smena4.SetSQL(smena);

    const QString tabel = text(k_H_Tabel_1);
    H_Tabel_1.SetSQL(tabel);
    // The same derivation for the time sheet: the substring "h_tabel.smena=1" must appear verbatim
    // for the shift-2 and shift-3 lists to differ.
    H_Tabel_2.SetSQL(QString(tabel).replace(QStringLiteral("h_tabel.smena=1"), QStringLiteral("h_tabel.smena=2")));
    H_Tabel_3.SetSQL(QString(tabel).replace(QStringLiteral("h_tabel.smena=1"), QStringLiteral("h_tabel.smena=3")));

    workers.SetSQL(text(k_workers));
    department.SetSQL(text(k_department));
    staffpos.SetSQL(text(k_staffpos));
    role.SetSQL(text(k_role));
    nomenclature.SetSQL(text(k_nomenclature));
    inventory_items.SetSQL(text(k_inventory_items));
    // The big lists come ordered by the server as their screens sort them
    // on open, so the client need not sort them again.
    inventory_items.SetServerOrder(QStringLiteral("marka, s_nom ASC"));
    operation_type.SetSQL(text(k_operation_type));
    operation.SetSQL(text(k_operation));
    proc_tech.SetSQL(text(k_proc_tech));
    jur_person.SetSQL(text(k_jur_person));
    // A table dataset reads "select * from" the table, and its table name lets Post write edited
    // rows back.
    msm.SetTableName(QStringLiteral("cmn_msm.msm"));

    stock.SetSQL(text(k_stock));
    // Must match the ORDER BY of k_stock, which sorts by lower(ii.marka) into ii_caption. The
    // dataset skips client sorting only when the screen's sort equals this order.
    stock.SetServerOrder(QStringLiteral("ii_caption ASC"));
    stock_in.SetSQL(text(k_stock_in));
    spec_out.SetSQL(text(k_spec_out));
    app_doc.SetSQL(text(k_app_doc));
    // Declared after SetSQL because SetServerOrder ties the order to the statement text in force
    // when it is called.
    app_doc.SetServerOrder(QStringLiteral("d_date DESC, s_person_caption ASC"));
    app_spec.SetSQL(text(k_app_spec));
    // The filter is stored but left off. Once a screen switches filtering on, only requests with
    // work left (cnt minus done above 0) are shown.
    app_spec.SetFilter(QStringLiteral("cnt_done>0"));
    app_spec.SetFiltered(false);

    user.SetSQL(text(k_user));
    // A table dataset on ver; the handshake reads the decimal separator from it into
    // SqlDecimalSeparator.
    ver.SetTableName(QStringLiteral("ver"));
}

TDataModule6::~TDataModule6()
{
    // Deleting an older instance after create() has made a newer one leaves the global pointing at
    // the newer one.
    if (DataModule6 == this) DataModule6 = nullptr;
}

TDataModule6 *TDataModule6::create(QObject *parent)
{
    // The instance belongs to parent under QObject ownership; the global only points at it.
    DataModule6 = new TDataModule6(parent);
    return DataModule6;
}

QString TDataModule6::designConnectionString()
{
    return data::dataSourceConnectionString(QStringLiteral("melvix_erp_dev"), QStringLiteral("sys"), QStringLiteral("wadrelu"));
}

// An empty text skips the checks and goes straight to data::normalizeDecimal. The pattern accepts
// an optional sign, then digits with at most one "," or "." and optional decimals, or a separator
// followed by digits. So "12,5", "5." and ".5" pass, while "1,5,5", "," and "1e3" are refused.
QString TDataModule6::NormalizeDecimal(const QString &number, int maxIntegerDigits) const
{
    // Only a plain decimal may reach the statement text: "1,5,5" or "," would
    // end the value early or break the statement.
    static const QRegularExpression plain(QStringLiteral("^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)$"));
    if (!number.isEmpty()) {
        const QRegularExpressionMatch m = plain.match(number);
        if (!m.hasMatch())
            throw data::DbError(QStringLiteral("\"%1\" не является числом.").arg(number));
        // The integer part is the text before the first separator, so ".5" gives an empty part of
        // 0 digits.
        QString whole = number.section(QRegularExpression(QStringLiteral("[.,]")), 0, 0);
        // The sign and leading zeros do not count toward the limit: "-0012,5" leaves "12", which
        // is 2 digits, and 23 significant digits exceed the default of 22.
        whole.remove(QRegularExpression(QStringLiteral("^[+-]?0*")));
        if (whole.size() > maxIntegerDigits)
            throw data::DbError(QStringLiteral("Число %1 слишком велико.").arg(number));
    }
    // The conversion itself (separator to point, empty to "0") is done by data::normalizeDecimal.
    return data::normalizeDecimal(number);
}
