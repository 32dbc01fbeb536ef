#pragma once
// The 100 000-row × 8-column list the data benchmarks open: texts (Russian
// too), numbers, dates, timestamps, nulls and flags, made by the server.

namespace bench {

inline const char *const kHundredThousandRows =
    "select g as id, 'Изделие ' || g || ' ' || md5(g::text) as caption, "
    "(g * 1.25)::numeric(28,6) as qty, (g % 1000)::numeric(15,4) as price, "
    "date '2020-01-01' + (g % 2000) as d_date, "
    "timestamp '2020-01-01 08:00' + g * interval '1 minute' as d_time, "
    "case when g % 5 = 0 then null else 'примечание ' || (g % 97) end as note, "
    "(g % 2 = 0) as flag "
    "from generate_series(1, 100000) g";

} // namespace bench
