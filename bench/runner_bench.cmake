# A run over a 5 MB log, from the start to its verdict, against reading the
# log's bytes alone.
velmora_add_bench(runner_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/RunnerBench.cpp LIBS velmora_tool)
