-- Every statement the screens send, with sample values from the demo data in
-- place of parameters and composed values. Run on a copy of the test database
-- as the built-in account "sys" (no superuser): each must run unchanged. The
-- administrator's statements are in admin_statements.sql.
-- Fixed queries first, then the composed statements in the order a user
-- would cause them, "Очистить базу" last.
\set ON_ERROR_STOP 1

-- Smena1
select smena.id, smena.data, smena.smena, smena.i_id, smena.o_id, smena.w_id, smena.cena,person.s_caption fio, ii1.marka, ot.s_caption vid_oper, (SELECT (CASE id_state WHEN 0 THEN 'Готовая продукция' ELSE 'Заготовки' END)) as nmn, o.id, smena.kol_vo, smena.brak, round((kol_vo::numeric-brak::numeric)*smena.cena::numeric, 2) as summa, smena.prize,time, smena.ok, date(vvod) as vvod, smena.id_doc, smena.id_doc_item, smena.f_gds_qty_use, smena.id_gds_use, smena.id_cons_use, ii.marka as s_caption_color from cmn_contractor.person person,cmn_inventory_items.inventory_items ii1, mnf_operation.operation o,accounts_dep.smena, mnf_operation.operation_type ot, mnf_app.app_spec as2, cmn_inventory_items.inventory_items ii where smena.i_id=ii1.id and smena.o_id=o.id and ii.id = as2.id_ral and as2.id_ii = ii1.id and as2.id=smena.id_doc_item and o.id_type=ot.id and smena.smena=1 and smena.data=current_date and ok!='ta' and smena.w_id= person.id order by  ii1.marka, fio,ot.s_caption, o.id;

-- H_Tabel_1
select person.s_caption fio, h_tabel.*,(d1+d2+d3+d4+d5+d6+d7+d8+d9+d10+d11 +d12+d13+d14+d15+d16+d17+d18+d19+d20+d21+d22+d23+d24+d25 +d26+d27+d28+d29+d30+d31) as summ from accounts_dep.h_tabel, cmn_contractor.person where h_tabel.w_id=person.s_code::integer and h_tabel.smena=1 and month=extract(month from current_date)::int and year=extract(year from current_date)::int order by fio;

-- workers
SELECT person.s_caption, s_second_name, s_first_name, s_third_name, b_employee, person.id, staff.s_caption s_staffpos, staff.id staff_id, dep.s_caption s_department, dep.id dep_id , roles.s_caption s_role, roles.id role_id FROM hrms_staffpos.staffpos staff, cmn_contractor.person person, cmn_department.department dep, adm_role.roles roles where person.b_employee = true and staff.id=person.id_staffpos and dep.id=person.id_department and roles.id = person.id_role order by s_caption;

-- department
select d.*, d1.s_caption s_parent from cmn_department.department d, cmn_department.v_department d1 where d.id_parent = d1.id order by s_caption;

-- staffpos
SELECT s.*, d.s_caption s_dep FROM hrms_staffpos.staffpos s, cmn_department.department d where d.id=s.id_department order by s.s_caption;

-- role
select *, case when b_active then '+' else '-' end as yesno from adm_role.roles order by s_caption;

-- nomenclature
select n.*, d.s_caption s_department from cmn_inventory_items.nomenclature n, cmn_department.department d where d.id=n.id_department order by s_caption;

-- inventory_items
select ii.*, (CASE ii.ral WHEN true THEN '+' END) as s_ral, it.s_caption as s_type, n.s_caption as s_nom,  m.s_identification, (select count(pt.id) from  mnf_proc_tech.proc_tech pt where pt.id_inventory_items = ii.id) as tp_cnt,pt2.id_gds, ii2.marka as s_caption_gds from cmn_inventory_items.inventory_items ii left join cmn_inventory_items.ii_type it on ii.id_type = it.id left join cmn_inventory_items.nomenclature n on ii.id_nom = n.id left join  cmn_msm.msm m on m.id = ii.id_msm left join mnf_proc_tech.proc_tech pt2 on ii.id=pt2.id_inventory_items left join cmn_inventory_items.inventory_items ii2 on ii2.id=pt2.id_gds where ii.id<>0 order by ii.marka;

-- operation_type
select * from mnf_operation.operation_type order by s_caption;

-- operation
select distinct o.*, ot.s_caption s_type, ii.marka, os.s_caption s_state from mnf_operation.operation o, mnf_operation.operation_type ot, cmn_inventory_items.inventory_items ii, mnf_operation.operation_state os where ii.id=o.id_inventory_items and ot.id = o.id_type and o.id_proc_tech = 3 and os.id = o.id_state order by orderby;

-- proc_tech
select (case when sum(o.price) is null then 0 else sum(o.price) end) as full_price, pt.id, pt.s_caption, ii.marka as s_ii, pt.id_inventory_items, pt.id_gds, ii2.marka s_gds from mnf_proc_tech.proc_tech pt left outer join mnf_operation.operation o on pt.id = o.id_proc_tech left join cmn_inventory_items.inventory_items ii on  ii.id = pt.id_inventory_items left join cmn_inventory_items.inventory_items ii2 on  ii2.id = pt.id_gds group by pt.id, ii.marka, ii2.marka order by s_ii;

-- jur_person
select jp.* from cmn_contractor.jur_person jp order by jp.s_caption;

-- stock
select s.*, (s.count-s.reserve) as balance, ii.marka as ii_caption, d.s_caption d_caption from stk_stocks.stock s, cmn_inventory_items.inventory_items ii, cmn_department.department d where s.id_ii = ii.id and s.id_stock =d.id and (d."type" =2 or d."type" =1);

-- stock_in
select si.*, jp.s_full_caption as jp_caption, d.s_caption as dep_caption, (select count(si2.id) from stk_stocks.spec_in si2 where si2.accept = false and si.id=si2.id_stock_in) as cnt_accept from stk_stocks.stock_in si, cmn_contractor.jur_person jp, cmn_department.department d where si.id_jur_pers = jp.id and si.id_department = d.id and d."type" <>0 group by si.id, jp.s_full_caption, d.s_caption order by si.date_in desc, si.id;

-- spec_out
SELECT ii.marka, ii.id as ii_id, ii.id_nom, d.s_caption , id_stock_out, id_stock, cnt_gds, d_datetime, so.accept, so.id, so.id_app_doc, m.s_identification as msm_caption, as2.id_ral, case when so.accept then 'Да' else 'Нет' end as yesno, id_app_spec, ii.ral_cons, so.price, so.price*so.cnt_gds::t_money as all_price_gds FROM stk_stocks.spec_out so, cmn_inventory_items.inventory_items ii, cmn_msm.msm m, cmn_department.department d, mnf_app.app_spec as2 where ii.id = so.id_gds and ii.id_msm = m.id and d.id = so.id_stock and as2.id=id_app_spec order by so.accept, id_app_spec, ii.marka;

-- app_doc
SELECT ad.*, jp.s_full_caption s_jp_caption, p.s_caption s_person_caption, jp.id as id_jp, case when ad.state=0 then 'Оформление' when ad.state=1 then 'Отгружено' else '' end as s_state FROM mnf_app.app_doc ad, cmn_contractor.jur_person jp, cmn_contractor.person p where ad.id_jur_person = jp.id and ad.id_person = p.id and ad.id_app_doc =0 order by d_date DESC;

-- app_spec
SELECT distinct as1.id, case when ad1.id isnull then '' else 'В работе' end as id_ad, case when ps.id isnull then '' else 'В закупке' end as id_ps, as1.cnt-as1.done as cnt_done, as1.cnt, as1.done, as1.id_ii, as1.price, ii.marka ii_s_caption, m.s_identification as msm_s_caption, as1.id_app_doc, ii.ral_cons, as1.job_price, as1.gds_price, as1.cost_price, (ii.ral_cons*as1.cnt)::t_money as ral_need, ii2.marka as ral_s_caption, (ii.massa*as1.cnt)::t_money as gds_need, ii1.marka as gds_s_caption, ii1.id as id_gds, ii1.id_type as id_type_gds, case when ad.id_app_doc=0 then NULL else ad.id_app_doc end  as ad_id_app_doc, ad.d_mnf, ad.d_out, ad.id_jur_person, ad.id_person,ad.id_app_spec, (select COALESCE(sum(s.count-s.reserve),0) as stk_gds from stk_stocks.stock s where s.id_ii in (select pt.id_gds from mnf_proc_tech.proc_tech pt where pt.id_inventory_items = ii.id)), (select coalesce(sum(s.count-s.reserve),0) as stk_ral from stk_stocks.stock s where s.id_ii = as1.id_ral), case when as1.accept then 'Да' else 'Нет' end as yesno,as1.accept, (ii.massa)::t_money as massa_1gds, as1.id_ral, case when as1.accept_stock=2 then 'Да' else 'Нет' end as yesno_stk,as1.accept_stock, as1.state, case when as1.state=0 then 'Оформление' when as1.state=1 then 'Склад' when as1.state=2 then 'Пр-во' when as1.state=3 then 'Готово' when as1.state=4 then 'Отгрузка' when as1.state=5 then 'Отгружено' else '' end as s_state FROM cmn_inventory_items.inventory_items ii, cmn_msm.msm m, cmn_inventory_items.inventory_items ii1, mnf_proc_tech.proc_tech pt left join mnf_app.app_spec as1 on as1.id_ii = 401 left join mnf_app.app_doc ad on ad.id = as1.id_app_doc left join cmn_inventory_items.inventory_items ii2 on ii2.id = as1.id_ral left join mnf_app.app_doc ad1 on ad1.id_app_spec = as1.id left join stk_purchase.purchase_spec ps on ps.id_app_spec = as1.id where m.id = ii.id_msm and pt.id_inventory_items = ii.id and ii.id = 401 and ii1.id=pt.id_gds order by as1.accept, as1.id_app_doc, as1.id;

