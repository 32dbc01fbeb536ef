-- A database as the old client left it at a factory: the schemas, tables,
-- domain types, functions and views that client reads and writes, without
-- this program's version table, roles or protection; some years of rows,
-- including rows that break keys and checks of the current schema.
-- Written from what the old client relies on, not from our migrations.
-- Load into an empty database as a superuser: psql -v ON_ERROR_STOP=1 -f old_system.sql

CREATE DOMAIN public.t_id       AS numeric(15,0);
CREATE DOMAIN public.t_float    AS double precision;
CREATE DOMAIN public.t_code     AS varchar(254);
CREATE DOMAIN public.t_money    AS numeric(28,6);
CREATE DOMAIN public.t_date     AS date;
CREATE DOMAIN public.t_datetime AS timestamp;
CREATE DOMAIN public.t_boolean  AS boolean;

CREATE TABLE public.ver (d integer, t integer, delim varchar(255));

CREATE SCHEMA accounts_dep;
CREATE SCHEMA adm_role;
CREATE SCHEMA adm_user;
CREATE SCHEMA cmn_contractor;
CREATE SCHEMA cmn_department;
CREATE SCHEMA hrms_staffpos;
CREATE SCHEMA cmn_inventory_items;
CREATE SCHEMA cmn_msm;
CREATE SCHEMA cmn_classifier;
CREATE SCHEMA cmn_gds_and_srv;
CREATE SCHEMA mnf_app;
CREATE SCHEMA mnf_operation;
CREATE SCHEMA mnf_proc_tech;
CREATE SCHEMA mnf_doc;
CREATE SCHEMA stk_stocks;
CREATE SCHEMA stk_purchase;

CREATE TABLE accounts_dep.smena (
  id serial PRIMARY KEY, w_id integer, i_id integer, o_id integer, cena numeric(15,4),
  kol_vo numeric(28,6), brak integer, data date, smena integer, color integer, time integer,
  vvod timestamp, ok char(2), prize numeric(28,6), id_doc numeric(15,0), id_doc_item numeric(15,0),
  f_gds_qty_use numeric(28,6), id_gds_use numeric(15,0), id_cons_use numeric(15,0));
CREATE TABLE accounts_dep.person_temp (id serial PRIMARY KEY, id_smena integer, id_person integer);
CREATE TABLE accounts_dep.smena_gds_use (
  id serial PRIMARY KEY, id_smena integer, id_gds_use numeric(15,0), id_cons_use numeric(15,0),
  f_qty_use double precision);
CREATE TABLE accounts_dep.h_tabel (
  id serial PRIMARY KEY, w_id integer, month integer, year integer, smena integer,
  i_type integer DEFAULT 0, i_night integer,
  d1 integer DEFAULT 0, d2 integer DEFAULT 0, d3 integer DEFAULT 0, d4 integer DEFAULT 0,
  d5 integer DEFAULT 0, d6 integer DEFAULT 0, d7 integer DEFAULT 0, d8 integer DEFAULT 0,
  d9 integer DEFAULT 0, d10 integer DEFAULT 0, d11 integer DEFAULT 0, d12 integer DEFAULT 0,
  d13 integer DEFAULT 0, d14 integer DEFAULT 0, d15 integer DEFAULT 0, d16 integer DEFAULT 0,
  d17 integer DEFAULT 0, d18 integer DEFAULT 0, d19 integer DEFAULT 0, d20 integer DEFAULT 0,
  d21 integer DEFAULT 0, d22 integer DEFAULT 0, d23 integer DEFAULT 0, d24 integer DEFAULT 0,
  d25 integer DEFAULT 0, d26 integer DEFAULT 0, d27 integer DEFAULT 0, d28 integer DEFAULT 0,
  d29 integer DEFAULT 0, d30 integer DEFAULT 0, d31 integer DEFAULT 0);
CREATE TABLE accounts_dep.fatigue (
  id serial PRIMARY KEY, id_p numeric(15,0), id_o numeric(15,0), id_nom numeric(15,0), d_date date,
  i_mnth integer, i_year integer, i_smena integer, cnt integer, price numeric(15,4),
  i_holiday integer, i_night integer);
