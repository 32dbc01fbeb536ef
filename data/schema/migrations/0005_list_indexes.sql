-- Indexes the list statements need at a real factory's size (ten years,
-- 200 workers, a million shift records; see scripts/demo-large and
-- bench/bench_lists):
--   * the item list counts each item's processes;
--   * the earnings grid sums each worker's month of shift records and
--     time-rate work;
--   * the movement journal lists one warehouse in time order;
--   * a process's operations, a shift record's crew and material use are
--     read by their owner.
SET LOCAL ROLE melvix_owner;

CREATE INDEX proc_tech_id_inventory_items ON mnf_proc_tech.proc_tech (id_inventory_items);
CREATE INDEX operation_id_proc_tech ON mnf_operation.operation (id_proc_tech);
CREATE INDEX smena_w_id_data ON accounts_dep.smena (w_id, data);
CREATE INDEX fatigue_id_p_d_date ON accounts_dep.fatigue (id_p, d_date);
CREATE INDEX fatigue_d_date ON accounts_dep.fatigue (d_date);
CREATE INDEX stk_move_id_stock ON stk_stocks.stk_move (id_stock, d_date, id);
CREATE INDEX person_temp_id_smena ON accounts_dep.person_temp (id_smena);
CREATE INDEX smena_gds_use_id_smena ON accounts_dep.smena_gds_use (id_smena);