-- user
select * from adm_user.users u where s_name = 'master';

-- Form303 inventory_items
select ii.*, (CASE ral WHEN true THEN '+' END) as s_ral, it.s_caption as s_type, n.s_caption as s_nom,  m.s_identification, (select count(pt.id) from  mnf_proc_tech.proc_tech pt where pt.id_inventory_items = ii.id) as tp_cnt  from cmn_inventory_items.inventory_items ii  left join cmn_inventory_items.ii_type it on ii.id_type = it.id  left join cmn_inventory_items.nomenclature n on ii.id_nom = n.id left join  cmn_msm.msm m on m.id = ii.id_msm;

-- full_price
select sum(o.price) as full_price from mnf_operation.operation o   where o.id_proc_tech = 3;

-- max_id_pt
SELECT pg_sequence_last_value('mnf_proc_tech.proc_tech_id_seq') as max_id;

-- max_num
select (case when max(o.orderby) is null then 0 else max(o.orderby) end) +1 as orderby from mnf_operation.operation o  where o.id_proc_tech=3;

-- process item list
select ii.*, (CASE ii.ral WHEN true THEN 'Да' END) as s_ral, it.s_caption as s_type, n.s_caption as s_nom, s_identification,(select count(pt.id) from  mnf_proc_tech.proc_tech pt where pt.id_inventory_items = ii.id) as tp_cnt, pt2.id_gds, ii2.marka as s_caption_gds  from cmn_inventory_items.inventory_items ii left join cmn_inventory_items.ii_type it on ii.id_type = it.id left join cmn_inventory_items.nomenclature n on ii.id_nom = n.id left join  cmn_msm.msm m on m.id = ii.id_msm left join mnf_proc_tech.proc_tech pt2 on ii.id=pt2.id_inventory_items left join cmn_inventory_items.inventory_items ii2 on ii2.id=pt2.id_gds where ii.id_type <> 0;

-- jur_person with purchase requests
SELECT distinct  jp.* FROM cmn_contractor.jur_person jp, stk_purchase.purchase_doc pd where pd.id_jur_person = jp.id  order by jp.id;

-- smena_gds_use_cnt
select count(id) as id_cnt from accounts_dep.smena_gds_use sgu where sgu.id_smena = 11;

-- Form11 app_spec
SELECT sum(as1.cnt-as1.done) as cnt_done, sum(as1.cnt) as sum_all, sum(as1.done) as done, id_ii, ii.marka as ii_s_caption, m.s_identification as msm_s_caption, format('%s - %s %s'::text, ii.marka, sum(as1.cnt-as1.done)::numeric(10,2), m.s_identification) AS s_full_caption FROM mnf_app.app_spec as1, cmn_inventory_items.inventory_items ii, cmn_msm.msm m  where id_ii = ii.id and m.id = ii.id_msm and as1.state=2 group by id_ii, ii.marka, m.s_identification;

-- app_doc_by_gds
SELECT as1.id_app_doc, as1.id as id_app_spec, (as1.cnt-as1.done) as cnt_done, (as1.cnt) as sum_all, (as1.done) as done, id_ii, ii.marka as ii_s_caption, m.s_identification as msm_s_caption, format('%s - %s %s, Заявка №%s от %s'::text, ii.marka, (as1.cnt-as1.done)::numeric(10,2), m.s_identification, ad.id, to_char(ad.d_date, 'dd.mm.yyyy')) AS s_full_caption, as1.id_ral from mnf_app.app_doc ad, mnf_app.app_spec as1, cmn_inventory_items.inventory_items ii, cmn_msm.msm m  where id_ii = ii.id and m.id = ii.id_msm and as1.state=2 and   ad.id=as1.id_app_doc  and ii.id=402;

-- tp_operation
select to2.*,ot.s_caption as vid_oper, o.price, pt.id_gds from mnf_proc_tech.tp_operation to2 left join  mnf_operation.operation o on o.id=to2.operation_id  left join mnf_operation.operation_type ot on ot.id = o.id_type left join mnf_proc_tech.proc_tech pt on pt.id = to2.tp_id  where to2.app_spec_id =3 and to2.cnt> to2.done  order by to2.orderby;

-- tp_o
select to2.*,ot.s_caption, o.price  from mnf_proc_tech.tp_operation to2 left join  mnf_operation.operation o on o.id=to2.operation_id  left join mnf_operation.operation_type ot on ot.id = o.id_type where to2.app_spec_id =3 and to2.cnt> to2.done  order by to2.orderby;

-- cnt_done
SELECT sum(as1.cnt-as1.done) as cnt_done FROM mnf_app.app_spec as1  where id = 3;

-- smena_gds_use
select o.*, ii.marka, ii.id as id_gds, (select ii1.massa*10 from cmn_inventory_items.inventory_items ii1 where ii1.id = pt.id_inventory_items)::t_money as massa, (select ral_cons*10 from cmn_inventory_items.inventory_items ii1 where ii1.id = pt.id_inventory_items)::t_money as ral_cons from mnf_operation.operation o, mnf_proc_tech.proc_tech pt, cmn_inventory_items.inventory_items ii  where o.id_proc_tech = pt.id and o.id = 8 and ii.id = pt.id_gds;

-- stock_ii_ral
select * from stk_stocks.spec_out so where id_gds =102 and  id_app_spec=3;

-- smena_max_id
select max(id) as max_id from accounts_dep.SMENA;

-- fio_smena_gds
select person_temp.id       ,person.s_caption as s_caption from accounts_dep.person_temp person_temp inner join cmn_contractor.person person on person.id = person_temp.id_person where person_temp.id_smena = 11;

-- v_mnf_requisition
SELECT  as1.id_app_doc, as1.id as id_app_spec, (as1.cnt-as1.done) as cnt_done, (as1.cnt) as sum_all, (as1.done) as done, id_ii, ii.marka as ii_s_caption, m.s_identification as msm_s_caption, format('%s - %s %s'::text, ii.marka, (s.kol_vo)::text, m.s_identification) AS s_full_caption, as1.cnt-as1.done+s.kol_vo as f_qty_need from mnf_app.app_doc ad, mnf_app.app_spec as1, cmn_inventory_items.inventory_items ii, cmn_msm.msm m, accounts_dep.smena s  where id_ii = ii.id and m.id = ii.id_msm and as1.state=2 and  ad.id=as1.id_app_doc  and ii.id=s.i_id and as1.id_app_doc = s.id_doc and s.id = 11;

-- v_mnf_requisition_item
select format('Заявка № %s от %s', doc.id::varchar, to_char(doc.d_date, 'dd.mm.yyyy')) as s_full_caption, doc.id as id_app_spec, smena.i_id  from accounts_dep.smena smena inner join mnf_app.app_doc doc on doc.id = smena.id_doc where smena.id=11;

-- v_cmn_gds_in
select * from accounts_dep.get_gds_from_by_smena(11);

-- v_id_cons_use
select res_qty.s_full_caption       ,res_qty.f_qty as f_qty_free from accounts_dep.get_reminder_qty_by_smena(11, 102, 'free') res_qty;

-- v_id_cons_use1
select res_qty.s_full_caption       ,res_qty.f_qty as f_qty_free from accounts_dep.get_reminder_qty_by_smena(11, 102, 'reserved') res_qty;

-- sum_smena_gds_use
select sum(f_qty_use) as sum_qty_use from accounts_dep.smena_gds_use sgu where sgu.id_smena =11 and id_gds_use=102;

-- dt
select smena, w_id, sum(time) as tim from accounts_dep.smena where data=current_date group by smena,w_id;

-- type_work
select vo.id, vo.vid, n.price, (n.price*0) as summ from accounts_dep.vid_oper vo,accounts_dep.norm n, accounts_dep.oper o where n.o_id =o.id and o.vid=vo.id and (vo.id = 7777 or vo.id = 7778);

-- fatigue
select distinct vo.vid, p.fio, i.s_caption, (f.cnt*f.price) as summ, f.*, case when f.i_holiday=0 then '' else '+' end as s_holiday, case when f.i_night=0 then '' else '+' end as s_night from accounts_dep.fatigue f, cmn_classifier.item i, accounts_dep.person p,accounts_dep.vid_oper vo, accounts_dep.oper o where f.id_nom =i.id and p.id=f.id_p and vo.id = f.id_o and o.i_id >=7777 and o.vid >=7777 and f.d_date = current_date - 15 order by p.fio, f.id;

-- price
select sum((s.kol_vo-s.brak)*s.cena)::numeric(100,2) as price from accounts_dep.smena s where s.data<(date_trunc('month', current_date) + interval '1 month')::date and s.data>=date_trunc('month', current_date)::date and s.cena>0 and s.kol_vo>0;

-- price7
select sum(f.cnt*f.price)::numeric(100,2) as price from accounts_dep.fatigue f where f.d_date<(date_trunc('month', current_date) + interval '1 month')::date and f.d_date>=date_trunc('month', current_date)::date and f.cnt>0 and f.price>0 and f.id_o=7777;

