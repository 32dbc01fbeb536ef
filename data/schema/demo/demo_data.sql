-- Demo data: a small metalworking factory making brackets, shelves and
-- racks from sheet and tube, painted in RAL colours. Loaded once, on the
-- first set-up of a database, after the migrations. Dates are relative to the
-- day of loading. Also creates the demo logins (cluster-wide roles).
SET datestyle = 'ISO, DMY';

-- The database's own role of a kind (owner, user, admin, worker); the shared
-- one of the earlier versions in a database whose schema predates its own
-- roles (the upgrade tests load the demo into one), NULL where that version
-- has no such role. Used by the files after this.
CREATE FUNCTION pg_temp.demo_role(p_kind text) RETURNS name LANGUAGE plpgsql AS $$
BEGIN
  IF to_regprocedure('public.own_role(text)') IS NOT NULL THEN
    RETURN public.own_role(p_kind);
  END IF;
  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'melvix_' || p_kind) THEN
    RETURN 'melvix_' || p_kind;
  END IF;
  RETURN NULL;
END $$;

-- Makes a demo login a working login of the database that holds no job
-- (the jobs of the guide's logins are given at the end, 40_job_logins.sql).
CREATE FUNCTION pg_temp.demo_working_login(p_login text) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  EXECUTE format('GRANT %I TO %I', pg_temp.demo_role('user'), p_login);
  IF pg_temp.demo_role('worker') IS NOT NULL THEN
    EXECUTE format('GRANT %I TO %I', pg_temp.demo_role('worker'), p_login);
  END IF;
END $$;

-------------------------------------------------------------- demo logins
SET password_encryption = 'scram-sha-256';
DO $$
DECLARE
  acc text[];
BEGIN
  FOREACH acc SLICE 1 IN ARRAY ARRAY[['master', 'master1'], ['econom', 'econom1'],
                                     ['planner', 'planner1'], ['guest', 'guest1'], ['admin', 'admin1']] LOOP
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = acc[1]) THEN
      EXECUTE format('CREATE ROLE %I LOGIN', acc[1]);
    END IF;
    EXECUTE format('ALTER ROLE %I LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE PASSWORD %L',
                   acc[1], acc[2]);
    PERFORM pg_temp.demo_working_login(acc[1]);
  END LOOP;
  -- the demo site's administrator
  EXECUTE format('GRANT %I TO admin', pg_temp.demo_role('admin'));
END $$;

SELECT set_config('role', pg_temp.demo_role('owner'), false);  -- this database's owner

-------------------------------------------------------------- organisation
INSERT INTO cmn_department.department (id, s_caption, s_description, id_parent, type, s_type) VALUES
  (1, 'Администрация',        'Дирекция и бухгалтерия',              0, -1, ''),
  (2, 'Цех металлообработки', 'Резка, гибка, сварка, сверление',     0, -1, ''),
  (3, 'Участок покраски',     'Порошковая покраска',                 2, -1, ''),
  (4, 'Склад ГП',             'Склад готовой продукции',             0,  0, 'Склад ГП'),
  (5, 'Склад заготовок',      'Межоперационный склад',               2,  1, 'Склад заготовок'),
  (6, 'Склад сырья',          'Металлопрокат и ЛКМ',                 0,  2, 'Склад сырья'),
  (7, 'Склад сырья №2',       'Площадка у ворот',                    6,  2, 'Склад сырья'),
  (8, 'Отдел снабжения',      'Закупка материалов',                  1, -1, '');

INSERT INTO hrms_staffpos.staffpos (id, s_caption, s_description, id_department) VALUES
  (1,  'Директор',           '', 1),
  (2,  'Экономист',          'Планово-экономический отдел', 1),
  (3,  'Мастер участка',     '', 2),
  (4,  'Токарь',             '', 2),
  (5,  'Фрезеровщик',        '', 2),
  (6,  'Сварщик',            '', 2),
  (7,  'Маляр',              '', 3),
  (8,  'Кладовщик',          '', 4),
  (9,  'Снабженец',          '', 8),
  (10, 'Слесарь',            '', 2),
  (11, 'Разнорабочий',       'Без закрепления за подразделением', 0);

