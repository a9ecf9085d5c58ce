# Benchmarks: one qv_add_bench(...) line per bench_<name>.cpp.
qv_add_bench(log LIBS qv_threading)