-- q_year
select distinct ht.year from accounts_dep.h_tabel ht order by year;

-- XLS_Rep
select sum(smena.kol_vo-smena.brak) as kolvo, vid_oper.vid, inventory_items.nom, oper.naimen, color,inventory_items.massa*sum(smena.kol_vo-smena.brak) as mass  from accounts_dep.smena,accounts_dep.inventory_items,accounts_dep.vid_oper, accounts_dep.oper where inventory_items.id=smena.i_id and vid_oper.id=oper.vid and oper.id=smena.o_id and smena.data<(date_trunc('month', current_date) + interval '1 month')::date and smena.data>=current_date - 70  group by inventory_items.nom,color, oper.naimen, vid_oper.vid, inventory_items.massa order by inventory_items.nom;

-- Form16 t_Report
select person.s_caption fio, sum(smena.kol_vo-smena.brak) as kolvo,  sum((kol_vo-brak)*smena.cena) as summa,vid_oper.vid, inventory_items.nom, oper.naimen, color from cmn_contractor.person person,accounts_dep.smena,accounts_dep.inventory_items,accounts_dep.vid_oper, accounts_dep.oper where w_id=s_code::integer and inventory_items.id=smena.i_id and vid_oper.id=oper.vid and oper.id=smena.o_id and smena.data<(date_trunc('month', current_date) + interval '1 month')::date and smena.data>=current_date - 70  group by fio, inventory_items.nom, oper.naimen, vid_oper.vid, color order by fio, inventory_items.nom;

-- Form17 t_Report
select sum(smena.kol_vo-smena.brak) as kolvo, vid_oper.vid, inventory_items.nom, oper.naimen, color,  round((inventory_items.massa*sum(smena.kol_vo-smena.brak))::numeric,2) as mass from accounts_dep.smena,accounts_dep.inventory_items,accounts_dep.vid_oper, accounts_dep.oper where inventory_items.id=smena.i_id and vid_oper.id=oper.vid and oper.id=smena.o_id and smena.data<(date_trunc('month', current_date) + interval '1 month')::date and smena.data>=current_date - 70  group by inventory_items.nom,color, oper.naimen, vid_oper.vid, inventory_items.massa order by inventory_items.nom;

-- Form20 w_Report
select s_caption fio, inventory_items.marka, vid_oper.vid, oper.naimen,  sum(smena.kol_vo) as kolvo, sum(smena.brak) as brk, sum((kol_vo-brak)* smena.cena) as summa, color, sum(prize*(kol_vo-brak)*cena/100) as s_prize  from cmn_contractor.person person,accounts_dep.inventory_items,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper where  smena.o_id=oper.id and smena.w_id=s_code::integer and smena.i_id=inventory_items.id  and smena.o_id=oper.id and w_id=s_code::integer and oper.vid=vid_oper.id  and smena.data<(date_trunc('month', current_date) + interval '1 month')::date and smena.data>=current_date - 70 group by fio, marka,  vid_oper.vid, oper.naimen, color order by fio, marka, vid_oper.vid, oper.naimen;

-- Form25 i_Report
select inventory_items.marka, vid_oper.vid vid, oper.naimen, inventory_items.nom, sum(smena.kol_vo) as kolvo, sum(smena.brak) as brk,  sum((kol_vo-brak)*smena.cena) as summa, color, round((inventory_items.massa*sum(smena.kol_vo))::numeric,2) as mass, doc_in.s_number   from accounts_dep.inventory_items,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper, mnf_doc.doc doc_in where smena.o_id=oper.id and smena.i_id=inventory_items.id  and smena.o_id=oper.id and oper.vid=vid_oper.id and smena.data<(date_trunc('month', current_date) + interval '1 month')::date and  smena.data>=current_date - 70 and doc_in.id = smena.id_doc group by  s_number, inventory_items.nom, marka, vid_oper.vid, oper.naimen, color,massa  order by s_number, inventory_items.nom,marka, vid_oper.vid, oper.naimen;

-- Form15 H_Tabel
select person.s_caption fio,sum(d1) as sd1,sum(d2) as sd2,sum(d3) as sd3,sum(d4) as sd4, sum(d5) as sd5,sum(d6) as sd6,sum(d7) as sd7,sum(d8) as sd8,sum(d9) as sd9, sum(d10) as sd10,sum(d11) as sd11,sum(d12) as sd12,sum(d13) as sd13, sum(d14) as sd14,sum(d15) as sd15,sum(d16) as sd16,sum(d17) as sd17, sum(d18) as sd18,sum(d19) as sd19,sum(d20) as sd20,sum(d21) as sd21, sum(d22) as sd22,sum(d23) as sd23,sum(d24) as sd24,sum(d25) as sd25, sum(d26) as sd26,sum(d27) as sd27,sum(d28) as sd28,sum(d29) as sd29, sum(d30) as sd30,sum(d31) as sd31 from accounts_dep.h_tabel, cmn_contractor.person person where h_tabel.w_id=person.s_code::t_integer and month=extract(month from current_date)::int and year=extract(year from current_date)::int group by fio order by fio;

-- Form21
select ii.marka, vid_oper.s_caption vid, o.id_type , n.nom , sum(smena.kol_vo) as kolvo, sum(smena.brak) as brk,  sum((kol_vo-brak)*smena.cena) as summa, round((ii.massa*sum(smena.kol_vo))::numeric,2) as mass  from cmn_inventory_items.nomenclature n, cmn_inventory_items.inventory_items ii,mnf_operation.operation o,accounts_dep.smena,mnf_operation.operation_type vid_oper   where smena.o_id=o.id and smena.i_id=ii.id  and smena.o_id=o.id and o.id_type =vid_oper.id and n.id = ii.id_nom  and smena.data<'01.01.2012' and  smena.data>='01.01.2012' group by ii.marka, vid, o.id_type , n.nom,ii.massa, o.id  order by ii.marka  ,marka, vid_oper.s_caption , o.id;

-- cnt_order_in
select count(as2.id) as cnt from mnf_app.app_spec as2 where as2.id_app_doc = 2 and as2.state !=0;

-- Form42 app_spec
select ad.id as id_app_doc, jp.s_full_caption, m.s_identification as msm_s_caption, ii.marka as ii_s_caption, ii1.marka as ral_s_code,p.s_caption as p_s_caption, as1.price, sum(as1.done) as done,sum(cnt) as cnt, min(as1.state) as state, (select sum(s.count) from stk_stocks.stock s where s.id_ii=as1.id_ii and s.id_ral=as1.id_ral) as stk_cnt, ad.d_out, (as1.cost_price*1.2)::t_money as cost_price, as1.id_ii, case when min(as1.state)=3 then 1 else 0 end as b_state, case when min(as1.state)=0 then 'Оформление' when min(as1.state)=1 then 'Склад' when min(as1.state)=2 then 'Пр-во' when min(as1.state)=3 then 'Готово' when min(as1.state)=4 then 'Отгрузка' when min(as1.state)=5 then 'Отгружено' else '' end as s_state, ad.id_person, as1.id_ral from mnf_app.app_spec as1,cmn_inventory_items.inventory_items ii, cmn_msm.msm m, mnf_app.app_doc ad, cmn_contractor.jur_person jp,cmn_inventory_items.inventory_items ii1, cmn_contractor.person p where as1.id_ii = ii.id and m.id = ii.id_msm and ad.id =as1.id_app_doc and jp.id = ad.id_jur_person and as1.id_ral = ii1.id and ad.id_person = p.id and as1.id_app_doc=2 group by jp.s_full_caption, m.s_identification, ii.marka, ii1.marka, as1.id_ii,as1.id_ral,ad.id_person,ad.d_out, as1.price, ad.id, as1.cost_price, as1.id_ii,p.s_caption order by ii.marka,ad.id;

-- in_work
select max(as1.state) as state from mnf_app.app_spec as1 where as1.id_ii = 401 and as1.id_ral=201 and as1.id_app_doc=1;

-- in_purchase
select * from stk_purchase.purchase_doc pd where pd.id_app_spec =8;

-- ral
select ii.id, ii.marka as s_code from cmn_inventory_items.inventory_items ii where ii.id_type =3 and id<>0 order by s_code;

-- cnt_ii
SELECT count(*) as cnt FROM mnf_app.app_spec as1 where id_ii =401 and as1.id_app_doc = 1 and as1.id_ral = 201;

-- cost_price
select (ii.cost_price*1.2)::t_money as cost_price,(ii.cost_price)::t_money as cost_price_20 from cmn_inventory_items.inventory_items ii where ii.id=401;

-- gds_needed
select pt.*, ii.massa from mnf_proc_tech.proc_tech pt, cmn_inventory_items.inventory_items ii where pt.id_inventory_items = 401 and ii.id =401;

-- product picker
select ii.*, (CASE ii.ral WHEN true THEN 'Да' END) as s_ral, it.s_caption as s_type, n.s_caption as s_nom, s_identification, (select count(pt.id) from  mnf_proc_tech.proc_tech pt where pt.id_inventory_items = ii.id) as tp_cnt,pt2.id_gds, ii2.marka as s_caption_gds from cmn_inventory_items.inventory_items ii left join cmn_inventory_items.ii_type it on ii.id_type = it.id left join cmn_inventory_items.nomenclature n on ii.id_nom = n.id left join  cmn_msm.msm m on m.id = ii.id_msm left join mnf_proc_tech.proc_tech pt2 on ii.id=pt2.id_inventory_items left join cmn_inventory_items.inventory_items ii2 on ii2.id=pt2.id_gds where ii.id_type <> 0 and ii.id <> 0 order by ii.marka;