INSERT INTO adm_role.roles (id, s_name, s_caption, b_active, d_begin, d_end) VALUES
  (1, 'admin',   'Администратор',    true,  current_date - 400, NULL),
  (2, 'master',  'Мастер',           true,  current_date - 400, NULL),
  (3, 'econom',  'Экономист',        true,  current_date - 400, NULL),
  (4, 'worker',  'Рабочий',          true,  current_date - 400, NULL),
  (5, 'store',   'Кладовщик',        true,  current_date - 400, NULL),
  (6, 'planner', 'Планировщик',      true,  current_date - 300, NULL),
  (7, 'archive', 'Учётчик (архив)',  false, current_date - 400, current_date - 100);

INSERT INTO cmn_contractor.person (id, s_caption, s_second_name, s_first_name, s_third_name,
                                   id_staffpos, id_department, id_role) VALUES
  (1,  'Иванов П.С.',    'Иванов',    'Пётр',     'Сергеевич',      1, 1, 1),
  (2,  'Петрова А.В.',   'Петрова',   'Анна',     'Викторовна',     2, 1, 3),
  (3,  'Сидоров А.Н.',   'Сидоров',   'Алексей',  'Николаевич',     3, 2, 2),
  (4,  'Кузнецов Д.И.',  'Кузнецов',  'Дмитрий',  'Иванович',       4, 2, 4),
  (5,  'Смирнов И.О.',   'Смирнов',   'Игорь',    'Олегович',       4, 2, 4),
  (6,  'Попов А.В.',     'Попов',     'Андрей',   'Викторович',     5, 2, 4),
  (7,  'Васильев С.П.',  'Васильев',  'Сергей',   'Петрович',       6, 2, 4),
  (8,  'Морозов Н.А.',   'Морозов',   'Николай',  'Андреевич',      6, 2, 4),
  (9,  'Новиков В.П.',   'Новиков',   'Виктор',   'Павлович',       7, 3, 4),
  (10, 'Фёдоров М.Ю.',   'Фёдоров',   'Михаил',   'Юрьевич',        7, 3, 4),
  (11, 'Волков О.Д.',    'Волков',    'Олег',     'Дмитриевич',    10, 2, 4),
  (12, 'Соколова Е.С.',  'Соколова',  'Елена',    'Сергеевна',      8, 4, 5),
  (13, 'Лебедев Р.А.',   'Лебедев',   'Роман',    'Александрович',  9, 8, 6),
  (14, 'Козлов А.И.',    'Козлов',    'Артём',    'Игоревич',       0, 2, 4),
  (15, 'Егоров П.М.',    'Егоров',    'Павел',    'Михайлович',    11, 0, 4);

INSERT INTO adm_user.users (id, s_name, s_caption, id_person, b_active, d_registered) VALUES
  (1, 'sys',     'Встроенная учётная запись', 1,  true, current_date - 400),
  (2, 'master',  'Мастер цеха',            3,  true, current_date - 400),
  (3, 'econom',  'Экономист',              2,  true, current_date - 400),
  (4, 'planner', 'Планировщик-снабженец', 13,  true, current_date - 300),
  (5, 'admin',   'Администратор базы',     1,  true, current_date - 400);

INSERT INTO cmn_contractor.jur_person (id, s_caption, s_full_caption, s_inn, s_ogrn) VALUES
  (1, 'СтройМонтаж', 'ООО «СтройМонтаж»',             '7701234567', '1027700123456'),
  (2, 'ТехноПром',   'АО «ТехноПром»',                '5009876543', '1035000987654'),
  (3, 'МеталлТорг',  'ООО «МеталлТорг»',              '7812345678', '1047800234567'),
  (4, 'Лакокраска',  'ООО «Лакокраска»',              '5256012345', '1065256001234'),
  (5, 'ИП Смирнова', 'ИП Смирнова Ольга Викторовна',  '770312345678', '317774600123456');

