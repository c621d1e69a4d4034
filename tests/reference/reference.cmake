# The reference that the tests, the fuzz targets and the bench hold the program to: the value
# model, the reader that builds values on the program's grammar and places a failure as a line and
# a column, a text padded in a block of its own, the compact form of any value and the action
# records as values. The program has none of it. Included by each build that needs it (the fuzz
# and bench builds have no test suites); the target is defined once.
include_guard(GLOBAL)
add_library(kestrilon_reference STATIC
  ${CMAKE_CURRENT_LIST_DIR}/value.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parse_json.cpp)
# Its headers are included as "reference/…".
target_include_directories(kestrilon_reference PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
# The compact form escapes as the program does and the records as values come from its event
# mapping, both from the translator's headers.
target_link_libraries(kestrilon_reference PUBLIC kestrilon_translator PRIVATE kestrilon_warnings)