CREATE TABLE accounts_dep.vid_oper (id integer, vid varchar(50));
CREATE TABLE accounts_dep.norm (id serial PRIMARY KEY, o_id integer, norma integer, price double precision, prize integer);
CREATE TABLE accounts_dep.oper (id integer, i_id integer, vid integer, naimen smallint);
CREATE TABLE accounts_dep.inventory_items (id integer, marka varchar(50), nom varchar(100), massa numeric);
CREATE TABLE accounts_dep.izdel (id integer, id_class_item integer);
CREATE TABLE accounts_dep.person (id integer, fio varchar(254));

CREATE TABLE adm_role.roles (
  id numeric(15,0) PRIMARY KEY, s_name varchar(30), s_caption varchar(254), b_active boolean,
  d_begin date, d_end date);
CREATE TABLE adm_user.users (
  id numeric(15,0) PRIMARY KEY, s_name varchar(30), s_caption varchar(254), id_person numeric(15,0),
  b_active boolean, d_registered date, d_closed date);

CREATE TABLE cmn_contractor.person (
  id serial PRIMARY KEY, s_caption varchar(254), s_second_name varchar(254), s_first_name varchar(254),
  s_third_name varchar(254), b_employee boolean DEFAULT true, id_staffpos numeric(15,0),
  id_department numeric(15,0), id_role numeric(15,0), s_code text,
  s_phone varchar(40));   -- the site's own column
CREATE TABLE cmn_contractor.jur_person (
  id serial PRIMARY KEY, s_caption varchar(254), s_full_caption varchar(254), s_inn varchar(254),
  s_ogrn varchar(254));

CREATE TABLE cmn_department.department (
  id serial PRIMARY KEY, s_caption varchar(254), s_description varchar(4000), id_parent numeric(15,0),
  type numeric(15,0), s_type varchar(254));
CREATE TABLE hrms_staffpos.staffpos (
  id serial PRIMARY KEY, s_caption varchar(254), s_description varchar(4000),
  id_department numeric(15,0), d_begin date, d_end date);

CREATE TABLE cmn_inventory_items.inventory_items (
  id numeric(15,0) PRIMARY KEY, marka varchar(254), id_nom integer, id_type integer, id_msm numeric(15,0),
  massa numeric(28,6), ral boolean, ral_cons numeric(28,6), width numeric(28,6), thick numeric(28,6),
  massa_kg numeric(15,4), cost_price numeric(28,6), s_code varchar(254));
CREATE TABLE cmn_inventory_items.ii_type (id numeric(15,0), s_caption varchar(254));
CREATE TABLE cmn_inventory_items.nomenclature (id serial PRIMARY KEY, s_caption varchar(254), id_department numeric(15,0));
CREATE TABLE cmn_msm.msm (
  id numeric(15,0) PRIMARY KEY, s_caption varchar(254), s_code varchar(254), s_identification varchar(254),
  n_round integer);
CREATE TABLE cmn_classifier.item (id integer, s_caption varchar(254), id_level integer);
CREATE TABLE cmn_gds_and_srv.gds_attr (id integer, f_color_qty numeric(28,6));

CREATE TABLE mnf_app.app_doc (
  id serial PRIMARY KEY, d_date timestamp DEFAULT now(), id_jur_person numeric(15,0), id_person numeric(15,0),
  d_mnf date, d_out date, state integer DEFAULT 0, id_app_doc numeric(15,0), id_app_spec numeric(15,0),
  m_id numeric(15,0));
CREATE TABLE mnf_app.app_spec (
  id serial PRIMARY KEY, id_app_doc integer, id_ii numeric(15,0), id_ral numeric(15,0), id_gds numeric(15,0),
  cnt numeric(28,6), done numeric(15,4), price numeric(15,4), cost_price numeric(15,4),
  job_price numeric(15,4), gds_price public.t_money, accept boolean, accept_stock integer,
  state numeric(15,0) DEFAULT 0, master_id numeric(15,0), id_stock_in numeric(15,0));
CREATE TABLE mnf_app.app_spec_ship (
  id_app_doc numeric(15,0), id_ii numeric(15,0), id_ral numeric(15,0), cnt numeric(28,6), shipped numeric);