-------------------------------------------------------------- items
INSERT INTO cmn_msm.msm (id, s_caption, s_code, s_identification, n_round) VALUES
  (1, 'Килограмм', '166', 'кг', 3),
  (2, 'Метр',      '006', 'м',  2),
  (3, 'Литр',      '112', 'л',  2),
  (4, 'Штука',     '796', 'шт', 0);

INSERT INTO cmn_inventory_items.nomenclature (id, s_caption, id_department) VALUES
  (1, 'Металлопрокат',           6),
  (2, 'Лакокрасочные материалы', 6),
  (3, 'Заготовки',               5),
  (4, 'Кронштейны',              4),
  (5, 'Стеллажи и полки',        4),
  (6, 'Крепёж',                  0);

INSERT INTO cmn_inventory_items.inventory_items
  (id, marka, id_nom, id_type, id_msm, massa, ral, ral_cons, width, thick, massa_kg, cost_price, s_code) VALUES
  -- raw materials
  (101, 'Лист ст3 2 мм',            1, 0, 1, 0,    false, 0,    2500, 2,   1,     78.5,  'Л-2'),
  (102, 'Лист ст3 3 мм',            1, 0, 1, 0,    false, 0,    2500, 3,   1,     81.2,  'Л-3'),
  (103, 'Труба проф. 20х20х1,5',    1, 0, 2, 0,    false, 0,    6000, 1.5, 0.85,  64,    'ТП-20'),
  (104, 'Уголок 25х25х3',           1, 0, 2, 0,    false, 0,    6000, 3,   1.12,  55,    'У-25'),
  -- paints
  (201, 'RAL 9016 белый',           2, 3, 1, 0,    false, 0,    0,    0,   1,     420,   'RAL9016'),
  (202, 'RAL 7035 светло-серый',    2, 3, 1, 0,    false, 0,    0,    0,   1,     395,   'RAL7035'),
  (203, 'RAL 5005 синий',           2, 3, 1, 0,    false, 0,    0,    0,   1,     455,   'RAL5005'),
  (204, 'RAL 9005 чёрный',          2, 3, 1, 0,    false, 0,    0,    0,   1,     410,   'RAL9005'),
  -- blanks made in house
  (301, 'Заготовка КР-100',         3, 1, 4, 0.45, false, 0,    100,  2,   0.45,  42.3,  'З-КР100'),
  (302, 'Заготовка полки ПЛ-600',   3, 1, 4, 2.2,  false, 0,    600,  3,   2.2,   196,   'З-ПЛ600'),
  (303, 'Заготовка стойки СТ-1800', 3, 1, 4, 1.8,  false, 0,    1800, 1.5, 1.53,  121,   'З-СТ1800'),
  -- products
  (401, 'Кронштейн КР-100',           4, 2, 4, 1,    true,  0.02, 100,  2,   0.45,  68.4,  'КР-100'),
  (402, 'Кронштейн КР-150 усиленный', 4, 2, 4, 0.7,  true,  0.03, 150,  3,   0.7,   0,     'КР-150'),
  (403, 'Полка ПЛ-600',               5, 2, 4, 1,    true,  0.05, 600,  3,   2.2,   254.6, 'ПЛ-600'),
  (404, 'Стойка СТ-1800',             5, 2, 4, 1,    true,  0.04, 1800, 1.5, 1.53,  0,     'СТ-1800'),
  (405, 'Скоба монтажная СМ-40',      6, 2, 4, 0.12, false, 0,    40,   2,   0.12,  0,     'СМ-40');

-------------------------------------------------------------- processes
INSERT INTO mnf_operation.operation_type (id, s_caption, s_description) VALUES
  (1, 'Резка',     'Лазерная и гильотинная резка'),
  (2, 'Гибка',     'Листогиб'),
  (3, 'Сварка',    'Полуавтоматическая сварка'),
  (4, 'Сверление', 'Сверление отверстий'),
  (5, 'Покраска',  'Порошковая покраска в камере'),
  (6, 'Зачистка',  'Зачистка кромок и швов'),
  (7, 'Упаковка',  'Упаковка в короба');

