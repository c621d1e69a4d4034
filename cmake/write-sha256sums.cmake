# Run by CPack after it made its packages: writes SHA256SUMS beside them, in the form that
# `sha256sum -c SHA256SUMS` checks. The lines of packages made by another run into the same
# folder (the .deb and the Windows .zip share build/packages) are kept, so the file covers both.
# The script runs while the packages still lie in CPack's staging folder; they are copied as they
# are into CPACK_PACKAGE_DIRECTORY, where SHA256SUMS goes.
set(folder ${CPACK_PACKAGE_DIRECTORY})
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${package} NAME)
  set(sums_file ${folder}/SHA256SUMS)
  set(kept "")
  if(EXISTS ${sums_file})
    file(STRINGS ${sums_file} lines)
    foreach(line IN LISTS lines)
      if(line MATCHES "^[0-9a-f]+  (.+)$" AND NOT CMAKE_MATCH_1 STREQUAL name
         AND EXISTS ${folder}/${CMAKE_MATCH_1})
        string(APPEND kept "${line}\n")
      endif()
    endforeach()
  endif()
  file(SHA256 ${package} sum)
  file(WRITE ${sums_file} "${kept}${sum}  ${name}\n")
  message(STATUS "kestrilon: ${sums_file} lists ${name}")
endforeach()
