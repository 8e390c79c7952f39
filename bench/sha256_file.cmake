# bench/sha256_file: SHA-256 of a large file against sha256sum (see bench/README.md).
add_executable(sha256_file EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/sha256_file.cpp)
target_link_libraries(sha256_file PRIVATE tarvoni_core tarvoni_platform)
target_compile_features(sha256_file PRIVATE cxx_std_23)