-- Form55 app_spec
select * from mnf_app.v_app_spec55;

-- Form55 proc_tech
SELECT pt.*, s.price, ii.marka, ii.id_type FROM mnf_proc_tech.proc_tech pt left join stk_stocks.stock s on  s.id_ii = pt.id_gds left join cmn_inventory_items.inventory_items ii on  ii.id=pt.id_gds where pt.id_inventory_items =404;

-- Form55 price_ral
SELECT s.price FROM stk_stocks.stock s  where s.id_ii = 201;

-- Form55 app_doc
select * from mnf_app.app_doc ad where ad.id_app_spec =5;

-- Form55 cost_price
select ii.cost_price from cmn_inventory_items.inventory_items ii where ii.id=303;

-- Form55 gds_needed
select pt.*, ii.massa from mnf_proc_tech.proc_tech pt, cmn_inventory_items.inventory_items ii where pt.id_inventory_items = 303 and ii.id = pt.id_inventory_items;

-- Form55 purchase_doc
select * from stk_purchase.purchase_doc pd where pd.id_app_spec =8;

-- Form55 smena
SELECT s.* FROM accounts_dep.smena s where s.id_doc_item = 3;

-- Form46 purchase_doc
select pd.* from stk_purchase.purchase_doc pd, stk_purchase.purchase_spec ps where ps.id_gds = 103 and ps.id_purchase_doc =pd.id and pd.state=0 and is_ai=1;

-- Form46 purchase_spec
select ps.* from stk_purchase.purchase_spec ps where ps.id_app_spec =8;

-- Form47 tp_operation
SELECT as1.id , as1.cnt, pt.id as id_tp, o.id as id_operation, o.orderby from mnf_proc_tech.proc_tech pt, mnf_app.app_spec as1, cmn_inventory_items.inventory_items ii, mnf_operation.operation o, mnf_operation.operation_type ot where id_ii = ii.id and as1.state=1 and pt.id_inventory_items = ii.id and o.id_proc_tech = pt.id and o.id_type =ot.id and as1.id=4;

-- ral_stk
SELECT so.id_stock, so.id_gds FROM stk_stocks.spec_out so, mnf_app.app_spec as2 where so.id_gds = as2.id_ral and so.id_app_spec=4;

-- ral_price
SELECT (so.price*so.cnt_gds)::t_money as price, so.id_stock_out FROM stk_stocks.spec_out so where so.id_gds = 204 and id_app_spec=4;

-- Form49 gds_needed
select sum(as2.cnt*ii.massa) as all_gds_need, sum(as2.cnt*ii.massa)- (case (select sum(s.count) as sum_cnt from stk_stocks.stock s where s.id_ii = as2.id_gds) isnull when true then 0 else (select sum(s.count) as sum_cnt from stk_stocks.stock s where s.id_ii = as2.id_gds) end) as gds_need, ii2.marka, as2.id_gds, case (select sum(s.count) as sum_cnt from stk_stocks.stock s where s.id_ii = as2.id_gds) isnull when true then 0 else (select sum(s.count) as sum_cnt from stk_stocks.stock s where s.id_ii = as2.id_gds) end as gds_stk from mnf_app.app_spec as2, cmn_inventory_items.inventory_items ii, cmn_inventory_items.inventory_items ii2 where ii.id=as2.id_ii and ii2.id=as2.id_gds and ii2.id_type = 0 and as2.accept=false group by ii2.marka, as2.id_gds;

-- Form48 Stock
SELECT d.id, d.s_caption, s.count-s.reserve as cnt, s.id_ii, ii.marka as ii_s_caption, m.s_identification as msm_s_caption, format('%s - %s - свободно %s %s'::text,d.s_caption, ii.marka, (s.count-s.reserve)::numeric(10,2), m.s_identification) AS s_full_caption FROM cmn_department.department d, cmn_inventory_items.inventory_items ii, cmn_msm.msm m, stk_stocks.stock s where s.id_ii = ii.id and m.id = ii.id_msm and d.id = s.id_stock and ii.id=301 and s.count-s.reserve>0;

-- Form48 ral_stock
SELECT d.id, d.s_caption, s.count-s.reserve as cnt, s.id_ii, ii.marka as ii_s_caption, m.s_identification as msm_s_caption, format('%s - %s - свободно %s %s'::text,d.s_caption, ii.marka, (s.count-s.reserve)::numeric(10,2), m.s_identification) AS s_full_caption FROM cmn_department.department d, cmn_inventory_items.inventory_items ii, cmn_msm.msm m, stk_stocks.stock s where s.id_ii = ii.id and m.id = ii.id_msm and d.id = s.id_stock and ii.id=204;

-- app_spec_in
select as2.*, ii.marka, ii2.marka as ral_s_caption, (select max(s.cena)::t_money from accounts_dep.smena s where s.i_id=as2.id_ii and s.id_doc=as2.id_app_doc)*cnt::t_money as job_price_s, (as2.job_price + as2.gds_price)::t_money as one_price, case when as2.accept_stock=1 then '+' else '-' end as plus from mnf_app.app_spec as2, cmn_inventory_items.inventory_items ii, cmn_inventory_items.inventory_items ii2 where as2.state >2 and as2.done >0 and ii.id=as2.id_ii and accept_stock<>2 and ii2.id = as2.id_ral order by ii.marka, as2.id;

-- Form52 spec_in
select ii.marka, si.*, (si.price/si.cnt_gds)::t_money as one_price, m.s_identification as msm_caption, as2.id_app_doc, case when si.accept then 'ok' else 'no' end as plus from stk_stocks.spec_in si, cmn_inventory_items.inventory_items ii, cmn_msm.msm m, mnf_app.app_spec as2 where si.id_gds = ii.id and si.id_msm = m.id and as2.id = si.id_app_spec and si.id_stock_in = 4 order by ii.marka;

-- q_job_price
select sum(s.cena)::t_money as job_price from accounts_dep.smena s where s.i_id=402 and s.id_doc=2;

-- stock_price
select price as price,job_price as job_price, gds_price as gds_price, sum(count) as cnt from stk_stocks.stock s where id_ii=401 group by s.price, s.job_price, s.gds_price;

-- Form52 cnt_stock
select count(id) as cnt from stk_stocks.stock s where id_stock = 4 and s.id_ii = 401 and s.id_ral=201;

-- Form1 current production
select sum(sum_all )as sum_all, state, case when state=0 then 'Оформление' when state=1 then 'Склад' when state=2 then 'Пр-во' when state=3 then 'Готово' when state=4 then 'Отгрузка' when state=5 then 'Отгружено' else '' end as s_state, sum(cnt_done) as cnt_done, sum(done) as done, id_ii, ii_s_caption, msm_s_caption, gds_s_caption, ral_s_caption, sum(gds_need) as gds_need, stk_gds, vas.id_ral from mnf_app.v_app_spec vas where cnt_done >0 and (state=0 or (state=1 and accept=false)) group by state, id_ii, ii_s_caption, msm_s_caption, gds_s_caption, ral_s_caption, stk_gds, vas.id_ral order by ii_s_caption;

-- Form50 stock
select s.*, (s.count - s.reserve) as balance, ii.marka as ii_caption, d.s_caption d_caption from stk_stocks.stock s, cmn_inventory_items.inventory_items ii, cmn_department.department d where s.id_ii = ii.id and s.id_stock =d.id and (d."type" =0 or d."type" =1);

-- Form74 stock
select ii.marka, d.s_caption, case when sm.cnt>0 then 'Приход' else 'Расход' end as yesno, sm.*  from stk_stocks.stk_move sm, cmn_inventory_items.inventory_items ii, cmn_department.department d where sm.id_ii = ii.id and d.id = sm.id_stock order by d_date;

-- stocks
select * from cmn_department.department d where d.type>=0;

-- cnt_order_in
select count(si.id) as cnt from stk_stocks.spec_in si where si.id_stock_in = 1 and si.accept=true;

-- Form39 department
SELECT s_caption, s_type, id FROM cmn_department.department d where d.type =2;

-- Form38 spec_in
select ii.marka, si.*, (si.price*si.cnt_gds) as summa, m.s_identification as msm_caption, (select ps.id_purchase_doc from stk_purchase.purchase_spec ps where si.id_purchase_spec =ps.id), case when si.accept then 'ok' else 'no' end as plus from stk_stocks.spec_in si, cmn_inventory_items.inventory_items ii, cmn_msm.msm m where si.id_gds = ii.id and si.id_msm = m.id and si.id_stock_in = 1 order by ii.marka, si.id;

-- Form38 cnt_stock
select count(id) as cnt from stk_stocks.stock s where id_stock = 6 and s.id_ii = 101;

-- price_stock
select sum(price) as price, sum(count) as cnt from stk_stocks.stock s where id_ii=101;

-- Form53 stock_in
select si.*, d.s_caption as dep_caption, d1.s_caption as jp_caption from stk_stocks.stock_in si, cmn_department.department d, cmn_department.department d1 where si.id_department = d.id and si.id_jur_pers = d1.id and (d."type" =0 or d."type" =1) order by si.id DESC;

-- dep_from
SELECT s_caption, s_type, id FROM cmn_department.department d where d.type =-1;

-- dep_in
SELECT s_caption, s_type, id FROM cmn_department.department d where d.type =0 or d.type=1;

