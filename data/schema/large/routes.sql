-- The work behind the ten-year factory's requests (fill.sql made them): the
-- routes of the lines in production and done (about 180 000
-- mnf_proc_tech.tp_operation rows), their material and paint issues and the
-- shipments of the lines shipped (about 160 000 stk_stocks.spec_out lines),
-- the shipping plan, and the stock that goes with the open ones. Run as the
-- superuser in one transaction after fill.sql (scripts/demo-large), also on
-- a database filled before this file existed. Deterministic.
--
-- The requests of the last 60 days are in every state of their life, a
-- quarter each by line:
--   0  the office's, not reserved yet (what a reservation takes)
--   1  reserved: issue rows not confirmed, the stock reserved
--   2  in production: a route, confirmed issue rows, the first operation
--      not begun, half done, or done with the second one half done; the
--      stock reserved for what is still to be taken
--   3  done and received into the finished-goods warehouse, waiting to be
--      placed on shipments (the finished-goods rows of its colour hold it)
-- Older ones are shipped: routes done, issues confirmed, one shipment per
-- request (every fifth line in two shipment lines).

set session_replication_role = replica;

create temp table fl as
  select a.id, a.id_app_doc as doc, a.id_ii as item, coalesce(a.id_ral, 0) as ral, a.cnt, a.price,
         row_number() over (order by a.id) - 1 as n,
         d.d_date::date as day, d.d_date::date < current_date - 60 as old, d.id_jur_person as customer,
         pt.id as tp, pt.id_gds as material, m.id_type as material_type, ii.massa, ii.ral_cons,
         m.cost_price as material_price
  from mnf_app.app_spec a
  join mnf_app.app_doc d on d.id = a.id_app_doc
  join cmn_inventory_items.inventory_items ii on ii.id = a.id_ii and ii.s_code like 'L%'
  join mnf_proc_tech.proc_tech pt on pt.id_inventory_items = a.id_ii
  join cmn_inventory_items.inventory_items m on m.id = pt.id_gds;

alter table fl add column state int, add column done1 numeric, add column done2 numeric,
  add column material_stock int, add column paint_stock int;
update fl set
  state = case when old then 5 else n % 4 end,
  -- the pieces through the first and the second operation
  done1 = case when old or n % 4 = 3 then cnt when n % 4 = 2 then
               case (n / 4) % 3 when 0 then 0 when 1 then floor(cnt / 2) else cnt end else 0 end,
  done2 = case when old or n % 4 = 3 then cnt when n % 4 = 2 and (n / 4) % 3 = 2 then floor(cnt / 2) else 0 end,
  -- where fill.sql keeps the material and the paint (the first row of each)
  material_stock = case material_type when 1 then 5 else 6 + (material % 2)::int end,
  paint_stock = 6 + (ral % 2)::int;
create index on fl (id);

---------------------------------------------------------------- the lines
update mnf_app.app_spec a set
  id_gds = f.material,          -- the process's material, as a new line gets it
  state = f.state,
  accept = f.state >= 1,
  accept_stock = case when f.state in (3, 5) then 2 else 0 end,
  -- a line's done counts the pieces through the operation being recorded
  done = case when f.state in (3, 5) then f.cnt when f.state = 2 and f.done1 >= f.cnt then f.done2
              when f.state = 2 then f.done1 else 0 end
from fl f where a.id = f.id;
update mnf_app.app_doc d set state = case when d.d_date::date < current_date - 60 then 1 else 0 end
where d.id in (select doc from fl);

---------------------------------------------------------------- routes
insert into mnf_proc_tech.tp_operation (app_spec_id, tp_id, operation_id, orderby, cnt, done)
select f.id, f.tp, o.id, o.orderby, f.cnt,
       case o.orderby when 1 then f.done1 when 2 then f.done2 else case when f.state in (3, 5) then f.cnt else 0 end end
