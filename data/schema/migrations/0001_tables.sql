-- Baseline, part 1: accounts, schemas, domain types, tables, defaults and
-- the fixed rows every client relies on.
-- Run by the migration runner (scripts/lib/db.sh) as a superuser, inside one
-- transaction. Objects are created by the owner role melvix_owner.

DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'melvix_owner') THEN
    CREATE ROLE melvix_owner NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'melvix_user') THEN
    CREATE ROLE melvix_user NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'sys') THEN
    CREATE ROLE sys LOGIN;
  END IF;
  EXECUTE format('ALTER DATABASE %I OWNER TO melvix_owner', current_database());
  -- The client writes dates as DD.MM.YYYY text in several statements.
  EXECUTE format('ALTER DATABASE %I SET datestyle TO %L', current_database(), 'ISO, DMY');
END $$;

-- The built-in account of the client: a plain login, never a superuser.
SET LOCAL password_encryption = 'scram-sha-256';
ALTER ROLE sys LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE PASSWORD 'wadrelu';
GRANT melvix_user TO sys;

SET LOCAL datestyle = 'ISO, DMY';
SET LOCAL ROLE melvix_owner;

-- Domain types that statements cast to.
CREATE DOMAIN public.t_id       AS numeric(15,0);
CREATE DOMAIN public.t_integer  AS integer;
CREATE DOMAIN public.t_float    AS double precision;
CREATE DOMAIN public.t_code     AS varchar(254);
CREATE DOMAIN public.t_money    AS numeric(28,6);
CREATE DOMAIN public.t_date     AS date;
CREATE DOMAIN public.t_datetime AS timestamp;
CREATE DOMAIN public.t_boolean  AS boolean;

-- Build stamp of the newest client and the decimal separator written into
-- statement text. Exactly one row.
CREATE TABLE public.ver (
  d     integer NOT NULL DEFAULT 0,
  t     integer NOT NULL DEFAULT 0,
  delim varchar(255) NOT NULL DEFAULT '.'
);
CREATE UNIQUE INDEX ver_single_row ON public.ver ((true));
INSERT INTO public.ver (d, t, delim) VALUES (0, 0, '.');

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

---------------------------------------------------------------- organisation
CREATE TABLE cmn_department.department (
  id            serial PRIMARY KEY,
  s_caption     varchar(254),
  s_description varchar(4000),
  id_parent     numeric(15,0) DEFAULT 0,
  type          numeric(15,0) DEFAULT -1,
  s_type        varchar(254) DEFAULT ''
);

CREATE TABLE hrms_staffpos.staffpos (
  id            serial PRIMARY KEY,
  s_caption     varchar(254),
  s_description varchar(4000),
  id_department numeric(15,0) DEFAULT 0,
  d_begin       date DEFAULT current_date,
  d_end         date
);

CREATE SEQUENCE adm_role.roles_id_seq;
CREATE TABLE adm_role.roles (
  id        numeric(15,0) PRIMARY KEY DEFAULT nextval('adm_role.roles_id_seq'),
  s_name    varchar(30),
  s_caption varchar(254),
  b_active  boolean NOT NULL DEFAULT true,
  d_begin   date DEFAULT current_date,
  d_end     date
);
ALTER SEQUENCE adm_role.roles_id_seq OWNED BY adm_role.roles.id;

CREATE TABLE cmn_contractor.person (
  id            serial PRIMARY KEY,
  s_caption     varchar(254),
  s_second_name varchar(254),
  s_first_name  varchar(254),
  s_third_name  varchar(254),
  b_employee    boolean NOT NULL DEFAULT true,
  id_staffpos   numeric(15,0) DEFAULT 0,
  id_department numeric(15,0) DEFAULT 0,
  id_role       numeric(15,0) DEFAULT 0,
  s_code        text
);

CREATE TABLE cmn_contractor.jur_person (
  id             serial PRIMARY KEY,
  s_caption      varchar(254),
  s_full_caption varchar(254),
  s_inn          varchar(254),
  s_ogrn         varchar(254)
);

