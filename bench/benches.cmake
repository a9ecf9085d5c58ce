# Benchmarks: one qv_add_bench(...) line per bench_<name>.cpp.
