# Loading and saving a full Flash image against bare file reads and writes,
# and the memory a full grid costs.
velmora_add_bench(buffers_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/BuffersBench.cpp LIBS velmora_buffers)
# The HEX record lines of the tests (a header of their support alone).
velmora_include_root(buffers_bench PRIVATE tests/support)