CREATE SEQUENCE adm_user.users_id_seq;
CREATE TABLE adm_user.users (
  id           numeric(15,0) PRIMARY KEY DEFAULT nextval('adm_user.users_id_seq'),
  s_name       varchar(30) NOT NULL UNIQUE,
  s_caption    varchar(254),
  id_person    numeric(15,0) DEFAULT 0,
  b_active     boolean NOT NULL DEFAULT true,
  d_registered date DEFAULT current_date,
  d_closed     date
);
ALTER SEQUENCE adm_user.users_id_seq OWNED BY adm_user.users.id;

---------------------------------------------------------------- items
CREATE SEQUENCE cmn_msm.msm_id_seq;
CREATE TABLE cmn_msm.msm (
  id               numeric(15,0) PRIMARY KEY DEFAULT nextval('cmn_msm.msm_id_seq'),
  s_caption        varchar(254),
  s_code           varchar(254),
  s_identification varchar(254),
  n_round          integer DEFAULT 0
);
ALTER SEQUENCE cmn_msm.msm_id_seq OWNED BY cmn_msm.msm.id;

CREATE TABLE cmn_inventory_items.ii_type (
  id        numeric(15,0) PRIMARY KEY,
  s_caption varchar(254)
);

CREATE TABLE cmn_inventory_items.nomenclature (
  id            serial PRIMARY KEY,
  s_caption     varchar(254),
  id_department numeric(15,0) DEFAULT 0,
  -- the name under the column name the printed reports use
  nom           varchar(254) GENERATED ALWAYS AS (s_caption) STORED
);

CREATE SEQUENCE cmn_inventory_items.inventory_items_id_seq;
CREATE TABLE cmn_inventory_items.inventory_items (
  id         numeric(15,0) PRIMARY KEY
             DEFAULT nextval('cmn_inventory_items.inventory_items_id_seq'),
  marka      varchar(254),
  id_nom     integer DEFAULT 0,
  id_type    integer DEFAULT 0,
  id_msm     numeric(15,0),
  massa      numeric(28,6) DEFAULT 0,
  ral        boolean NOT NULL DEFAULT false,
  ral_cons   numeric(28,6) DEFAULT 0,
  width      numeric(28,6) DEFAULT 0,
  thick      numeric(28,6) DEFAULT 0,
  massa_kg   numeric(15,4) DEFAULT 0,
  cost_price numeric(28,6) DEFAULT 0,
  s_code     varchar(254)
);
ALTER SEQUENCE cmn_inventory_items.inventory_items_id_seq
  OWNED BY cmn_inventory_items.inventory_items.id;

---------------------------------------------------------------- operations
CREATE TABLE mnf_operation.operation_type (
  id            serial PRIMARY KEY,
  s_caption     varchar(254),
  s_description varchar(4000)
);

CREATE TABLE mnf_operation.operation_state (
  id        numeric(15,0) PRIMARY KEY,
  s_caption varchar(254)
);

CREATE TABLE mnf_operation.operation (
  id                 serial PRIMARY KEY,
  id_proc_tech       numeric(15,0),
  id_type            integer,
  id_state           numeric(15,0) DEFAULT 0,
  price              numeric(15,4) DEFAULT 0,
  id_inventory_items integer,
  orderby            integer,
  id_gds_from        numeric(28,6),
  id_gds_to          numeric(28,6),
  f_qty_from         numeric(28,6)
);

CREATE SEQUENCE mnf_proc_tech.proc_tech_id_seq;
CREATE TABLE mnf_proc_tech.proc_tech (
  id                 numeric(15,0) PRIMARY KEY
                     DEFAULT nextval('mnf_proc_tech.proc_tech_id_seq'),
  s_caption          varchar(254),
  id_inventory_items numeric(15,0),
  id_gds             numeric(15,0)
);
ALTER SEQUENCE mnf_proc_tech.proc_tech_id_seq OWNED BY mnf_proc_tech.proc_tech.id;

CREATE TABLE mnf_proc_tech.tp_operation (
  id           serial PRIMARY KEY,
  app_spec_id  numeric(15,0),
  tp_id        numeric(15,0),
  operation_id numeric(15,0),
  orderby      integer,
  cnt          numeric(28,6) DEFAULT 0,
  done         numeric DEFAULT 0
);

