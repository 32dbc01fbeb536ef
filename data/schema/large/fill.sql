-- Ten years of a 200-worker factory on top of the demo data: about a
-- million shift records, 20 000 requests, 10 000 items, 100 000 stock
-- movements, with the time sheet, stock, receipts and purchases that go with
-- them. Used for measuring the lists at a real factory's size, never loaded
-- into a working database. Run as the superuser in one transaction
-- (scripts/demo-large). Deterministic: setseed fixes every random choice.
--
-- Triggers and foreign-key checks are off while filling (replica role): the
-- rows are generated consistent, and the movement journal is written here
-- directly instead of row by row through the stock trigger.

set session_replication_role = replica;
select setseed(0.42);

-- the period: ten years up to today
create temp table span as
  select (current_date - interval '10 years')::date as d_from, current_date as d_to;

---------------------------------------------------------------- people
insert into cmn_contractor.person (s_caption, s_second_name, s_first_name, s_third_name,
                                   b_employee, id_staffpos, id_department, id_role)
select format('Работник%s %s.%s.', g, chr(1040 + g % 28), chr(1040 + (g * 7) % 28)),
       format('Работник%s', g), 'Имя', 'Отчество', true, 4 + g % 4, 2 + g % 2, 4
from generate_series(1, 190) g;
update cmn_contractor.person set s_code = id::text where s_code is null or s_code = '';

create temp table workers as
  select row_number() over (order by id) - 1 as n, id from cmn_contractor.person
  where b_employee and id > 3;

---------------------------------------------------------------- items
-- 10 000 items: raw material, blanks, finished goods, paints
insert into cmn_inventory_items.inventory_items
  (marka, id_nom, id_type, id_msm, massa, ral, ral_cons, width, thick, massa_kg, cost_price, s_code)
select case t when 0 then format('Прокат %s-%s мм', g, 1 + g % 6)
             when 1 then format('Заготовка З-%s', g)
             when 2 then format('Изделие И-%s', g)
             else format('RAL %s краска %s', 1000 + g % 9000, g) end,
       case t when 0 then 1 when 1 then 3 when 2 then 4 + g % 2 else 2 end,
       t, case t when 0 then 1 + g % 2 when 3 then 1 else 4 end,
       round((g % 50)::numeric / 10, 2), t = 2 and g % 3 = 0, case when t = 2 then 0.05 else 0 end,
       case t when 0 then 1250 else 0 end, case t when 0 then 1 + g % 6 else 0 end,
       1, round((50 + g % 400)::numeric, 2), format('L%s', g)
from (select g, case when g <= 4000 then 0 when g <= 6000 then 1 when g <= 9500 then 2 else 3 end as t
      from generate_series(1, 10000) g) s;

create temp table products as
  select row_number() over (order by id) - 1 as n, id from cmn_inventory_items.inventory_items
  where s_code like 'L%' and id_type = 2;
create temp table paints as
  select row_number() over (order by id) - 1 as n, id from cmn_inventory_items.inventory_items
  where s_code like 'L%' and id_type = 3;
create temp table raws as
  select row_number() over (order by id) - 1 as n, id from cmn_inventory_items.inventory_items
  where s_code like 'L%' and id_type in (0, 1);

-- a process with three operations for every product
insert into mnf_proc_tech.proc_tech (s_caption, id_inventory_items, id_gds)
select 'ТП ' || p.id, p.id, (select r.id from raws r where r.n = p.n % 6000)
from products p;
insert into mnf_operation.operation (id_proc_tech, id_type, id_state, price, id_inventory_items, orderby, f_qty_from)
select pt.id, k.type_id, 0, 5 + (pt.id % 40), pt.id_inventory_items, k.ord, 1
from mnf_proc_tech.proc_tech pt
join products p on p.id = pt.id_inventory_items
cross join (values (1, 1), (3, 2), (5, 3)) k(type_id, ord);

create temp table ops as
  select o.id, o.id_inventory_items as item, o.orderby, o.price
  from mnf_operation.operation o join products p on p.id = o.id_inventory_items;
create index on ops (item, orderby);

---------------------------------------------------------------- requests
-- 20 000 requests spread over the ten years, three lines each
insert into mnf_app.app_doc (d_date, id_jur_person, id_person, d_mnf, d_out, state)
select s.d_from + (g * 3652 / 20000) + time '09:00', 1 + g % 5, 1,
       s.d_from + (g * 3652 / 20000) + 10, s.d_from + (g * 3652 / 20000) + 20,
       case when s.d_from + (g * 3652 / 20000) < current_date - 60 then 5 else g % 4 end
from generate_series(1, 20000) g, span s;

create temp table docs as
  select row_number() over (order by id) - 1 as n, id, d_date::date as d from mnf_app.app_doc
  where d_date >= (select d_from from span);

