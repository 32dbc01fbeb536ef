-- The smallest reference data a new site's first windows need
-- (melvix-erp --db-install ... --starter): units of measure, one warehouse
-- of each kind, roles for the personnel list, the operation type painting is
-- recognised by, and the fixed rows every database holds. The office enters
-- the rest (docs/site.md, "Первый день").
--
-- Runs in the installer's transaction, after the migrations, as the
-- superuser. It only adds what is missing, so it may run again on a database
-- in use: nothing the site has entered or renamed is changed, and a row the
-- site deleted is added again only where the program cannot work without it.

-- Units. Id 4 is the unit finished-goods receipts write: pieces.
-- (NOT EXISTS rather than ON CONFLICT: a key left off while taking over an
-- old database leaves nothing to conflict with.)
INSERT INTO cmn_msm.msm (id, s_caption, s_code, s_identification, n_round)
SELECT u.* FROM (VALUES (1, 'Килограмм', '166', 'кг', 3),
                        (2, 'Метр',      '006', 'м',  2),
                        (3, 'Литр',      '112', 'л',  2),
                        (4, 'Штука',     '796', 'шт', 0)) AS u(id, s_caption, s_code, s_identification, n_round)
 WHERE NOT EXISTS (SELECT 1 FROM cmn_msm.msm m WHERE m.id = u.id);
-- the units typed later get the ids after these
SELECT setval('cmn_msm.msm_id_seq', (SELECT max(id) FROM cmn_msm.msm)::bigint)
 WHERE (SELECT max(id) FROM cmn_msm.msm) >= (SELECT last_value FROM cmn_msm.msm_id_seq);

-- One warehouse of each kind the stock windows list, unless the site has one.
INSERT INTO cmn_department.department (s_caption, s_description, id_parent, type, s_type)
SELECT k.caption, k.note, 0, k.kind, k.kind_name
  FROM (VALUES (0, 'Склад ГП',        'Склад готовой продукции', 'Склад ГП'),
               (1, 'Склад заготовок', 'Межоперационный склад',   'Склад заготовок'),
               (2, 'Склад сырья',     'Сырьё и материалы',       'Склад сырья'))
       AS k(kind, caption, note, kind_name)
 WHERE NOT EXISTS (SELECT 1 FROM cmn_department.department d WHERE d.type = k.kind);

-- The personnel list shows a person only with a role; the first employees
-- get one of these.
INSERT INTO adm_role.roles (s_name, s_caption, b_active, d_begin)
SELECT r.s_name, r.s_caption, true, current_date
  FROM (VALUES ('worker', 'Рабочий'), ('master', 'Мастер'), ('store', 'Кладовщик'),
               ('office', 'Офис'))
       AS r(s_name, s_caption)
 WHERE NOT EXISTS (SELECT 1 FROM adm_role.roles x WHERE x.s_name = r.s_name);

-- Painting is the operation type of this name: its shift records take the
-- paint from stock.
INSERT INTO mnf_operation.operation_type (s_caption, s_description)
SELECT 'Покраска', 'Покраска изделий'
 WHERE NOT EXISTS (SELECT 1 FROM mnf_operation.operation_type WHERE upper(trim(s_caption)) = 'ПОКРАСКА');

-- The fixed rows (the schema adds them; a database taken over from the old
-- client may have come without one).
INSERT INTO cmn_department.department (id, s_caption, s_description, id_parent, type, s_type)
SELECT 0, '(не указано)', 'Служебная запись: подразделение не указано', -1, -2, ''
 WHERE NOT EXISTS (SELECT 1 FROM cmn_department.department WHERE id = 0);
INSERT INTO hrms_staffpos.staffpos (id, s_caption, s_description, id_department)
SELECT 0, '(не указана)', 'Служебная запись: должность не указана', -1
 WHERE NOT EXISTS (SELECT 1 FROM hrms_staffpos.staffpos WHERE id = 0);
INSERT INTO cmn_inventory_items.inventory_items (id, marka, id_nom, id_type, id_msm, s_code)
SELECT 0, 'без покраски', 0, 0, NULL, '0'
 WHERE NOT EXISTS (SELECT 1 FROM cmn_inventory_items.inventory_items WHERE id = 0);
INSERT INTO cmn_contractor.jur_person (id, s_caption, s_full_caption, s_inn, s_ogrn)
SELECT 7777, 'Склад (резерв)', 'Склад (снятие резерва)', '', ''
 WHERE NOT EXISTS (SELECT 1 FROM cmn_contractor.jur_person WHERE id = 7777);