INSERT INTO mnf_proc_tech.proc_tech (id, s_caption, id_inventory_items, id_gds) VALUES
  (1, 'ТП кронштейна КР-100',         401, 301),
  (2, 'ТП заготовки КР-100',          301, 101),
  (3, 'ТП кронштейна КР-150',         402, 102),
  (4, 'ТП полки ПЛ-600',              403, 302),
  (5, 'ТП заготовки полки ПЛ-600',    302, 102),
  (6, 'ТП стойки СТ-1800',            404, 303),
  (7, 'ТП заготовки стойки СТ-1800',  303, 103),
  (8, 'ТП скобы СМ-40',               405, 101);

INSERT INTO mnf_operation.operation (id, id_proc_tech, id_type, id_state, price, id_inventory_items, orderby) VALUES
  (1,  1, 4, 0, 3.5,  401, 1), (2,  1, 6, 0, 2.0,  401, 2), (3,  1, 5, 0, 4.0,  401, 3), (4,  1, 7, 0, 1.0,  401, 4),
  (5,  2, 1, 1, 1.5,  301, 1), (6,  2, 2, 1, 2.5,  301, 2),
  (7,  3, 1, 0, 2.0,  402, 1), (8,  3, 2, 0, 3.0,  402, 2), (9,  3, 3, 0, 6.0,  402, 3), (10, 3, 5, 0, 5.0,  402, 4),
  (11, 4, 2, 0, 8.0,  403, 1), (12, 4, 3, 0, 12.0, 403, 2), (13, 4, 5, 0, 10.0, 403, 3),
  (14, 5, 1, 1, 4.0,  302, 1),
  (15, 6, 4, 0, 6.0,  404, 1), (16, 6, 5, 0, 7.0,  404, 2),
  (17, 7, 1, 1, 2.5,  303, 1),
  (18, 8, 1, 0, 0.8,  405, 1), (19, 8, 2, 0, 1.2,  405, 2);

-------------------------------------------------------------- purchasing and receipts
INSERT INTO stk_purchase.purchase_doc (id, id_person, id_jur_person, d_in, state, is_ai, id_app_doc, id_app_spec, d_date) VALUES
  (1, 13, 3, current_date - 46, 2, 0, 0, 0, now() - interval '50 days'),
  (2, 13, 4, current_date + 5,  1, 0, 0, 0, now() - interval '6 days'),
  (3, 3,  0, current_date + 3,  0, 1, 5, 8, now() - interval '2 days');

INSERT INTO stk_purchase.purchase_spec (id, id_purchase_doc, id_gds, cnt, cnt_need, gds_price, state, accept, id_app_spec) VALUES
  (1, 1, 101, 500, 500, 78.5,  2, true,  0),
  (2, 1, 102, 300, 300, 81.2,  2, true,  0),
  (3, 2, 203, 10,  10,  455,   1, false, 0),
  (4, 2, 204, 10,  10,  410,   1, false, 0),
  (5, 3, 103, 20,  9,   0,     0, false, 8);

INSERT INTO stk_stocks.stock_in (id, date_in, id_accomp_doc, id_jur_pers, id_department, d_datetime) VALUES
  (1, current_date - 45, 'ТН-1021', 3, 6, now() - interval '45 days'),
  (2, current_date - 30, 'ТН-0577', 4, 6, now() - interval '30 days'),
  (3, current_date - 1,  'ТН-1187', 3, 7, now() - interval '1 day'),
  (4, current_date - 40, '0',       2, 4, now() - interval '40 days'),
  (5, current_date - 5,  '0',       2, 4, now() - interval '5 days');