insert into mnf_app.app_spec (id_app_doc, id_ii, id_ral, id_gds, cnt, done, price, state, accept, accept_stock)
select d.id, p.id, case when l % 2 = 0 then pa.id else 0 end, 0, 10 + (d.n + l) % 90,
       case when d.d < current_date - 60 then 10 + (d.n + l) % 90 else 0 end,
       100 + (d.n * 7 + l) % 900,
       case when d.d < current_date - 60 then 4 else 2 end, true, 1
from docs d
cross join generate_series(0, 2) l
join products p on p.n = (d.n * 3 + l) % 3500
join paints pa on pa.n = (d.n + l) % 500;

create temp table lines as
  select row_number() over (order by a.id) - 1 as n, a.id, a.id_ii, d.d
  from mnf_app.app_spec a join docs d on d.id = a.id_app_doc;
create index on lines (n);

---------------------------------------------------------------- shift records
-- every working day, three shifts, about 135 records a shift across the
-- 200 workers: about a million rows
create temp table days as
  select row_number() over (order by d) - 1 as n, d::date as d
  from generate_series((select d_from from span), (select d_to from span) - 1, interval '1 day') d
  where extract(isodow from d) < 6;

insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod, ok,
                                id_doc, id_doc_item)
select w.id, l.id_ii, o.id, o.price, 5 + (k * 13 + dy.n) % 40, case when k % 50 = 0 then 1 else 0 end,
       dy.d, sh, 0, 8, dy.d + time '16:00',
       case when dy.d < current_date - 3 then 'ok' else 'no' end,
       (select id_app_doc from mnf_app.app_spec where id = l.id), l.id
from days dy
cross join generate_series(1, 3) sh
cross join generate_series(0, 134) k
join workers w on w.n = (k + sh * 61 + dy.n * 17) % 197
join lines l on l.n = greatest(0, least(59999, (dy.n * 60000 / (select count(*) from days)) - 30 + (k % 60)))
join ops o on o.item = l.id_ii and o.orderby = 1 + k % 3;

-- the time sheet that goes with them: one row per worker, shift and month
insert into accounts_dep.h_tabel (w_id, month, year, smena, i_type, d1, d2, d3, d4, d5, d6, d7, d8, d9, d10, d11, d12, d13, d14, d15, d16, d17, d18, d19, d20, d21, d22, d23, d24, d25, d26, d27, d28, d29, d30, d31)
select w_id, extract(month from data)::int, extract(year from data)::int, smena, 0,
  coalesce(sum(time) filter (where extract(day from data) = 1), 0),
  coalesce(sum(time) filter (where extract(day from data) = 2), 0),
  coalesce(sum(time) filter (where extract(day from data) = 3), 0),
  coalesce(sum(time) filter (where extract(day from data) = 4), 0),
  coalesce(sum(time) filter (where extract(day from data) = 5), 0),
  coalesce(sum(time) filter (where extract(day from data) = 6), 0),
  coalesce(sum(time) filter (where extract(day from data) = 7), 0),
  coalesce(sum(time) filter (where extract(day from data) = 8), 0),
  coalesce(sum(time) filter (where extract(day from data) = 9), 0),
  coalesce(sum(time) filter (where extract(day from data) = 10), 0),
  coalesce(sum(time) filter (where extract(day from data) = 11), 0),
  coalesce(sum(time) filter (where extract(day from data) = 12), 0),
  coalesce(sum(time) filter (where extract(day from data) = 13), 0),
  coalesce(sum(time) filter (where extract(day from data) = 14), 0),
  coalesce(sum(time) filter (where extract(day from data) = 15), 0),
  coalesce(sum(time) filter (where extract(day from data) = 16), 0),
  coalesce(sum(time) filter (where extract(day from data) = 17), 0),
  coalesce(sum(time) filter (where extract(day from data) = 18), 0),
  coalesce(sum(time) filter (where extract(day from data) = 19), 0),
  coalesce(sum(time) filter (where extract(day from data) = 20), 0),
  coalesce(sum(time) filter (where extract(day from data) = 21), 0),
  coalesce(sum(time) filter (where extract(day from data) = 22), 0),
  coalesce(sum(time) filter (where extract(day from data) = 23), 0),
  coalesce(sum(time) filter (where extract(day from data) = 24), 0),
  coalesce(sum(time) filter (where extract(day from data) = 25), 0),
  coalesce(sum(time) filter (where extract(day from data) = 26), 0),
  coalesce(sum(time) filter (where extract(day from data) = 27), 0),
  coalesce(sum(time) filter (where extract(day from data) = 28), 0),
  coalesce(sum(time) filter (where extract(day from data) = 29), 0),
  coalesce(sum(time) filter (where extract(day from data) = 30), 0),
  coalesce(sum(time) filter (where extract(day from data) = 31), 0)