-- Form40 item picker
SELECT os.s_caption as s_type, ii.marka, massa, width, ral, ral_cons, thick, ii.id, id_nom,  n.s_caption s_nom, ii.id_type, ii.id_msm, (select count(pt.id) from  mnf_proc_tech.proc_tech pt where pt.id_inventory_items = ii.id) as tp_cnt, (CASE ral WHEN true THEN '+' END) as s_ral, m.s_identification, n.s_caption, NULL as s_caption_gds, 0::t_id as id_gds, 0.0 as cost_price, ii.massa_kg FROM cmn_inventory_items.inventory_items ii left join cmn_inventory_items.nomenclature n on  ii.id_nom = n.id left join cmn_msm.msm m on ii.id_msm = m.id left join mnf_operation.operation_state os on os.id = ii.id_type where ii.id_type != 1 and ii.id<>0 order by ii.marka;

-- Form73 Stock
select * from cmn_department.department d;

-- balance
select count-reserve as balance from stk_stocks.stock where id_ii=101 and id_stock =6;

-- Form60 purchase_doc
SELECT distinct pd.*, jp.s_full_caption s_jp_caption, p.s_caption s_person_caption, case when pd.state=0 then 'Оформление' when pd.state=1 then 'Закупка' when pd.state=2 then 'Готово' else '' end as s_state, (select sum(ps.gds_price*ps.cnt) from stk_purchase.purchase_spec ps where ps.id_purchase_doc = pd.id) as all_price FROM stk_purchase.purchase_doc pd left join cmn_contractor.jur_person jp on pd.id_jur_person = jp.id left join cmn_contractor.person p on pd.id_person = p.id order by d_date desc;

-- Form62 purchase_spec
SELECT ps.id, id_item as id_ii, ii.marka ii_s_caption, ii.id_msm, m.s_identification as msm_s_caption, cnt, ps.cnt_need, id_purchase_doc, ps.state, ps.gds_price, case when ps.state=0 then 'Оформление' when ps.state=1 then 'Закупка' else 'На складе' end as s_state FROM stk_purchase.purchase_spec ps left join cmn_inventory_items.inventory_items ii on ps.id_gds = ii.id left join cmn_msm.msm m on m.id = ii.id_msm where ps.id_purchase_doc = 2 order by ii_s_caption, ps.id;

-- cnt_purchase
select count(*) as cnt from stk_purchase.purchase_spec ps, stk_purchase.purchase_doc pd where ps.state =0 and ps.id_purchase_doc =3 and pd.state =0 and pd.id=ps.id_purchase_doc;

-- Form63 cnt_ii
SELECT count(ps.*) as cnt FROM stk_purchase.purchase_spec ps  where ps.id_gds =203 and ps.id_purchase_doc = 2;

-- Form65 purchase_spec
SELECT ps.id, ps.id_gds as id_ii, ii.marka ii_s_caption, ii.id_msm, m.s_identification as msm_s_caption, cnt, id_purchase_doc, ps.state, ps.gds_price, case when ps.state=0 then 'Оформление' when ps.state=1 then 'Закупка' else 'На складе' end as s_state FROM stk_purchase.purchase_spec ps left join cmn_inventory_items.inventory_items ii on ps.id_gds = ii.id left join cmn_msm.msm m on m.id = ii.id_msm where state=1;

-- Form63 item picker
select ii.*, (CASE ii.ral WHEN true THEN 'Да' END) as s_ral, it.s_caption as s_type, n.s_caption as s_nom, s_identification, (select count(pt.id) from  mnf_proc_tech.proc_tech pt where pt.id_inventory_items = ii.id) as tp_cnt,pt2.id_gds, ii2.marka as s_caption_gds from cmn_inventory_items.inventory_items ii left join cmn_inventory_items.ii_type it on ii.id_type = it.id left join cmn_inventory_items.nomenclature n on ii.id_nom = n.id left join  cmn_msm.msm m on m.id = ii.id_msm left join mnf_proc_tech.proc_tech pt2 on ii.id=pt2.id_inventory_items left join cmn_inventory_items.inventory_items ii2 on ii2.id=pt2.id_gds where (ii.id_type = 3 or ii.id_type = 0) and ii.id<>0 order by ii.marka;

-- Form67 stock_out
select so.*, jp.s_full_caption as jp_caption, p.s_caption as p_caption, case when so.state=0 then 'Отгрузка' when so.state=1 then 'Отгружено' else '' end as s_state from stk_stocks.stock_out so left join cmn_contractor.jur_person jp on so.id_jur_pers = jp.id left join cmn_contractor.person p on so.id_person = p.id order by so.id DESC;

-- Form69 app_spec
SELECT ii.marka as s_ii, m.s_identification as s_msm, ii1.marka as s_ral, d.s_caption as s_stock_out, ii.id as id_ii, so2.id_jur_pers, case when so.so_state=0 then 'Отгрузка' when so.so_state=1 then 'Отгружено' else '' end as s_state, so.* FROM stk_stocks.spec_out so, cmn_inventory_items.inventory_items ii, cmn_department.department d, cmn_inventory_items.inventory_items ii1, cmn_msm.msm m, stk_stocks.stock_out so2 where so.id_stock_out =2 and ii.id = so.id_gds and so.id_stock = d.id and ii1.id=so.id_ral and m.id =ii.id_msm and so2.id=so.id_stock_out order by s_ii, id;

-- all_shipped
select cnt - shipped as all_shipped from mnf_app.app_spec_ship ash where id_ii = 403 and id_ral=202 and id_app_doc =2;

-- all_sh_app_doc
select min(state) as min_state from mnf_app.app_spec ad where id_app_doc =2;

-- all_sh_so
select min(so_state) as min_state from stk_stocks.spec_out ad where id_stock_out =2;

-- Form70 app_spec
select ad.id as id_app_doc, jp.s_full_caption, m.s_identification, ii.marka as ii_s_caption, ii1.marka as ral_s_caption,p.s_caption as p_s_caption, as1.price, (sum(as1.done) + coalesce((select sum(a5.done) from mnf_app.app_spec a5 where a5.id_app_doc = ad.id and a5.id_ii = as1.id_ii and a5.id_ral = as1.id_ral and a5.price = as1.price and a5.cost_price = as1.cost_price and a5.state = 5 and a5.accept_stock = 2), 0)) as done, ash.shipped, (sum(as1.done) + coalesce((select sum(a5.done) from mnf_app.app_spec a5 where a5.id_app_doc = ad.id and a5.id_ii = as1.id_ii and a5.id_ral = as1.id_ral and a5.price = as1.price and a5.cost_price = as1.cost_price and a5.state = 5 and a5.accept_stock = 2), 0))-ash.shipped as done_shipped, ash.cnt, (select sum(s.count-s.reserve) from stk_stocks.stock s where s.id_ii=as1.id_ii and s.id_ral=as1.id_ral) as stk_cnt, ad.d_out, as1.id_ii, ad.id_person, as1.id_ral from mnf_app.app_spec as1,cmn_inventory_items.inventory_items ii, cmn_msm.msm m, mnf_app.app_doc ad, cmn_contractor.jur_person jp,cmn_inventory_items.inventory_items ii1, cmn_contractor.person p, mnf_app.app_spec_ship ash where(as1.state=3 or as1.state=4) and as1.accept_stock =2 and as1.id_ii = ii.id and m.id = ii.id_msm and ad.id =as1.id_app_doc and jp.id = ad.id_jur_person and as1.id_ral = ii1.id and ad.id_person = p.id and ash.id_ii = as1.id_ii and ash.id_ral = as1.id_ral and ash.id_app_doc = as1.id_app_doc group by jp.s_full_caption, m.s_identification, ii.marka, ii1.marka, ash.shipped,as1.id_ii,as1.id_ral,ad.id_person,ad.d_out, as1.price, as1.cost_price,as1.id_ii,p.s_caption, ad.id, ash.cnt order by d_out, p.s_caption, ii.marka;

-- Form71 stock
SELECT d.id as id_stock, d.s_caption, s.count-s.reserve as cnt, s.id_ii, ii.marka as ii_s_caption, m.s_identification as msm_s_caption, format('%s - %s - свободно %s %s'::text,d.s_caption, ii.marka, (s.count-s.reserve)::numeric(10,2), m.s_identification) AS s_full_caption FROM cmn_department.department d, cmn_inventory_items.inventory_items ii, cmn_msm.msm m, stk_stocks.stock s where s.id_ii = ii.id and m.id = ii.id_msm and d.id = s.id_stock and ii.id=403 and s.count-s.reserve>0 and s.id_ral=202;
-- Smena2 / Smena3 / Smena4
select smena.id, smena.data, smena.smena, smena.i_id, smena.o_id, smena.w_id, smena.cena,person.s_caption fio, ii1.marka, ot.s_caption vid_oper, (SELECT (CASE id_state WHEN 0 THEN 'Готовая продукция' ELSE 'Заготовки' END)) as nmn, o.id, smena.kol_vo, smena.brak, round((kol_vo::numeric-brak::numeric)*smena.cena::numeric, 2) as summa, smena.prize,time, smena.ok, date(vvod) as vvod, smena.id_doc, smena.id_doc_item, smena.f_gds_qty_use, smena.id_gds_use, smena.id_cons_use, ii.marka as s_caption_color from cmn_contractor.person person,cmn_inventory_items.inventory_items ii1, mnf_operation.operation o,accounts_dep.smena, mnf_operation.operation_type ot, mnf_app.app_spec as2, cmn_inventory_items.inventory_items ii where smena.i_id=ii1.id and smena.o_id=o.id and ii.id = as2.id_ral and as2.id_ii = ii1.id and as2.id=smena.id_doc_item and o.id_type=ot.id and smena.smena=2 and smena.data=current_date - 8 and ok!='ta' and smena.w_id= person.id order by  ii1.marka, fio,ot.s_caption, o.id;