INSERT INTO stk_stocks.spec_in (id, id_stock_in, id_gds, id_msm, cnt_gds, price, accept, id_purchase_spec, id_app_spec) VALUES
  (1, 1, 101, 1, 500, 78.5,  true,  1,    NULL),
  (2, 1, 102, 1, 300, 81.2,  true,  2,    NULL),
  (3, 2, 201, 1, 30,  420,   true,  NULL, NULL),
  (4, 2, 202, 1, 20,  395,   true,  NULL, NULL),
  (5, 3, 104, 2, 60,  55,    false, NULL, NULL),
  (6, 4, 401, 4, 200, 13680, true,  NULL, 1),
  (7, 5, 403, 4, 40,  10184, true,  NULL, 2);

-------------------------------------------------------------- stock
INSERT INTO stk_stocks.stock (id_stock, id_ii, id_ral, count, reserve, price, job_price, gds_price, ral_price) VALUES
  (6, 101, 0, 850,  0,  78.5,  0, 0, 0),
  (7, 101, 0, 200,  0,  78.5,  0, 0, 0),
  (6, 102, 0, 548,  0,  81.2,  0, 0, 0),
  (6, 103, 0, 9,    0,  64,    0, 0, 0),
  (6, 104, 0, 120,  0,  55,    0, 0, 0),
  (6, 201, 0, 44.5, 0,  420,   0, 0, 0),
  (6, 202, 0, 35,   0,  395,   0, 0, 0),
  (6, 203, 0, 12,   3,  455,   0, 0, 0),  -- 3 kg held for the paint issue of line 3
  (6, 204, 0, 20,   6,  410,   0, 0, 0),
  (5, 301, 0, 480,  300, 42.3, 0, 0, 0),
  (5, 302, 0, 60,   0,  196,   0, 0, 0),
  (5, 303, 0, 45,   0,  121,   0, 0, 0),
  (4, 401, 201, 0,  0,  68.4,  14.5, 53.9, 0),
  (4, 403, 202, 40, 20, 254.6, 30,   224.6, 0),
  (4, 405, 0,   500, 0, 12.9,  2,    10.9,  0);
-- a few movements after the initial balances
UPDATE stk_stocks.stock SET count = count - 45 WHERE id_stock = 6 AND id_ii = 101;
UPDATE stk_stocks.stock SET count = count + 60 WHERE id_stock = 5 AND id_ii = 302;

-------------------------------------------------------------- production requests
INSERT INTO mnf_app.app_doc (id, d_date, id_jur_person, id_person, d_mnf, d_out, state, id_app_doc, id_app_spec, m_id) VALUES
  (1, now() - interval '60 days', 1, 3, current_date - 58, current_date - 40, 1, 0, 0, 2),
  (2, now() - interval '25 days', 2, 3, current_date - 23, current_date + 2,  0, 0, 0, 2),
  (3, now() - interval '10 days', 5, 13, current_date - 5, current_date + 10, 0, 0, 0, 4),
  (4, now() - interval '2 days',  1, 3, current_date + 3,  current_date + 20, 0, 0, 0, 2),
  (5, now() - interval '2 days',  5, 13, current_date - 5, current_date + 10, 0, 3, 5, 4);

INSERT INTO mnf_app.app_spec (id, id_app_doc, id_ii, id_ral, id_gds, cnt, done, price, cost_price, job_price, gds_price,
                              accept, accept_stock, state, master_id, id_stock_in) VALUES
  (1, 1, 401, 201, 301, 200,  200, 95,  60,    2100, 10140, true,  2, 5, 0, 4),
  (2, 2, 403, 202, 302, 40,   40,  340, 230,   1080, 8630,  true,  2, 4, 0, 5),
  (3, 2, 402, 203, 102, 100,  30,  120, 0,     0,    7049,  true,  0, 2, 0, 0),
  (4, 3, 401, 204, 301, 300,  0,   98,  68.4,  0,    0,     true,  0, 1, 0, 0),
  (5, 3, 404, 201, 303, 50,   0,   310, 0,     0,    0,     false, 0, 0, 0, 0),
  (6, 4, 405, 0,   101, 1000, 0,   18,  0,     0,    0,     false, 0, 0, 0, 0),
  (7, 4, 402, 202, 102, 60,   0,   125, 0,     0,    0,     false, 0, 0, 0, 0),
  (8, 5, 303, 0,   103, 5,    0,   0,   121,   0,    0,     false, 0, 0, -1, 0);