CREATE TABLE mnf_operation.operation_type (id serial PRIMARY KEY, s_caption varchar(254), s_description varchar(4000));
CREATE TABLE mnf_operation.operation_state (id numeric(15,0), s_caption varchar(254));
CREATE TABLE mnf_operation.operation (
  id integer, id_proc_tech numeric(15,0), id_type integer, id_state numeric(15,0), price numeric(15,4),
  id_inventory_items integer, orderby integer, id_gds_from numeric(28,6), id_gds_to numeric(28,6),
  f_qty_from numeric(28,6));
CREATE TABLE mnf_proc_tech.proc_tech (
  id serial PRIMARY KEY, s_caption varchar(254), id_inventory_items numeric(15,0), id_gds numeric(15,0));
CREATE TABLE mnf_proc_tech.tp_operation (
  id serial PRIMARY KEY, app_spec_id numeric(15,0), tp_id numeric(15,0), operation_id numeric(15,0),
  orderby integer, cnt numeric(28,6), done numeric);
CREATE TABLE mnf_doc.doc (id integer, s_number text);

CREATE TABLE stk_stocks.stock (
  id serial PRIMARY KEY, id_stock numeric(15,0), id_ii numeric(15,0), id_ral numeric(15,0),
  count numeric(28,6), reserve numeric(28,6), price numeric(28,6), job_price numeric(15,4),
  gds_price numeric(15,4), ral_price numeric(15,4), id_app_doc numeric(15,0), id_app_spec numeric(15,0));
CREATE TABLE stk_stocks.stock_in (
  id serial PRIMARY KEY, date_in date, id_accomp_doc varchar(254), id_jur_pers numeric(15,0),
  id_department numeric(15,0), d_datetime timestamp DEFAULT now());
CREATE TABLE stk_stocks.spec_in (
  id serial PRIMARY KEY, id_stock_in integer, id_gds numeric(15,0), id_msm numeric(15,0),
  cnt_gds numeric(28,6), price numeric(15,4), nds numeric(15,4), accept boolean DEFAULT false,
  id_purchase_spec numeric(15,0), id_app_spec numeric(15,0), d_datetime date);
CREATE TABLE stk_stocks.stock_out (
  id serial PRIMARY KEY, id_person numeric(15,0), id_jur_pers numeric(15,0), id_accomp_doc varchar(254),
  date_out date, id_department numeric(15,0), state integer DEFAULT 0, d_datetime timestamp DEFAULT now());
CREATE TABLE stk_stocks.spec_out (
  id serial PRIMARY KEY, id_stock_out integer, id_gds numeric(15,0), id_ral numeric(15,0),
  cnt_gds numeric(28,6), price numeric(15,4), id_stock numeric(15,0), d_datetime public.t_datetime,
  accept boolean, id_app_doc numeric(15,0), id_app_spec numeric(15,0), so_state integer DEFAULT 0);
CREATE TABLE stk_stocks.stk_move (
  id serial PRIMARY KEY, id_stock numeric(15,0), id_ii numeric(15,0), cnt numeric(15,4),
  all_cnt numeric(15,4), d_date timestamp, s_user varchar(254));

CREATE TABLE stk_purchase.purchase_doc (
  id serial PRIMARY KEY, id_person numeric(15,0), id_jur_person numeric(15,0), d_in date,
  state integer DEFAULT 0, is_ai integer, id_app_doc numeric(15,0), id_app_spec numeric(15,0),
  d_date timestamp DEFAULT now());
CREATE TABLE stk_purchase.purchase_spec (
  id serial PRIMARY KEY, id_purchase_doc numeric(15,0), id_gds numeric(15,0), cnt numeric(28,6),
  cnt_need numeric(28,6), gds_price numeric(15,4), state numeric(15,0), accept boolean,
  id_app_spec numeric(15,0));

-- Functions and views the old client calls (bodies of its own making).
CREATE FUNCTION public.truncate_tables(p_schema text) RETURNS void LANGUAGE plpgsql AS $$
DECLARE r record;
BEGIN
  FOR r IN SELECT tablename FROM pg_tables WHERE schemaname = p_schema LOOP
    EXECUTE format('TRUNCATE %I.%I', p_schema, r.tablename);
  END LOOP;
END $$;
CREATE FUNCTION accounts_dep.smena__accept_row_hwo(p_id integer) RETURNS integer LANGUAGE sql AS
  'UPDATE accounts_dep.smena SET ok = ''ok'' WHERE id = p_id RETURNING id';
