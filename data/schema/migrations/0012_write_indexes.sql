-- Indexes the writing steps and the lists behind them need at a factory's
-- size. Without them each of these statements read the whole table:
--   * a request line's route (the shift record window, the shift save's
--     counters, "Очистить работы"): tp_operation by app_spec_id;
--   * a shipment request's lines and its lowest line state: spec_out by
--     id_stock_out;
--   * a receipt order's lines (the receipt orders list counts the open
--     lines of every order): spec_in by id_stock_in.
-- An index belongs to its table's owner whoever creates it.
CREATE INDEX IF NOT EXISTS tp_operation_app_spec_id ON mnf_proc_tech.tp_operation (app_spec_id);
CREATE INDEX IF NOT EXISTS spec_out_id_stock_out ON stk_stocks.spec_out (id_stock_out);
CREATE INDEX IF NOT EXISTS spec_in_id_stock_in ON stk_stocks.spec_in (id_stock_in);