INSERT INTO mnf_app.app_spec_ship (id_app_doc, id_ii, id_ral, cnt, shipped) VALUES
  (1, 401, 201, 200, 200),
  (2, 403, 202, 40,  20),
  (2, 402, 203, 100, 0),
  (3, 401, 204, 300, 0),
  (3, 404, 201, 50,  0),
  (4, 405, 0,   1000, 0),
  (4, 402, 202, 60,  0);

-- routes of the lines in and past production
INSERT INTO mnf_proc_tech.tp_operation (app_spec_id, tp_id, operation_id, orderby, cnt, done) VALUES
  (1, 1, 1, 1, 200, 200), (1, 1, 2, 2, 200, 200), (1, 1, 3, 3, 200, 200), (1, 1, 4, 4, 200, 200),
  (2, 4, 11, 1, 40, 40), (2, 4, 12, 2, 40, 40), (2, 4, 13, 3, 40, 40),
  (3, 3, 7, 1, 100, 100), (3, 3, 8, 2, 100, 30), (3, 3, 9, 3, 100, 0), (3, 3, 10, 4, 100, 0);

-- issues to production: material and paint of each reserved line
INSERT INTO stk_stocks.spec_out (id_stock_out, id_gds, id_ral, cnt_gds, price, id_stock, d_datetime, accept, id_app_doc, id_app_spec, so_state) VALUES
  (0, 301, 0, 200, 42.3, 5, now() - interval '57 days', true,  1, 1, 0),
  (0, 201, 0, 4,   420,  6, now() - interval '57 days', true,  1, 1, 0),
  (0, 302, 0, 40,  196,  5, now() - interval '23 days', true,  2, 2, 0),
  (0, 202, 0, 2,   395,  6, now() - interval '23 days', true,  2, 2, 0),
  (0, 102, 0, 70,  81.2, 6, now() - interval '10 days', true,  2, 3, 0),
  (0, 203, 0, 3,   455,  6, now() - interval '10 days', true,  2, 3, 0),
  (0, 301, 0, 300, 42.3, 5, now() - interval '4 days',  false, 3, 4, 0),
  (0, 204, 0, 6,   410,  6, now() - interval '4 days',  false, 3, 4, 0);

-------------------------------------------------------------- shipments
INSERT INTO stk_stocks.stock_out (id, id_person, id_jur_pers, id_accomp_doc, date_out, id_department, state, d_datetime) VALUES
  (1, 12, 1, '0', current_date - 38, 4, 1, now() - interval '38 days'),
  (2, 12, 2, '0', current_date + 2,  4, 0, now() - interval '3 days');

INSERT INTO stk_stocks.spec_out (id_stock_out, id_gds, id_ral, cnt_gds, price, id_stock, d_datetime, accept, id_app_doc, id_app_spec, so_state) VALUES
  (1, 401, 201, 200, 68.4,  4, now() - interval '38 days', true,  1, 0, 1),
  (2, 403, 202, 20,  254.6, 4, now() - interval '3 days',  false, 2, 0, 0);

-------------------------------------------------------------- shift records
INSERT INTO accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod, ok, prize,
                                id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use)
