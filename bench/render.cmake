# The renderers over two synthetic images: a DLL with 65,535 named exports and
# an image with 2,000 import descriptors of 50 thunks each. The images are
# built with the tests' PE fixture builder.
add_executable(render_bench
  ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/PeBuilder.cpp)
target_include_directories(render_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(render_bench PRIVATE quillet_image benchmark::benchmark)
quillet_target_defaults(render_bench)