-- H_Tabel_2
select person.s_caption fio, h_tabel.*,(d1+d2+d3+d4+d5+d6+d7+d8+d9+d10+d11 +d12+d13+d14+d15+d16+d17+d18+d19+d20+d21+d22+d23+d24+d25 +d26+d27+d28+d29+d30+d31) as summ from accounts_dep.h_tabel, cmn_contractor.person where h_tabel.w_id=person.s_code::integer and h_tabel.smena=2 and month=extract(month from current_date - 8)::int and year=extract(year from current_date - 8)::int order by fio;

-- H_Tabel0 (earnings grid, piece work)
select p.s_caption fio, p.id,h.i_type, (select sum(s.time) from accounts_dep.smena s where s.data<(date_trunc('month', current_date) + interval '1 month')::date and s.data>=date_trunc('month', current_date)::date and s.w_id=p.id) i_time, (select sum((s.kol_vo-s.brak)*s.cena)::numeric(10,2)from accounts_dep.smena s where s.data<(date_trunc('month', current_date) + interval '1 month')::date and s.data>=date_trunc('month', current_date)::date and s.w_id=p.id) f_price, (select case when coalesce(sum(s.time),0)::numeric(10,2)=0 then 0 else coalesce(sum((s.kol_vo-s.brak)*s.cena)/sum(time),0)::numeric(10,2) end from accounts_dep.smena s where s.data<(date_trunc('month', current_date) + interval '1 month')::date and s.data>=date_trunc('month', current_date)::date and s.w_id=p.id) average_price,sum(coalesce(h.d1,0)) d1, sum(coalesce(h.d2,0)) d2, sum(coalesce(h.d31,0)) d31 from  cmn_contractor.person p, accounts_dep.h_tabel h where h.year=extract(year from current_date)::int and h.month=extract(month from current_date)::int and h.w_id=p.id and i_type=0 group by p.id, p.s_caption, h.i_type order by fio;

-- H_Tabel7777
select p.s_caption fio, p.id,h.i_type, case when h.i_night=0 then 'дн.' else 'ноч.' end as s_night, h.i_night, (select sum(f.cnt) from accounts_dep.fatigue f where f.d_date<current_date + 1 and f.d_date>=current_date - 40 and f.id_p=p.id and f.id_o=7777 and f.i_night=h.i_night) i_time, (select sum(f.cnt*f.price)::numeric(10,2) from accounts_dep.fatigue f where f.d_date<current_date + 1 and f.d_date>=current_date - 40 and f.id_p=p.id and f.id_o=7777 and f.i_night=h.i_night) f_price, (select case when coalesce(sum(f.cnt),0)::numeric(10,2)=0 then 0 else coalesce(sum((f.cnt*f.price))/sum(f.cnt),0)::numeric(10,2) end from accounts_dep.fatigue f where f.d_date<current_date + 1 and f.d_date>=current_date - 40 and f.id_p=p.id and f.id_o=7777 and f.i_night=h.i_night) average_price,sum(coalesce(h.d1,0)) d1, sum(coalesce(h.d31,0)) d31 from cmn_contractor.person p, accounts_dep.h_tabel h where h.year=extract(year from current_date - 14)::int and h.month=extract(month from current_date - 14)::int and h.w_id=p.id and i_type=7777 group by p.id, p.s_caption, h.i_type, h.i_night order by fio;

-- H_Tabel_all
select p.s_caption fio, p.id, coalesce((select sum(s.time) from accounts_dep.smena s where s.data<current_date + 1 and s.data>=current_date - 40 and s.w_id=p.id),0)+ coalesce((select sum(f.cnt) from accounts_dep.fatigue f where f.d_date<current_date + 1 and f.d_date>=current_date - 40 and f.id_p=p.id),0) i_time, coalesce((select sum((s.kol_vo-s.brak)*s.cena)::numeric(10,2)from accounts_dep.smena s where s.data<current_date + 1 and s.data>=current_date - 40 and s.w_id=p.id),0)+ coalesce((select sum(f.cnt*f.price)::numeric(10,2)from accounts_dep.fatigue f where f.d_date<current_date + 1 and f.d_date>=current_date - 40 and f.id_p=p.id),0) f_price,sum(coalesce(h.d1,0)) d1, sum(coalesce(h.d31,0)) d31 from cmn_contractor.person p, accounts_dep.h_tabel h where h.year=extract(year from current_date)::int and h.month=extract(month from current_date)::int and h.w_id=p.id group by p.id, p.s_caption order by fio;

-- login, handshake (the stamp is written by the database function)
select * from ver;
select public.ver_stamp(20250301, 43200);

-- directories: inventory items
insert into cmn_inventory_items.inventory_items(marka, id_nom, massa,id_type, width, thick, ral, id_msm, ral_cons,massa_kg)VALUES('Кронштейн КР-200' , 4, 0.9, 2, 200, 3, true::t_boolean, 4, 0.04, 0.9) returning id as new_item \gset
UPDATE cmn_inventory_items.inventory_items SET marka='Кронштейн КР-200М', massa=0.95, id_nom=4, id_type=2, width=200, thick=3, ral=true::t_boolean, id_msm=4, ral_cons=0.045, massa_kg=0.95 where id=405;
-- technological processes and operations
insert into mnf_proc_tech.proc_tech(s_caption, id_inventory_items, id_gds)VALUES('ТП опытное' ,405 ,101) returning id as new_proc \gset
SELECT pg_sequence_last_value('mnf_proc_tech.proc_tech_id_seq') as max_id;
UPDATE mnf_proc_tech.proc_tech SET s_caption='ТП скобы СМ-40', id_inventory_items=405, id_gds=101 where id=:new_proc;
INSERT INTO mnf_operation.operation(id_type, id_state, price, id_inventory_items, id_proc_tech, orderby)VALUES(6,0 ,0.5, 405, :new_proc, 3) returning id as new_oper \gset
UPDATE mnf_operation.operation SET id_type=6, id_state=0, price=0.6, id_inventory_items=405, orderby=3 WHERE id=:new_oper;
insert into mnf_operation.operation_type(s_caption, s_description)VALUES('Шлифовка' ,'Шлифовальный станок') returning id as new_otype \gset
UPDATE mnf_operation.operation_type SET s_caption='Шлифовка', s_description='Ленточная шлифовка' where id=7;
-- personnel and organisation
INSERT INTO cmn_contractor.person (s_caption, s_second_name, s_first_name, s_third_name, id_staffpos, id_department, id_role)VALUES('Орлов Иван Ильич', 'Орлов', 'Иван', 'Ильич', 4, 2, 4) returning id as new_person \gset
UPDATE cmn_contractor.person SET s_caption='Орлов Иван Ильич', s_second_name='Орлов', s_first_name='Иван', s_third_name='Ильич', id_staffpos=4, id_department=2, id_role=4 where cmn_contractor.person.id=15;
insert into cmn_department.department(s_caption, s_description, id_parent, type, s_type)VALUES('Склад инструмента' ,'', 0, 1,'Склад заготовок');
UPDATE cmn_department.department SET s_caption='Склад сырья №2', s_description='Площадка', id_parent=6, type='2', s_type='Склад сырья' where id=7;
insert into hrms_staffpos.staffpos(s_caption, s_description, id_department)VALUES('Электрик' ,'', 2);
UPDATE hrms_staffpos.staffpos SET s_caption='Электрик', s_description='Дежурный', id_department=0 where id=10;
INSERT INTO adm_role.roles(s_name, s_caption, d_begin, b_active)VALUES('qc', 'Контролёр ОТК', now()::t_date, true::t_boolean);
UPDATE adm_role.roles SET s_caption='Учётчик', s_name= 'archive', b_active= true::t_boolean, d_begin=now()::t_date, d_end=NULL where id=7;
UPDATE adm_role.roles SET s_caption='Учётчик', s_name= 'archive', b_active= false::t_boolean, d_end=now()::t_date where id=7;
-- contractors and nomenclature kinds
INSERT INTO cmn_contractor.jur_person(s_caption, s_full_caption, s_ogrn, s_inn)VALUES('Вектор','ООО «Вектор»' ,'1027700000001', '7700000001');
UPDATE cmn_contractor.jur_person  SET s_caption='Вектор', s_full_caption='ООО «Вектор-М»', s_ogrn='1027700000001', s_inn='7700000001' WHERE id=5;
UPDATE stk_purchase.purchase_doc SET id_jur_person=4 where id=3;
insert into cmn_inventory_items.nomenclature(s_caption, id_department)VALUES('Метизы' ,0) returning id as new_nom \gset
UPDATE cmn_inventory_items.nomenclature SET s_caption='Крепёж и метизы', id_department=6 where id=:new_nom;