---------------------------------------------------------------- requests
CREATE TABLE mnf_app.app_doc (
  id            serial PRIMARY KEY,
  d_date        timestamp NOT NULL DEFAULT now(),
  id_jur_person numeric(15,0),
  id_person     numeric(15,0),
  d_mnf         date,
  d_out         date,
  state         integer NOT NULL DEFAULT 0,
  id_app_doc    numeric(15,0) DEFAULT 0,
  id_app_spec   numeric(15,0) DEFAULT 0,
  m_id          numeric(15,0) DEFAULT 0
);

CREATE TABLE mnf_app.app_spec (
  id           serial PRIMARY KEY,
  id_app_doc   integer,
  id_ii        numeric(15,0),
  id_ral       numeric(15,0) DEFAULT 0,
  id_gds       numeric(15,0),
  cnt          numeric(28,6) DEFAULT 0,
  done         numeric(15,4) NOT NULL DEFAULT 0,
  price        numeric(15,4) DEFAULT 0,
  cost_price   numeric(15,4) DEFAULT 0,
  job_price    numeric(15,4) DEFAULT 0,
  gds_price    numeric(15,4) DEFAULT 0,
  accept       boolean NOT NULL DEFAULT false,
  accept_stock integer NOT NULL DEFAULT 0,
  state        numeric(15,0) NOT NULL DEFAULT 0,
  master_id    numeric(15,0) DEFAULT 0,
  id_stock_in  numeric(15,0) DEFAULT 0,
  is_surplus   smallint NOT NULL DEFAULT 0   -- 1: output beyond the order
);
CREATE INDEX app_spec_id_app_doc ON mnf_app.app_spec (id_app_doc);
CREATE INDEX app_spec_id_ii ON mnf_app.app_spec (id_ii);

CREATE TABLE mnf_app.app_spec_ship (
  id         serial PRIMARY KEY,
  id_app_doc numeric(15,0),
  id_ii      numeric(15,0),
  id_ral     numeric(15,0) DEFAULT 0,
  cnt        numeric(28,6) DEFAULT 0,
  shipped    numeric NOT NULL DEFAULT 0
);

---------------------------------------------------------------- stock
CREATE TABLE stk_stocks.stock (
  id          serial PRIMARY KEY,
  id_stock    numeric(15,0),
  id_ii       numeric(15,0),
  id_ral      numeric(15,0) DEFAULT 0,
  count       numeric(28,6) NOT NULL DEFAULT 0,
  reserve     numeric(28,6) NOT NULL DEFAULT 0,
  price       numeric(28,6) DEFAULT 0,
  job_price   numeric(15,4) DEFAULT 0,
  gds_price   numeric(15,4) DEFAULT 0,
  ral_price   numeric(15,4) DEFAULT 0,
  id_app_doc  numeric(15,0),
  id_app_spec numeric(15,0)
);
CREATE INDEX stock_id_ii ON stk_stocks.stock (id_ii);

CREATE TABLE stk_stocks.stock_in (
  id            serial PRIMARY KEY,
  date_in       date,
  id_accomp_doc varchar(254) DEFAULT '0',
  id_jur_pers   numeric(15,0),
  id_department numeric(15,0),
  d_datetime    timestamp NOT NULL DEFAULT now()
);

CREATE TABLE stk_stocks.spec_in (
  id               serial PRIMARY KEY,
  id_stock_in      integer,
  id_gds           numeric(15,0),
  id_msm           numeric(15,0),
  cnt_gds          numeric(28,6),
  price            numeric(15,4),
  nds              numeric(15,4) DEFAULT 0,
  accept           boolean NOT NULL DEFAULT false,
  id_purchase_spec numeric(15,0),
  id_app_spec      numeric(15,0),
  d_datetime       date DEFAULT current_date
);

CREATE TABLE stk_stocks.stock_out (
  id            serial PRIMARY KEY,
  id_person     numeric(15,0),
  id_jur_pers   numeric(15,0),
  id_accomp_doc varchar(254) DEFAULT '0',
  date_out      date,
  id_department numeric(15,0) DEFAULT 0,
  state         integer NOT NULL DEFAULT 0,
  d_datetime    timestamp NOT NULL DEFAULT now()
);

