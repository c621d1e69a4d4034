# The scripted platform: the stand-in for the operating system's standard streams that the stream
# suites, the suites of the code above the streams and the line-loop fuzz target drive. Included
# by each build that needs it (the fuzz build has no test suites); the target is defined once.
include_guard(GLOBAL)
add_library(kestrilon_fake_platform STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_platform.cpp)
target_include_directories(kestrilon_fake_platform PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kestrilon_fake_platform
  PUBLIC kestrilon_streams GTest::gtest
  PRIVATE kestrilon_warnings)
