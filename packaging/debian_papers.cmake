# Run by CPack on the staged Debian package, before it is packed: the documentation folder gets the
# machine-readable copyright file and changelog.Debian.gz, the upstream changelog takes the name
# Debian gives it (changelog.gz), and the licence text goes, since the copyright file names
# Debian's own copy. Compressed with gzip -9 -n, as Debian wants it: no name or time stamp inside.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(doc "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_GRAVLIN_DOC_DIR}")

function(compress from to)
  execute_process(COMMAND gzip -9 -n -c "${from}" OUTPUT_FILE "${to}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${from} into ${to}")
  endif()
endfunction()

file(COPY "${CPACK_GRAVLIN_DEBIAN_COPYRIGHT}" DESTINATION "${doc}")
compress("${CPACK_GRAVLIN_DEBIAN_CHANGELOG}" "${doc}/changelog.Debian.gz")
compress("${doc}/CHANGELOG.md" "${doc}/changelog.gz")
file(REMOVE "${doc}/CHANGELOG.md" "${doc}/COPYING")