CREATE TABLE stk_stocks.spec_out (
  id           serial PRIMARY KEY,
  id_stock_out integer DEFAULT 0,
  id_gds       numeric(15,0),
  id_ral       numeric(15,0) DEFAULT 0,
  cnt_gds      numeric(28,6),
  price        numeric(15,4) DEFAULT 0,
  id_stock     numeric(15,0),
  d_datetime   timestamp DEFAULT now(),
  accept       boolean NOT NULL DEFAULT false,
  id_app_doc   numeric(15,0) DEFAULT 0,
  id_app_spec  numeric(15,0) DEFAULT 0,
  so_state     integer NOT NULL DEFAULT 0
);

-- Movement journal; written by the database only (see 0002).
CREATE TABLE stk_stocks.stk_move (
  id       serial PRIMARY KEY,
  id_stock numeric(15,0),
  id_ii    numeric(15,0),
  cnt      numeric(15,4),
  all_cnt  numeric(15,4),
  d_date   timestamp NOT NULL DEFAULT now(),
  s_user   varchar(254) DEFAULT session_user
);

---------------------------------------------------------------- purchasing
CREATE TABLE stk_purchase.purchase_doc (
  id            serial PRIMARY KEY,
  id_person     numeric(15,0),
  id_jur_person numeric(15,0) DEFAULT 0,
  d_in          date,
  state         integer NOT NULL DEFAULT 0,
  is_ai         integer NOT NULL DEFAULT 0,
  id_app_doc    numeric(15,0) DEFAULT 0,
  id_app_spec   numeric(15,0) DEFAULT 0,
  d_date        timestamp NOT NULL DEFAULT now()
);

CREATE TABLE stk_purchase.purchase_spec (
  id              serial PRIMARY KEY,
  id_purchase_doc numeric(15,0),
  id_gds          numeric(15,0),
  cnt             numeric(28,6) DEFAULT 0,
  cnt_need        numeric(28,6) DEFAULT 0,
  gds_price       numeric(15,4) DEFAULT 0,
  state           numeric(15,0) NOT NULL DEFAULT 0,
  accept          boolean NOT NULL DEFAULT false,
  id_app_spec     numeric(15,0) DEFAULT 0,
  -- the line screen reads the item under this name as well
  id_item         numeric(15,0) GENERATED ALWAYS AS (id_gds) STORED
);

---------------------------------------------------------------- shift work
CREATE TABLE accounts_dep.smena (
  id            serial PRIMARY KEY,
  w_id          integer,
  i_id          integer,
  o_id          integer,
  cena          numeric(15,4) DEFAULT 0,
  kol_vo        numeric(28,6) DEFAULT 0,
  brak          integer DEFAULT 0,
  data          date,
  smena         integer,
  color         integer DEFAULT 0,
  time          integer DEFAULT 0,
  vvod          timestamp DEFAULT now(),
  ok            char(2) DEFAULT 'no',
  prize         numeric(28,6) DEFAULT 0,
  id_doc        numeric(15,0),
  id_doc_item   numeric(15,0),
  f_gds_qty_use numeric(28,6) DEFAULT 0,
  id_gds_use    numeric(15,0),
  id_cons_use   numeric(15,0) DEFAULT 0
);
CREATE INDEX smena_data ON accounts_dep.smena (data);
CREATE INDEX smena_id_doc_item ON accounts_dep.smena (id_doc_item);

CREATE TABLE accounts_dep.person_temp (
  id        serial PRIMARY KEY,
  id_smena  integer,
  id_person integer
);

CREATE TABLE accounts_dep.smena_gds_use (
  id          serial PRIMARY KEY,
  id_smena    integer,
  id_gds_use  numeric(15,0),
  id_cons_use numeric(15,0),
  f_qty_use   double precision
);