from fl f
join mnf_operation.operation o on o.id_proc_tech = f.tp
where f.state >= 2
order by f.id, o.orderby;

---------------------------------------------------------------- issues
insert into stk_stocks.spec_out (id_stock_out, id_gds, id_ral, cnt_gds, price, id_stock, d_datetime, accept,
                                 id_app_doc, id_app_spec, so_state)
select 0, g.item, 0, g.qty, g.price, g.stock, f.day + 2 + time '10:00', f.state >= 2, f.doc, f.id, 0
from fl f
cross join lateral (values (f.material, f.massa * f.cnt, f.material_price, f.material_stock),
                           (f.ral, f.ral_cons * f.cnt, 0::numeric, f.paint_stock)) g(item, qty, price, stock)
where f.state >= 1 and g.item <> 0
order by f.id, g.item = f.ral;

-- What the open issues still hold in stock: a reserved line all of it, a
-- line in production what its first operation (material) and painting
-- (paint) have not taken yet. On hand grows with it, so the free balances
-- fill.sql made stay as they were.
create temp table held as
  select stock, item, sum(qty) as qty from (
    select f.material_stock as stock, f.material as item, f.massa * (f.cnt - f.done1) as qty
    from fl f where f.state in (1, 2)
    union all
    select f.paint_stock, f.ral, f.ral_cons * f.cnt from fl f where f.state in (1, 2) and f.ral <> 0) h
  where qty > 0
  group by stock, item;
insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, reserve, price)
select h.stock, h.item, 0, 0, 0, ii.cost_price
from held h join cmn_inventory_items.inventory_items ii on ii.id = h.item
on conflict do nothing;
update stk_stocks.stock s set count = s.count + h.qty, reserve = s.reserve + h.qty
from held h where s.id_stock = h.stock and s.id_ii = h.item and coalesce(s.id_ral, 0) = 0;

---------------------------------------------------------------- finished goods
create temp table made as
  select item, ral, sum(cnt) as qty from fl where state = 3 group by item, ral;
insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, reserve, price)
select 4, m.item, m.ral, 0, 0, ii.cost_price
from made m join cmn_inventory_items.inventory_items ii on ii.id = m.item
on conflict do nothing;
update stk_stocks.stock s set count = s.count + m.qty
from made m where s.id_stock = 4 and s.id_ii = m.item and coalesce(s.id_ral, 0) = m.ral;

---------------------------------------------------------------- shipping
insert into mnf_app.app_spec_ship (id_app_doc, id_ii, id_ral, cnt, shipped)
select f.doc, f.item, f.ral, f.cnt, case when f.state = 5 then f.cnt else 0 end
from fl f order by f.id;

create temp table shipments as
  select doc, min(customer) as customer, min(day) as day,
         (select coalesce(max(id), 0) from stk_stocks.stock_out) + row_number() over (order by doc) as id
  from fl where state = 5 group by doc;
insert into stk_stocks.stock_out (id, id_person, id_jur_pers, id_accomp_doc, date_out, id_department, state, d_datetime)
select s.id, 1, s.customer, 'РН-' || s.doc, s.day + 20, 4, 1, s.day + 20 + time '14:00'
from shipments s order by s.id;
insert into stk_stocks.spec_out (id_stock_out, id_gds, id_ral, cnt_gds, price, id_stock, d_datetime, accept,
                                 id_app_doc, id_app_spec, so_state)
select s.id, f.item, f.ral, p.qty, f.price, 4, f.day + 20 + time '14:00', true, f.doc, 0, 1
from fl f
join shipments s on s.doc = f.doc
cross join lateral (select f.cnt - floor(f.cnt / 2) as qty, 1 as part
                    union all select floor(f.cnt / 2), 2 where f.n % 5 = 0) p
where f.state = 5 and p.qty > 0
order by f.id, p.part;

set session_replication_role = origin;

-- the sequences past what was filled (as fill.sql does)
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