-- shift record: save, crew, material use, acceptance
INSERT INTO mnf_proc_tech.tp_operation(app_spec_id, tp_id, operation_id, done, cnt, orderby) select 12, t.tp_id, t.operation_id, case when t.orderby < cur.orderby then 2 else 0 end, 2, t.orderby from mnf_proc_tech.tp_operation t, mnf_proc_tech.tp_operation cur where t.app_spec_id = 3 and cur.app_spec_id = 3 and cur.tp_id = 3 and cur.operation_id = 8 and not exists (select 1 from mnf_proc_tech.tp_operation x where x.app_spec_id = 12);
UPDATE mnf_app.app_spec SET done=done+5 WHERE id=3;
UPDATE mnf_proc_tech.tp_operation SET done=done+5 WHERE app_spec_id=3 and tp_id=3 and operation_id=8;
UPDATE mnf_app.app_spec SET done=0 WHERE id=3;
UPDATE stk_stocks.stock SET reserve=reserve-3.5, count=count-3.5 WHERE id_ii=102 AND id_stock=6;
UPDATE stk_stocks.stock SET reserve=reserve-0.15, count=count-0.15 WHERE id_ii=203 AND id_stock=6;
insert into accounts_dep.SMENA(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod,ok, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) values(6, 402, 8, 3.0000,5, 0, to_date('03.03.2025', 'DD.MM.YYYY HH24:MI:SS'), 1, 0, 4, now(), 'no', 0, 2, 3, 0, 102, 0) returning id;
select count(w_id) as cnt from accounts_dep.h_tabel where w_id=6 and smena=1 and month=3 and year=2025;
select sum(time) as tim from accounts_dep.smena where w_id=6 and smena=1 and data=to_date('03.03.2025', 'DD.MM.YYYY') group by w_id, smena, data;
insert into accounts_dep.h_tabel(smena, w_id, month, year, d3) values(1, 6, 3, 2025, 4);
update accounts_dep.h_tabel set d3=4 where w_id=6 and smena=1 and month=3 and year=2025;
update accounts_dep.SMENA set w_id=6, time=4, vvod=now() where id=14;
insert into accounts_dep.person_temp(id_smena, id_person) values(14,'5');
select accounts_dep.divide_between_person(14);
delete from accounts_dep.person_temp where id=1;
delete from accounts_dep.person_temp where id_smena = 14;
select gds_attr.f_color_qty as f_qty_from from cmn_gds_and_srv.gds_attr gds_attr where gds_attr.id = 402;
select f_qty_from from mnf_operation.operation where id_gds_to = 402 and id_gds_from = 102;
insert into accounts_dep.smena_gds_use (id_smena, id_gds_use, f_qty_use) values (14, 102, 3.5);
select accounts_dep.smena__accept_row_hwo(14);
select * from accounts_dep.show_consignment(102);
select * from accounts_dep.get_doc_item_caption_by_smena(14);
select * from mnf_doc.doc;
select id, s_caption from accounts_dep.v_cmn_gds_in;
select id, s_caption from accounts_dep.v_mnf_requisition;
select id, id_doc, s_caption, id_gds, f_qty, s_gds_mc from accounts_dep.v_mnf_requisition_item;
-- journal deletion
UPDATE mnf_app.app_spec SET done=done-5 WHERE id=3;
UPDATE mnf_proc_tech.tp_operation SET done=done-5 WHERE app_spec_id=3 and operation_id=8;
delete from accounts_dep.smena where id=14;

-- time sheet rebuild
delete from accounts_dep.h_tabel where month=3 and year=2025 and i_type=0;
select count(w_id) as cnt from accounts_dep.h_tabel h_tabel where w_id=6 and smena=1 and month=3 and year=2025;
update accounts_dep.h_tabel set d3='4' where w_id=6 and smena=1 and month=3 and year=2025;
insert into accounts_dep.h_tabel(smena, w_id, month, year, d3) values(1, 6, 3, 2025, 4);

-- time-rate work
INSERT INTO accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, cnt, price, i_holiday, i_night)VALUES(6, 7777 ,11, '08.03.2025', 3, 2025, 1, 8, 360, 1, 0);
UPDATE accounts_dep.fatigue SET id_nom=6, id_o=7777, id_p=11, cnt=8, price=360, i_holiday=1, i_night=0 where id=1;
select count(w_id) as cnt from accounts_dep.h_tabel where w_id=11 and i_type=7777 and month=3 and year=2025 and i_night=0;
select sum(f.cnt) as tim from accounts_dep.fatigue f where f.id_p =11  and f.id_o=7777 and i_night=0 and f.d_date =to_date('08.03.2025', 'DD.MM.YYYY') group by f.id_p, f.d_date;
insert into accounts_dep.h_tabel(i_type, w_id, month, year, d8, i_night) values(7777, 11, 3, 2025, 8, 0);
update accounts_dep.h_tabel set d8=8 where w_id=11 and i_type=7777 and month=3 and year=2025 and i_night=0;
delete from accounts_dep.fatigue where id=2;
update accounts_dep.h_tabel set d8=0 where w_id=11 and i_night=0 and i_type=7777 and month=3 and year=2025;
UPDATE accounts_dep.fatigue f SET price=coalesce((select case when coalesce(sum(s.time),0)::numeric(10,2)=0 then 0 else  coalesce(sum((s.kol_vo-s.brak)*(s.cena+s.cena*f.i_holiday))/sum(time),0)::numeric(10,2) end as price  from cmn_classifier.item i, accounts_dep.smena s, accounts_dep.izdel gas, accounts_dep.person p where i.id_level =2 and s.i_id = gas.id and gas.id_class_item =i.id  and s.data<'01.04.2025' and s.data>='01.03.2025' and p.id=s.w_id and p.id=f.id_p and i.id=f.id_nom group by i.s_caption, i.id, p.id order by fio),0) where i_mnth = 3 and i_year = 2025 and id_o =7778;

-- production requests
INSERT INTO mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out)VALUES(2, 3, '10.03.2025', '20.03.2025');
UPDATE mnf_app.app_doc SET id_jur_person=2, id_person=3, d_mnf='11.03.2025', d_out='21.03.2025' where id=4;
INSERT INTO mnf_app.app_spec(id_ii, cnt, id_app_doc, id_ral, id_gds, price, cost_price, master_id)VALUES(401, 50, 4, 202,301, 97.5, 57,0);
INSERT INTO mnf_app.app_spec_ship(id_ii, id_app_doc, id_ral, cnt)VALUES(401, 4, 202, 50);
delete from  mnf_app.app_spec where id_ii=401 and id_ral=202 and id_app_doc=4;
-- production master's requests and reservation
INSERT INTO stk_stocks.spec_out(id_gds, id_stock_out, cnt_gds, price, d_datetime, accept, id_app_doc, id_app_spec) VALUES(101, 0, 120, 78.5, now()::t_datetime, false, 4, 6);
UPDATE mnf_app.app_spec SET accept=true, state=1 WHERE id=6;
UPDATE stk_stocks.stock SET reserve=reserve+120 WHERE id_ii=101;
UPDATE stk_stocks.stock SET reserve=reserve+0 WHERE id_ii=0;
INSERT INTO mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out, id_app_doc, id_app_spec)VALUES(1, 3, '10.03.2025', '20.03.2025',4,7);
INSERT INTO mnf_app.app_spec(id_ii, cnt, id_app_doc, id_ral, id_gds, price, cost_price)VALUES(302, 5, 6, 0,102, 0, 196);
INSERT INTO mnf_app.app_spec(id_ii, cnt, id_app_doc, id_ral, id_gds, price, cost_price, master_id)VALUES(302, 5, 6, 0,102, 0, 196,-1);
INSERT INTO stk_purchase.purchase_doc(id_person, d_in, id_app_doc, id_app_spec)VALUES(3, '10.03.2025',4,7);
INSERT INTO stk_purchase.purchase_spec(id_gds, cnt, id_purchase_doc, cnt_need)VALUES(102, 12.5, 4, 12.5);
INSERT INTO stk_purchase.purchase_spec(id_gds, cnt, id_purchase_doc, cnt_need, id_app_spec)VALUES(102, 12.5, 4, 12.5,7);
select stk_purchase.ins_purch_doc(3, '10.03.2025');
UPDATE mnf_app.app_spec SET state=1 WHERE id=7;
-- "Очистить работы"
UPDATE mnf_app.app_spec SET done=0, state=2 WHERE id=3;
UPDATE mnf_proc_tech.tp_operation SET done=0 WHERE app_spec_id=3 and tp_id=3;
UPDATE stk_stocks.stock SET reserve=reserve+70, count=count+70 WHERE id_ii=102;
UPDATE stk_stocks.stock SET reserve=reserve+3, count=count+3 WHERE id_ii=203;
delete from accounts_dep.smena where id_doc_item=3;
-- issue to production
select mnf_app.ins_app_spec(404,20,3, 201,303, 310, 0);
UPDATE mnf_app.app_spec SET cnt=cnt-20 WHERE id=5;
INSERT INTO stk_stocks.spec_out(id_gds, id_stock_out, cnt_gds, price, d_datetime, accept, id_app_doc, id_app_spec,id_stock) VALUES(303, 0, 20, 121, now()::t_datetime, false, 3, 5,5);
UPDATE mnf_app.app_spec SET accept=true, state=1 WHERE id=5;
UPDATE stk_stocks.stock SET reserve=reserve+20 WHERE id_ii=303 AND id_stock=5;
select mnf_app.ins_app_spec(402,5,2, 203,102, 120, 0,1);
UPDATE mnf_app.app_spec SET accept=true, state=2 WHERE id=3;
UPDATE stk_stocks.spec_out SET accept=true WHERE id_app_spec=4;
INSERT INTO mnf_proc_tech.tp_operation(app_spec_id, tp_id, operation_id, done, cnt, orderby)VALUES(4, 1, 1, 0, 300, 1);
UPDATE mnf_app.app_spec SET state=2, gds_price=15150 WHERE id=4;
-- finished-goods receipt
UPDATE mnf_app.app_spec SET accept_stock=1, job_price=3300 where id=3;
UPDATE mnf_app.app_spec SET accept_stock=0, job_price=0 where id=3;
INSERT INTO stk_stocks.stock_in (date_in, id_accomp_doc, id_jur_pers, id_department)VALUES('12.03.2025', 0, 2, 4);
INSERT INTO stk_stocks.spec_in(id_gds, id_stock_in, id_msm, cnt_gds, price, id_app_spec, accept) VALUES(402, 6, 4, 30, 3135, 3, true);
UPDATE stk_stocks.stock SET count=count+30, price=104.5, job_price=33, gds_price=71.5 WHERE id_stock=4 AND id_ii=402 AND id_ral=203;
INSERT INTO stk_stocks.stock (id_stock, id_ii, id_ral, count, price, job_price, gds_price)VALUES(4, 402, 203, 30, 104.5, 33, 71.5);
UPDATE stk_stocks.stock SET price=104.5, job_price=33, gds_price=71.5 WHERE id_ii=402 AND id_ral=203;
UPDATE cmn_inventory_items.inventory_items set cost_price = 104.5 WHERE id=402;
UPDATE mnf_app.app_spec SET accept_stock=2, id_stock_in=6 where id=3;
UPDATE accounts_dep.smena SET ok='ok' where id_doc_item=3;