CREATE TABLE accounts_dep.h_tabel (
  id     serial PRIMARY KEY,
  w_id   integer,
  month  integer,
  year   integer,
  smena  integer,
  i_type integer NOT NULL DEFAULT 0,
  i_night integer NOT NULL DEFAULT 0,
  d1  integer NOT NULL DEFAULT 0, d2  integer NOT NULL DEFAULT 0,
  d3  integer NOT NULL DEFAULT 0, d4  integer NOT NULL DEFAULT 0,
  d5  integer NOT NULL DEFAULT 0, d6  integer NOT NULL DEFAULT 0,
  d7  integer NOT NULL DEFAULT 0, d8  integer NOT NULL DEFAULT 0,
  d9  integer NOT NULL DEFAULT 0, d10 integer NOT NULL DEFAULT 0,
  d11 integer NOT NULL DEFAULT 0, d12 integer NOT NULL DEFAULT 0,
  d13 integer NOT NULL DEFAULT 0, d14 integer NOT NULL DEFAULT 0,
  d15 integer NOT NULL DEFAULT 0, d16 integer NOT NULL DEFAULT 0,
  d17 integer NOT NULL DEFAULT 0, d18 integer NOT NULL DEFAULT 0,
  d19 integer NOT NULL DEFAULT 0, d20 integer NOT NULL DEFAULT 0,
  d21 integer NOT NULL DEFAULT 0, d22 integer NOT NULL DEFAULT 0,
  d23 integer NOT NULL DEFAULT 0, d24 integer NOT NULL DEFAULT 0,
  d25 integer NOT NULL DEFAULT 0, d26 integer NOT NULL DEFAULT 0,
  d27 integer NOT NULL DEFAULT 0, d28 integer NOT NULL DEFAULT 0,
  d29 integer NOT NULL DEFAULT 0, d30 integer NOT NULL DEFAULT 0,
  d31 integer NOT NULL DEFAULT 0
);
CREATE INDEX h_tabel_period ON accounts_dep.h_tabel (year, month);

CREATE TABLE accounts_dep.fatigue (
  id        serial PRIMARY KEY,
  id_p      numeric(15,0),
  id_o      numeric(15,0),
  id_nom    numeric(15,0),
  d_date    date,
  i_mnth    integer,
  i_year    integer,
  i_smena   integer DEFAULT 1,
  cnt       integer DEFAULT 0,
  price     numeric(15,4) DEFAULT 0,
  i_holiday integer NOT NULL DEFAULT 0,
  i_night   integer NOT NULL DEFAULT 0
);

-- Norm prices; for the time-rate kinds 7777 and 7778 the price per hour.
CREATE TABLE accounts_dep.norm (
  id    serial PRIMARY KEY,
  o_id  integer,
  norma integer DEFAULT 0,
  price double precision DEFAULT 0,
  prize integer DEFAULT 0
);

---------------------------------------------------------------- fixed rows
INSERT INTO mnf_operation.operation_state (id, s_caption) VALUES
  (0, 'Готовая продукция'),
  (1, 'Заготовка');

INSERT INTO cmn_inventory_items.ii_type (id, s_caption) VALUES
  (0, 'Сырьё'),
  (1, 'Заготовка'),
  (2, 'Готовая продукция'),
  (3, 'Краска');

-- Placeholders for "none" in reference columns that list queries join.
-- Their id_parent / id_department of -1 keeps them out of the department and
-- position lists themselves; type -2 keeps the department out of every
-- warehouse and producing-department choice.
INSERT INTO cmn_department.department (id, s_caption, s_description, id_parent, type, s_type)
  VALUES (0, '(не указано)', 'Служебная запись: подразделение не указано', -1, -2, '');
INSERT INTO hrms_staffpos.staffpos (id, s_caption, s_description, id_department)
  VALUES (0, '(не указана)', 'Служебная запись: должность не указана', -1);
-- Item 0 stands for "no colour"; type 0 keeps it out of the product choice.
INSERT INTO cmn_inventory_items.inventory_items (id, marka, id_nom, id_type, id_msm, s_code)
  VALUES (0, 'без покраски', 0, 0, NULL, '0');

-- Customer whose shipments release reserve only.
INSERT INTO cmn_contractor.jur_person (id, s_caption, s_full_caption, s_inn, s_ogrn)
  VALUES (7777, 'Склад (резерв)', 'Склад (снятие резерва)', '', '');
