# The failure hints of failed logs from 16 KiB to 8 MiB against one search
# through the same log.
velmora_add_bench(hints_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/HintsBench.cpp LIBS velmora_tool)
