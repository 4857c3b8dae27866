# Signatures and provenance facts: hostile certificate tables (a million tiny
# records, ASN.1 nested a thousand deep), and the whole-file passes (the
# Authenticode digest, the checksum, the entropy) over a large signed image.
add_executable(trust_bench
  ${CMAKE_CURRENT_LIST_DIR}/trust_bench.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/PeBuilder.cpp)
target_include_directories(trust_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(trust_bench PRIVATE quillet_image benchmark::benchmark)
quillet_target_defaults(trust_bench)