CREATE FUNCTION accounts_dep.divide_between_person(p_id integer) RETURNS integer LANGUAGE sql AS
  'SELECT count(*)::integer FROM accounts_dep.person_temp WHERE id_smena = p_id';
CREATE FUNCTION accounts_dep.get_gds_from_by_smena(p_id integer)
  RETURNS TABLE (id numeric, s_caption varchar, b_is_color integer) LANGUAGE sql AS
  'SELECT ii.id, ii.marka, 0 FROM accounts_dep.smena s JOIN cmn_inventory_items.inventory_items ii ON ii.id = s.id_gds_use WHERE s.id = p_id';
CREATE FUNCTION accounts_dep.get_reminder_qty_by_smena(p_id integer, p_gds numeric, p_kind text)
  RETURNS TABLE (s_full_caption text, f_qty numeric) LANGUAGE sql AS
  'SELECT ''всего''::text, sum(count - reserve) FROM stk_stocks.stock WHERE id_ii = p_gds';
CREATE FUNCTION accounts_dep.show_consignment(p_gds numeric)
  RETURNS TABLE (id integer, s_full_caption text) LANGUAGE sql AS
  'SELECT id, id_stock::text FROM stk_stocks.stock WHERE id_ii = p_gds';
CREATE FUNCTION accounts_dep.get_doc_item_caption_by_smena(p_id integer)
  RETURNS TABLE (id numeric, s_caption text) LANGUAGE sql AS
  'SELECT id_doc_item, ''Заявка № '' || id_doc FROM accounts_dep.smena WHERE id = p_id';
CREATE FUNCTION mnf_app.ins_app_spec(p_ii numeric, p_cnt numeric, p_doc numeric, p_ral numeric,
                                     p_gds numeric, p_price numeric, p_cost numeric)
  RETURNS integer LANGUAGE sql AS
  'INSERT INTO mnf_app.app_spec (id_ii, cnt, id_app_doc, id_ral, id_gds, price, cost_price, done, accept, accept_stock, state, master_id)
   VALUES (p_ii, p_cnt, p_doc, p_ral, p_gds, p_price, p_cost, 0, false, 0, 0, 0) RETURNING id';
CREATE FUNCTION stk_purchase.ins_purch_doc(p_person numeric, p_d date) RETURNS integer LANGUAGE sql AS
  'INSERT INTO stk_purchase.purchase_doc (id_person, d_in, state, is_ai) VALUES (p_person, p_d, 0, 1) RETURNING id';

CREATE VIEW cmn_department.v_department AS
  SELECT d.id, d.s_caption, p.s_caption AS s_parent FROM cmn_department.department d
    LEFT JOIN cmn_department.department p ON p.id = d.id_parent;
CREATE VIEW accounts_dep.v_cmn_gds_in AS SELECT id, marka AS s_caption FROM cmn_inventory_items.inventory_items;
CREATE VIEW accounts_dep.v_mnf_requisition AS SELECT id, id::text AS s_caption FROM mnf_app.app_doc;
CREATE VIEW accounts_dep.v_mnf_requisition_item AS
  SELECT s.id, s.id_app_doc AS id_doc, ii.marka AS s_caption, s.id_gds, s.cnt AS f_qty, ''::text AS s_gds_mc
    FROM mnf_app.app_spec s JOIN cmn_inventory_items.inventory_items ii ON ii.id = s.id_ii;
CREATE VIEW mnf_app.v_app_spec AS SELECT s.*, s.cnt - s.done AS cnt_done FROM mnf_app.app_spec s;
CREATE VIEW mnf_app.v_app_spec55 AS SELECT s.*, s.cnt - s.done AS cnt_done FROM mnf_app.app_spec s WHERE s.state = 2;

---------------------------------------------------------------- rows
INSERT INTO public.ver VALUES (20190315, 43200, ',');

INSERT INTO cmn_department.department (id, s_caption, s_description, id_parent, type, s_type) VALUES
  (1, 'Цех', '', 0, -1, ''), (2, 'Склад ГП', '', 0, 0, 'Склад ГП'), (3, 'Склад сырья', '', 0, 2, 'Склад сырья');
