# Gathers the release packages: `cmake -DFOLDER=... -DFILES=a;b;... -P gather-packages.cmake`.
# Empties FOLDER of the packages and SHA256SUMS of an earlier run, so that a package of another
# version cannot linger there unlisted, copies FILES into it and writes SHA256SUMS over them.
file(GLOB earlier ${FOLDER}/kestrilon[-_]* ${FOLDER}/SHA256SUMS)
if(earlier)
  file(REMOVE ${earlier})
endif()
file(MAKE_DIRECTORY ${FOLDER})
set(CPACK_PACKAGE_FILES "")
foreach(package IN LISTS FILES)
  file(COPY ${package} DESTINATION ${FOLDER})
  get_filename_component(name ${package} NAME)
  list(APPEND CPACK_PACKAGE_FILES ${FOLDER}/${name})
endforeach()
set(CPACK_PACKAGE_DIRECTORY ${FOLDER})
include(${CMAKE_CURRENT_LIST_DIR}/write-sha256sums.cmake)