SELECT r.w_id, r.i_id, r.o_id, r.cena, r.kol_vo, r.brak, current_date + r.day_off, r.smena, 0, r.hours,
       (current_date + r.day_off) + time '16:30', r.ok, 0, r.id_doc, r.id_doc_item, 0, r.gds, 0
  FROM (VALUES
    (4,  401, 1,  3.5,  120, 1, -56, 1, 8, 'ok', 1, 1, 301),
    (5,  401, 1,  3.5,  80,  0, -55, 1, 8, 'ok', 1, 1, 301),
    (11, 401, 2,  2.0,  200, 0, -53, 1, 8, 'ok', 1, 1, 301),
    (9,  401, 3,  4.0,  110, 2, -50, 1, 8, 'ok', 1, 1, 301),
    (10, 401, 3,  4.0,  90,  0, -49, 2, 8, 'ok', 1, 1, 301),
    (15, 401, 4,  1.0,  200, 0, -47, 1, 6, 'ok', 1, 1, 301),
    (7,  403, 11, 8.0,  40,  0, -22, 1, 8, 'ok', 2, 2, 302),
    (8,  403, 12, 12.0, 25,  1, -19, 1, 8, 'ok', 2, 2, 302),
    (7,  403, 12, 12.0, 15,  0, -18, 1, 8, 'ok', 2, 2, 302),
    (9,  403, 13, 10.0, 40,  0, -15, 1, 8, 'ok', 2, 2, 302),
    (4,  402, 7,  2.0,  60,  0, -9,  1, 8, 'no', 2, 3, 102),
    (5,  402, 7,  2.0,  40,  1, -8,  2, 8, 'no', 2, 3, 102),
    (6,  402, 8,  3.0,  20,  0, -1,  1, 8, 'no', 2, 3, 102),
    (6,  402, 8,  3.0,  10,  0,  0,  1, 4, 'no', 2, 3, 102)
  ) AS r(w_id, i_id, o_id, cena, kol_vo, brak, day_off, smena, hours, ok, id_doc, id_doc_item, gds);

INSERT INTO accounts_dep.smena_gds_use (id_smena, id_gds_use, id_cons_use, f_qty_use)
SELECT s.id, 102, 0, 42 FROM accounts_dep.smena s WHERE s.id_doc_item = 3 AND s.o_id = 7 AND s.kol_vo = 60;

-- the shift time sheet follows the shift records
SELECT accounts_dep.h_tabel_refresh_day(x.w_id, x.smena, x.data)
  FROM (SELECT DISTINCT w_id, smena, data FROM accounts_dep.smena) x;

-------------------------------------------------------------- time-rate work
INSERT INTO accounts_dep.norm (o_id, norma, price, prize) VALUES
  (7777, 8, 180, 0),
  (7778, 8, 150, 0);

INSERT INTO accounts_dep.fatigue (id_p, id_o, id_nom, d_date, i_mnth, i_year, i_smena, cnt, price, i_holiday, i_night)
SELECT f.id_p, f.id_o, f.id_nom, current_date + f.day_off,
       extract(month FROM current_date + f.day_off)::int, extract(year FROM current_date + f.day_off)::int,
       1, f.cnt, f.price, f.holiday, f.night
  FROM (VALUES
    (11, 7777, 6, -15, 8, 180, 0, 0),
    (15, 7777, 6, -14, 4, 180, 0, 0),
    (15, 7777, 6, -14, 4, 216, 0, 1),
    (14, 7778, 4, -7,  8, 150, 0, 0)
  ) AS f(id_p, id_o, id_nom, day_off, cnt, price, holiday, night);

DO $$
DECLARE
  f record;
  col text;
