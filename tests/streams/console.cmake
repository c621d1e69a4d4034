# The console text rules, tested on any host with a scripted console.
add_executable(kestrilon_console_test ${CMAKE_CURRENT_LIST_DIR}/console_test.cpp)
target_link_libraries(kestrilon_console_test PRIVATE kestrilon_streams GTest::gtest_main
                      kestrilon_warnings)
gtest_discover_tests(kestrilon_console_test)
