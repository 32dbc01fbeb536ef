-- Indexes found missing by the plans of the writing steps at a factory's size
-- (tests/schema/test_write_plans.sh: every statement a step runs, planned on
-- the factory-sized database, none may read a table of more than 10 000 rows
-- whole). Without them:
--   * a shift save's paint taken so far, and the entry window's route of a
--     line, join the route rows to their operations by operation_id, a
--     numeric column, while the operation's key is an integer: the join
--     compares id::numeric, which the primary key cannot answer, so every
--     shift save read all operations (hash join over the whole table). The
--     index on that expression answers it, whatever the step writes;
--   * a shipment line's check of what is left to place, its check of what
--     is made, and its update of what is shipped look the shipping plan row
--     up by request, product and colour: each read every plan row.
-- An index belongs to its table's owner whoever creates it.
CREATE INDEX IF NOT EXISTS operation_id_numeric ON mnf_operation.operation ((id::numeric));
CREATE INDEX IF NOT EXISTS app_spec_ship_id_app_doc_id_ii ON mnf_app.app_spec_ship (id_app_doc, id_ii);
