# bench/account_upload: the social upload path (hash + chunked PUTs) to the fake account service
# against curl uploading the same file to it (see bench/README.md). Needs the test support
# library, which holds the fake service.
if(NOT DEFINED BUILD_TESTING OR BUILD_TESTING)
  add_executable(account_upload EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/account_upload.cpp)
  target_link_libraries(account_upload PRIVATE tarvoni_commercial tarvoni_test_support)
  target_compile_features(account_upload PRIVATE cxx_std_23)
endif()
