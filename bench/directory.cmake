# The directory walks over their largest crafted tables: a million .pdata
# entries, a TLS callback array that never ends, 200,000 COFF symbols.
add_executable(directory_bench
  ${CMAKE_CURRENT_LIST_DIR}/directory_bench.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/PeBuilder.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/DirectoryBuilders.cpp)
target_include_directories(directory_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(directory_bench PRIVATE quillet_image benchmark::benchmark)
quillet_target_defaults(directory_bench)