BEGIN
  FOR f IN SELECT id_p::int AS w_id, id_o::int AS kind, i_night, d_date, sum(cnt)::int AS hours
             FROM accounts_dep.fatigue GROUP BY id_p, id_o, i_night, d_date LOOP
    col := 'd' || extract(day FROM f.d_date)::int;
    EXECUTE format('INSERT INTO accounts_dep.h_tabel (i_type, w_id, month, year, i_night, %I)
                    VALUES ($1, $2, $3, $4, $5, $6)', col)
      USING f.kind, f.w_id, extract(month FROM f.d_date)::int, extract(year FROM f.d_date)::int,
            f.i_night, f.hours;
  END LOOP;
END $$;

-------------------------------------------------------------- production planning
-- A request whose lines show each planning case on the current-production
-- and reservation screens: a product whose blank has no process (so no
-- blanks request can be raised), a product short of paint only, a product
-- short of bought material, and a line already made (state 3).
INSERT INTO cmn_inventory_items.inventory_items
  (id, marka, id_nom, id_type, id_msm, massa, ral, ral_cons, width, thick, massa_kg, cost_price, s_code) VALUES
  (304, 'Заготовка скобы СМ-60',  3, 1, 4, 0.2, false, 0, 60, 2, 0.2, 14.1, 'З-СМ60'),
  (406, 'Скоба монтажная СМ-60',  6, 2, 4, 1,   false, 0, 60, 2, 0.2, 0,    'СМ-60');

INSERT INTO mnf_proc_tech.proc_tech (id, s_caption, id_inventory_items, id_gds) VALUES
  (9, 'ТП скобы СМ-60', 406, 304);

INSERT INTO mnf_operation.operation (id, id_proc_tech, id_type, id_state, price, id_inventory_items, orderby) VALUES
  (20, 9, 2, 0, 1.1, 406, 1), (21, 9, 6, 0, 0.6, 406, 2);

INSERT INTO mnf_app.app_doc (id, d_date, id_jur_person, id_person, d_mnf, d_out, state, id_app_doc, id_app_spec, m_id) VALUES
  (6, now() - interval '1 day', 2, 3, current_date + 2, current_date + 25, 0, 0, 0, 2);

INSERT INTO mnf_app.app_spec (id, id_app_doc, id_ii, id_ral, id_gds, cnt, done, price, cost_price, job_price, gds_price,
                              accept, accept_stock, state, master_id, id_stock_in) VALUES
  (9,  6, 406, 0,   304, 100,   0,  25,  0,  0, 0,    false, 0, 0, 0, 0),
  (10, 6, 402, 204, 102, 500,   0,  125, 0,  0, 0,    false, 0, 0, 0, 0),
  (11, 6, 401, 201, 301, 40,    40, 98,  57, 0, 2028, true,  0, 3, 0, 0),
  (12, 6, 405, 0,   101, 10000, 0,  18,  0,  0, 0,    false, 0, 0, 0, 0);

INSERT INTO mnf_app.app_spec_ship (id_app_doc, id_ii, id_ral, cnt, shipped) VALUES
  (6, 406, 0, 100, 0), (6, 402, 204, 500, 0), (6, 401, 201, 40, 0), (6, 405, 0, 10000, 0);

INSERT INTO mnf_proc_tech.tp_operation (app_spec_id, tp_id, operation_id, orderby, cnt, done) VALUES
  (11, 1, 1, 1, 40, 40), (11, 1, 2, 2, 40, 40), (11, 1, 3, 3, 40, 40), (11, 1, 4, 4, 40, 40);

INSERT INTO stk_stocks.spec_out (id_stock_out, id_gds, id_ral, cnt_gds, price, id_stock, d_datetime, accept, id_app_doc, id_app_spec, so_state) VALUES
  (0, 301, 0, 40,  42.3, 5, now() - interval '1 day', true, 6, 11, 0),
  (0, 201, 0, 0.8, 420,  6, now() - interval '1 day', true, 6, 11, 0);

-------------------------------------------------------------- sequences after fixed ids
RESET ROLE;
DO $$
DECLARE
  r record;
  top bigint;
BEGIN
  FOR r IN
    SELECT format('%I.%I', sn.nspname, s.relname) AS seq, format('%I.%I', tn.nspname, t.relname) AS tab,
           a.attname AS col
      FROM pg_class s
      JOIN pg_namespace sn ON sn.oid = s.relnamespace
      JOIN pg_depend d ON d.objid = s.oid AND d.deptype IN ('a', 'i')
      JOIN pg_class t ON t.oid = d.refobjid
      JOIN pg_namespace tn ON tn.oid = t.relnamespace
      JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = d.refobjsubid
     WHERE s.relkind = 'S' AND sn.nspname NOT IN ('pg_catalog', 'information_schema')
  LOOP
    -- ids above the fixed 7777 rows stay below them
    EXECUTE format('SELECT max(%I) FROM %s WHERE %I < 7000', r.col, r.tab, r.col) INTO top;
    IF top IS NOT NULL AND top > 0 THEN
      PERFORM setval(r.seq, top);
    END IF;
  END LOOP;
END $$;