from accounts_dep.smena
where w_id in (select id from workers) and data >= (select d_from from span)
group by w_id, extract(month from data), extract(year from data), smena;

---------------------------------------------------------------- stock
-- every item in one or two warehouses of its kind
insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, reserve, price)
select case i.id_type when 2 then 4 when 1 then 5 else 6 + (i.id % 2) end, i.id, 0,
       (i.id % 500) + 1, (i.id % 7), i.cost_price
from cmn_inventory_items.inventory_items i where i.s_code like 'L%';
insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, reserve, price)
select 7 - (i.id % 2), i.id, 0, (i.id % 90) + 1, 0, i.cost_price
from cmn_inventory_items.inventory_items i where i.s_code like 'L%' and i.id_type = 0 and i.id % 3 = 0;

-- 100 000 movements over the ten years, each with the balance after it
insert into stk_stocks.stk_move (id_stock, id_ii, cnt, all_cnt, d_date, s_user)
select s.id_stock, s.id_ii, m.cnt,
       sum(m.cnt) over (partition by s.id order by m.g),
       (select d_from from span) + (m.g * 3652 / 100000) + (m.g % 480) * interval '1 minute' + time '08:00',
       (array['sys', 'master', 'planner', 'econom'])[1 + m.g % 4]
from (select g, 1 + (g * 7919) % (select count(*) from stk_stocks.stock where id_ii >= 1000) as k,
             case when g % 3 = 0 then -(1 + g % 20) else 1 + g % 50 end::numeric as cnt
      from generate_series(1, 100000) g) m
join (select row_number() over (order by id) as k, id, id_stock, id_ii
      from stk_stocks.stock where id_ii >= 1000) s on s.k = m.k;

---------------------------------------------------------------- receipts and purchases
insert into stk_stocks.stock_in (date_in, id_accomp_doc, id_jur_pers, id_department, d_datetime)
select (select d_from from span) + g * 3652 / 5000, 'ТН-' || g, 1 + g % 5, 6 + g % 2,
       (select d_from from span) + g * 3652 / 5000 + time '10:00'
from generate_series(1, 5000) g;
insert into stk_stocks.spec_in (id_stock_in, id_gds, id_msm, cnt_gds, price, accept, d_datetime)
select si.id, r.id, 1, 10 + l * 5, 50 + l, si.date_in < current_date - 30, si.date_in
from stk_stocks.stock_in si cross join generate_series(0, 3) l
join raws r on r.n = (si.id * 4 + l) % 6000
where si.d_datetime >= (select d_from from span);

insert into stk_purchase.purchase_doc (id_person, id_jur_person, d_in, state, d_date)
select 13, 1 + g % 5, (select d_from from span) + g * 3652 / 3000 + 7,
       case when (select d_from from span) + g * 3652 / 3000 < current_date - 30 then 3 else g % 3 end,
       (select d_from from span) + g * 3652 / 3000 + time '11:00'
from generate_series(1, 3000) g;
insert into stk_purchase.purchase_spec (id_purchase_doc, id_gds, cnt, cnt_need, gds_price, state, accept)
select pd.id, r.id, 20 + l, 20 + l, 60 + l, pd.state, pd.state = 3
from stk_purchase.purchase_doc pd cross join generate_series(0, 2) l
join raws r on r.n = (pd.id * 3 + l) % 6000
where pd.d_date >= (select d_from from span);

---------------------------------------------------------------- time-rate work
insert into accounts_dep.fatigue (id_p, id_o, id_nom, d_date, i_mnth, i_year, i_smena, cnt, price)
select w.id, 7777, 4, dy.d, extract(month from dy.d), extract(year from dy.d), 1, 4, 150
from days dy join workers w on w.n = dy.n % 197
where dy.n % 2 = 0;

set session_replication_role = origin;

-- the sequences past what was filled
do $$
declare r record; top bigint;
begin
  for r in
    select s.relname as seq, t.relname as tab, n.nspname as sch, a.attname as col
    from pg_class s
    join pg_depend dep on dep.objid = s.oid and dep.deptype = 'a'
    join pg_class t on t.oid = dep.refobjid
    join pg_namespace n on n.oid = t.relnamespace
    join pg_attribute a on a.attrelid = t.oid and a.attnum = dep.refobjsubid
    where s.relkind = 'S'
  loop
    execute format('select max(%I) from %I.%I where %I < 7000 or %I > 7778', r.col, r.sch, r.tab, r.col, r.col) into top;
    if top is not null and top > 0 then
      execute format('select setval(%L, %s)', r.sch || '.' || r.seq, top);
    end if;
  end loop;
end $$;
