# The resource and relocation walks and their texts over a crafted image with
# a million relocation entries and one with 20,000 resources, and over the
# real DLLs named by QUILLET_BENCH_DLLS (paths separated by ':'), when set.
add_executable(resource_bench
  ${CMAKE_CURRENT_LIST_DIR}/resource_bench.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/PeBuilder.cpp)
target_include_directories(resource_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(resource_bench PRIVATE quillet_image benchmark::benchmark)
quillet_target_defaults(resource_bench)