SELECT setval('cmn_department.department_id_seq', 3);
INSERT INTO hrms_staffpos.staffpos (id, s_caption, id_department) VALUES (1, 'Сварщик', 1);
SELECT setval('hrms_staffpos.staffpos_id_seq', 1);
INSERT INTO adm_role.roles VALUES (1, 'worker', 'Рабочий', true, '2015-01-01', NULL);
INSERT INTO cmn_contractor.person (id, s_caption, s_second_name, s_first_name, s_third_name, id_staffpos, id_department, id_role, s_code, s_phone) VALUES
  (1, 'Иванов И.И.', 'Иванов', 'Иван', 'Иванович', 1, 1, 1, '1', '+7 900 000-00-01'),
  (2, 'Петров П.П.', 'Петров', 'Пётр', 'Петрович', 1, 1, 1, '2', NULL);
SELECT setval('cmn_contractor.person_id_seq', 2);
INSERT INTO adm_user.users VALUES (1, 'sys', 'Система', 1, true, '2015-01-01', NULL),
                                  (2, 'old_master', 'Мастер', 2, true, '2016-02-01', NULL);
INSERT INTO cmn_contractor.jur_person (id, s_caption, s_full_caption, s_inn, s_ogrn) VALUES
  (1, 'Заказчик', 'ООО «Заказчик»', '7700000000', '1027700000000'),
  (7777, 'Склад', 'Склад (резерв)', '', '');
SELECT setval('cmn_contractor.jur_person_id_seq', 7777);

INSERT INTO cmn_msm.msm VALUES (1, 'килограмм', '166', 'кг', 3), (4, 'штука', '796', 'шт', 0);
INSERT INTO cmn_inventory_items.ii_type VALUES (0, 'Сырьё'), (2, 'Готовая продукция'), (3, 'Краска');
INSERT INTO cmn_inventory_items.nomenclature (id, s_caption, id_department) VALUES (1, 'Кронштейны', 2);
SELECT setval('cmn_inventory_items.nomenclature_id_seq', 1);
INSERT INTO cmn_inventory_items.inventory_items VALUES
  (0, 'без покраски', 0, 0, NULL, 0, false, 0, 0, 0, 0, 0, '0'),
  (10, 'Лист 2 мм', 0, 0, 1, 0, false, 0, 0, 2, 0, 95.5, 'L2'),
  (11, 'RAL 9016', 0, 3, 1, 0, false, 0, 0, 0, 0, 410, 'R9016'),
  (20, 'Кронштейн К-1', 1, 2, 4, 0.8, true, 0.05, 300, 2, 0.8, 250, 'K1');
INSERT INTO mnf_operation.operation_type (id, s_caption) VALUES (1, 'Резка'), (2, 'Покраска');
SELECT setval('mnf_operation.operation_type_id_seq', 2);
INSERT INTO mnf_operation.operation_state VALUES (0, 'Готовая продукция'), (1, 'Заготовка');
INSERT INTO mnf_proc_tech.proc_tech (id, s_caption, id_inventory_items, id_gds) VALUES (1, 'К-1 из листа', 20, 10);
SELECT setval('mnf_proc_tech.proc_tech_id_seq', 1);
-- two operations under one id: the old table had no key
INSERT INTO mnf_operation.operation VALUES
  (5, 1, 1, 0, 12.5, 20, 1, 10, 20, 0.8),
  (5, 1, 2, 0, 7.25, 20, 2, 11, 20, 0.05);

INSERT INTO mnf_app.app_doc (id, d_date, id_jur_person, id_person, d_mnf, d_out, state, id_app_doc, id_app_spec, m_id) VALUES
  (1, '2018-03-01 10:00', 1, 1, '2018-03-10', '2018-03-20', 0, 0, 0, 1);
SELECT setval('mnf_app.app_doc_id_seq', 1);
-- line 2 lost its made quantity (NULL) in some old failure
INSERT INTO mnf_app.app_spec (id, id_app_doc, id_ii, id_ral, id_gds, cnt, done, price, cost_price, job_price, gds_price, accept, accept_stock, state, master_id, id_stock_in) VALUES
  (1, 1, 20, 11, 10, 100, 40, 300, 250, 0, 0, true, 0, 2, 0, 0),
  (2, 1, 20, 0, 10, 50, NULL, 300, 250, 0, 0, false, 0, 0, 0, 0);
