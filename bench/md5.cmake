# The MD5 benchmark against OpenSSL's,
# and md5_sum, which prints our digest of files for comparison with md5sum.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)

add_executable(md5_bench ${CMAKE_CURRENT_LIST_DIR}/md5_bench.cpp)
target_link_libraries(md5_bench PRIVATE quillet_digest benchmark::benchmark OpenSSL::Crypto)
quillet_target_defaults(md5_bench)

add_executable(md5_sum ${CMAKE_CURRENT_LIST_DIR}/md5_sum.cpp)
target_link_libraries(md5_sum PRIVATE quillet_digest)
quillet_target_defaults(md5_sum)

# The viewer's digest pass: MD5 alone against MD5 and SHA-256 from the same reads.
add_executable(file_digest_bench ${CMAKE_CURRENT_LIST_DIR}/file_digest_bench.cpp)
target_link_libraries(file_digest_bench PRIVATE quillet_digest benchmark::benchmark)
quillet_target_defaults(file_digest_bench)
