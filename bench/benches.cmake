# Benchmarks: one qv_add_bench(...) line per bench_<name>.cpp.
qv_add_bench(log LIBS qv_threading)
qv_add_bench(fsops LIBS qv_platform)
qv_add_bench(blobconverter LIBS qv_cryptography)
qv_add_bench(events LIBS qv_events)
qv_add_bench(filter LIBS qv_fsfilter)
if(TARGET bench_filter)
  target_compile_definitions(bench_filter PRIVATE QV_RESOURCES_DIR="${QV_RESOURCES_DIR}")
endif()