SELECT setval('mnf_app.app_spec_id_seq', 2);
INSERT INTO mnf_app.app_spec_ship VALUES (1, 20, 11, 100, 0), (1, 20, 0, 50, 0);
INSERT INTO mnf_proc_tech.tp_operation (app_spec_id, tp_id, operation_id, orderby, cnt, done) VALUES (1, 1, 5, 1, 100, 40);

-- stock: one row names an item that was deleted long ago; two rows for one
-- warehouse, item and colour
INSERT INTO stk_stocks.stock (id, id_stock, id_ii, id_ral, count, reserve, price, job_price, gds_price, ral_price) VALUES
  (1, 3, 10, 0, 500, 80, 95.5, 0, 0, 0),
  (2, 3, 999, 0, 7, 0, 12, 0, 0, 0),
  (3, 2, 20, 11, 30, 0, 260, 12, 230, 18),
  (4, 2, 20, 11, 10, 0, 240, 12, 210, 18);
SELECT setval('stk_stocks.stock_id_seq', 4);
INSERT INTO stk_stocks.stk_move (id_stock, id_ii, cnt, all_cnt, d_date, s_user) VALUES
  (3, 10, 500, 500, '2018-02-01 09:00', 'old_master');
INSERT INTO stk_stocks.stock_in (id, date_in, id_accomp_doc, id_jur_pers, id_department, d_datetime) VALUES
  (1, '2018-02-01', 'ТН-15', 1, 3, '2018-02-01 09:00');
SELECT setval('stk_stocks.stock_in_id_seq', 1);
INSERT INTO stk_stocks.spec_in (id_stock_in, id_gds, id_msm, cnt_gds, price, nds, accept, d_datetime) VALUES
  (1, 10, 1, 500, 95.5, 0, true, '2018-02-01');
INSERT INTO stk_stocks.spec_out (id_stock_out, id_gds, id_ral, cnt_gds, price, id_stock, d_datetime, accept, id_app_doc, id_app_spec, so_state) VALUES
  (0, 10, 0, 80, 95.5, 3, '2018-03-02 11:00', true, 1, 1, 0);
INSERT INTO stk_purchase.purchase_doc (id, id_person, id_jur_person, d_in, state, is_ai, id_app_doc, id_app_spec) VALUES
  (1, 2, 1, '2018-03-05', 1, 0, 0, 0);
SELECT setval('stk_purchase.purchase_doc_id_seq', 1);
INSERT INTO stk_purchase.purchase_spec (id_purchase_doc, id_gds, cnt, cnt_need, gds_price, state, accept, id_app_spec) VALUES
  (1, 11, 5, 5, 410, 1, false, 0);

-- shift records: one with hours no day has (a typing slip of long ago)
INSERT INTO accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod, ok, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) VALUES
  (1, 20, 5, 12.5, 40, 0, '2018-03-05', 1, 0, 8, '2018-03-05 17:00', 'no', 0, 1, 1, 0, 10, 0),
  (2, 20, 5, 12.5, 0, 0, '2018-03-06', 1, 0, -3, '2018-03-06 17:00', 'no', 0, 1, 1, 0, 10, 0);
INSERT INTO accounts_dep.h_tabel (w_id, month, year, smena, i_type, i_night, d5) VALUES (1, 3, 2018, 1, 0, 0, 8);
INSERT INTO accounts_dep.fatigue (id_p, id_o, id_nom, d_date, i_mnth, i_year, i_smena, cnt, price, i_holiday, i_night) VALUES
  (2, 7777, 1, '2018-03-07', 3, 2018, 1, 4, 150, 0, 0);
INSERT INTO accounts_dep.norm (o_id, norma, price, prize) VALUES (7777, 0, 150, 0), (7778, 0, 120, 0);
INSERT INTO accounts_dep.vid_oper VALUES (7777, 'хоз. работы'), (7778, 'ср. сдельная');
INSERT INTO accounts_dep.person VALUES (1, 'Иванов И.И.'), (2, 'Петров П.П.');
INSERT INTO cmn_classifier.item VALUES (1, 'Кронштейны', 2);

-- the old client's own login for one of its users
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'old_master') THEN
    CREATE ROLE old_master LOGIN PASSWORD 'old_master1';
  END IF;
END $$;
GRANT USAGE ON SCHEMA accounts_dep, mnf_app TO old_master;
GRANT SELECT ON ALL TABLES IN SCHEMA accounts_dep, mnf_app TO old_master;
