# quillet-dump's icon extraction over thousands of group icons whose file
# names collide.
add_executable(icon_bench
  ${CMAKE_CURRENT_LIST_DIR}/icon_bench.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/PeBuilder.cpp)
target_include_directories(icon_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(icon_bench PRIVATE quillet_cli benchmark::benchmark)
quillet_target_defaults(icon_bench)
