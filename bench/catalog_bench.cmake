# Both catalog scans of a large classic avrdude.conf against a bare line loop.
velmora_add_bench(catalog_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/CatalogBench.cpp LIBS velmora_catalog)
