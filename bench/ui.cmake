# The report list: filling and auto-sizing 100,000 rows (offscreen).
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(ui_bench ${CMAKE_CURRENT_LIST_DIR}/ui_list_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/QtBenchMain.cpp)
target_link_libraries(ui_bench PRIVATE quillet_ui benchmark::benchmark)
quillet_target_defaults(ui_bench)

# LoadFile filling every page for the largest export and import tables.
add_executable(ui_pages_bench ${CMAKE_CURRENT_LIST_DIR}/ui_pages_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/QtBenchMain.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/PeBuilder.cpp ${CMAKE_SOURCE_DIR}/tests/support/TempDir.cpp)
target_include_directories(ui_pages_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(ui_pages_bench PRIVATE quillet_ui benchmark::benchmark)
quillet_target_defaults(ui_pages_bench)

# The memory of a ">>>" dump of a 100 MiB resource: from table text and from
# the bytes, each in a process of its own.
add_executable(dump_memory_bench ${CMAKE_CURRENT_LIST_DIR}/dump_memory_bench.cpp ${CMAKE_SOURCE_DIR}/tests/support/PeBuilder.cpp)
target_include_directories(dump_memory_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(dump_memory_bench PRIVATE quillet_ui)
quillet_target_defaults(dump_memory_bench)

# The whole-file hex view on a 4 GiB sparse file: open, draw, go to, find.
add_executable(hexview_bench ${CMAKE_CURRENT_LIST_DIR}/hexview_bench.cpp ${CMAKE_SOURCE_DIR}/tests/support/PeBuilder.cpp)
target_include_directories(hexview_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(hexview_bench PRIVATE quillet_ui)
quillet_target_defaults(hexview_bench)

# The code view on a 100 MiB code section: open, page, drag, row up.
add_executable(codeview_bench ${CMAKE_CURRENT_LIST_DIR}/codeview_bench.cpp ${CMAKE_SOURCE_DIR}/tests/support/PeBuilder.cpp)
target_include_directories(codeview_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(codeview_bench PRIVATE quillet_ui)
quillet_target_defaults(codeview_bench)