-- receipt orders
INSERT INTO stk_stocks.stock_in (date_in, id_accomp_doc, id_jur_pers, id_department)VALUES('12.03.2025', 'ТН-1200', 3, 6);
UPDATE stk_stocks.stock_in SET id_jur_pers=3, id_accomp_doc=1201, date_in='13.03.2025', id_department=6 where id=7;
INSERT INTO stk_stocks.spec_in(id_gds, id_stock_in, id_msm, cnt_gds, price) VALUES(104, 7, 2, 40, 55.5);
INSERT INTO stk_stocks.spec_in(id_gds, id_stock_in, id_msm, cnt_gds, price, id_purchase_spec) VALUES(203, 7, 1, 10, 455, 3);
UPDATE stk_purchase.purchase_spec SET state=2 WHERE id=3;
UPDATE stk_stocks.stock SET count=count+40, price=55.2 WHERE id_stock=6 AND id_ii=104;
INSERT INTO stk_stocks.stock (id_stock, id_ii, count, price)VALUES(7, 104, 40, 55.2);
UPDATE stk_stocks.spec_in SET accept=true WHERE id=8;
UPDATE stk_purchase.purchase_spec SET accept=true WHERE id=3;
UPDATE stk_purchase.purchase_doc SET state=2 WHERE id=2;
UPDATE stk_stocks.stock SET price=55.2 WHERE id_ii=104;
UPDATE cmn_inventory_items.inventory_items set cost_price = 55.2 WHERE id=104;
UPDATE stk_purchase.purchase_spec SET state=1 WHERE id=4;
delete from stk_stocks.spec_in where id=5;
delete from stk_stocks.stock_in where id=3;
-- moves between warehouses
UPDATE stk_stocks.stock SET count=count-10 WHERE id=1;
INSERT INTO stk_stocks.stock(id_stock, id_ii, count, price, reserve, gds_price, job_price, ral_price, id_ral) VALUES(5, 101, 10, 78.5, 0, 0, 0, 0, 0);
UPDATE stk_stocks.stock SET count=count+10 WHERE id_stock=7 AND id_ii=101;
-- a stock row taken or created through the key (receipt acceptance,
-- finished-goods receipt, moves): the second insert meets the first's row
select id from stk_stocks.stock where id_ii = 102 order by id for update;
select id from cmn_inventory_items.inventory_items where id = 102 for no key update;
select id from stk_stocks.stock where id_stock = 7 and id_ii = 102 and coalesce(id_ral, 0) = coalesce(cast(0 as numeric), 0) order by id limit 1 for update;
insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, reserve, price, job_price, gds_price, ral_price) select 7, 102, coalesce(cast(0 as numeric), 0), 0, 0, coalesce(p.price, 0), coalesce(p.job_price, 0), coalesce(p.gds_price, 0), coalesce(p.ral_price, 0) from (select 1) one left join stk_stocks.stock p on p.id = cast(3 as integer) on conflict do nothing;
insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, reserve, price, job_price, gds_price, ral_price) select 7, 102, coalesce(cast(NULL as numeric), 0), 0, 0, coalesce(p.price, 0), coalesce(p.job_price, 0), coalesce(p.gds_price, 0), coalesce(p.ral_price, 0) from (select 1) one left join stk_stocks.stock p on p.id = cast(NULL as integer) on conflict do nothing;

-- purchasing
INSERT INTO stk_purchase.purchase_doc( id_jur_person, id_person, d_in)VALUES(3, 13, '20.03.2025');
UPDATE stk_purchase.purchase_doc SET id_jur_person=3, id_person=13, d_in='21.03.2025' where id=1;
UPDATE stk_purchase.purchase_spec SET state=1 WHERE id=5;
UPDATE stk_purchase.purchase_spec SET state=0 WHERE id=5;
UPDATE stk_purchase.purchase_spec SET cnt=25 where id=5;
UPDATE stk_purchase.purchase_spec SET gds_price=64.5 where id=5;
INSERT INTO stk_purchase.purchase_spec(id_gds, cnt, id_purchase_doc, gds_price, cnt_need)VALUES(104, 30, 3, 55, 30);
delete from stk_purchase.purchase_spec where id=5;
UPDATE stk_purchase.purchase_doc SET state=1 WHERE id=3;
delete from stk_purchase.purchase_doc where id=1;

-- shipments
INSERT INTO stk_stocks.stock_out(id_person, id_jur_pers, id_accomp_doc, date_out)VALUES(12, 7777, 0, '15.03.2025');
UPDATE stk_stocks.stock_out SET id_person=12, id_jur_pers=2, id_accomp_doc=0, date_out='16.03.2025' where id=2;
INSERT INTO stk_stocks.spec_out(id_gds, id_stock_out, cnt_gds, price, id_app_spec, id_app_doc, id_stock, id_ral)VALUES(403, 2, 10, 254.6, 0, 2, 4, 202);
UPDATE mnf_app.app_spec SET state=4  WHERE id_ii=403 AND id_ral=202 AND id_app_doc=2 AND state=3;
UPDATE mnf_app.app_spec_ship SET shipped=shipped+10 WHERE id_ii=403 AND id_ral=202 AND id_app_doc=2;
UPDATE stk_stocks.stock SET reserve=reserve+10 where id_ii=403 and id_ral=202 and id_stock=4;
UPDATE stk_stocks.spec_out SET accept=(not accept) where id=10;
delete from  stk_stocks.spec_out where id=11;
UPDATE mnf_app.app_spec_ship SET shipped=shipped-10 WHERE id_ii=403 AND id_ral=202 AND id_app_doc=2;
UPDATE stk_stocks.stock SET reserve=reserve-10 where id_ii=403 and id_ral=202 and id_stock=4;
UPDATE mnf_app.app_spec SET state=5 WHERE id_ii=403 AND id_ral=202 AND id_app_doc=2 AND state=4;
UPDATE mnf_app.app_doc SET state=1 WHERE id=1;
UPDATE stk_stocks.spec_out SET so_state=1 where id=10;
UPDATE stk_stocks.stock SET reserve=reserve-20 where id_ii=403 and id_ral=202 and id_stock=4;
UPDATE stk_stocks.stock SET count=count-20, reserve=reserve-0 where id_ii=403 and id_ral=202 and id_stock=4;
UPDATE stk_stocks.stock_out SET state=1 WHERE id=2;

-- directory deletions (of rows not in use: the rows added above; a row in use
-- is refused, see test_protection.sh)
delete from cmn_inventory_items.inventory_items where id=:new_item;
delete from mnf_operation.operation where id=:new_oper;
delete from mnf_proc_tech.proc_tech where id=:new_proc;
delete from mnf_operation.operation_type where id=:new_otype;
delete from cmn_contractor.person where id = :new_person;
delete from cmn_department.department where id=9;
delete from hrms_staffpos.staffpos where id=11;
delete from cmn_contractor.jur_person where id=6;
delete from cmn_inventory_items.nomenclature where id=:new_nom;
delete from mnf_app.app_doc where id=5;

-- the start-up's look at the schema, and the login's question whether the
-- login administers the database
select current_database(), (select count(*) from pg_class c join pg_namespace n on n.oid = c.relnamespace   where c.relkind in ('r', 'p', 'v') and n.nspname not in ('pg_catalog', 'information_schema')     and n.nspname not like 'pg\_%'), to_regclass('public.ver') is not null and to_regclass('adm_user.users') is not null   and to_regclass('accounts_dep.smena') is not null, to_regclass('public.schema_version') is not null   and has_table_privilege('public.schema_version', 'select');
select coalesce(max(version), 0) from public.schema_version;
select pg_has_role(current_user, public.own_role('admin'), 'MEMBER') as administrator;

-- "Очистить базу" and the administration: admin_statements.sql, run as an
-- administrator.
