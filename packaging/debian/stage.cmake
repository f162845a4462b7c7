# Run by cpack on the package's staged tree before the .deb is made: what Debian asks of a
# package that `cmake --install` does not do. The manual pages compressed, the copyright and
# the changelog in the package's documentation folder, and the package's lintian overrides.
set(orv_stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${orv_stage}/bin")
  message(FATAL_ERROR "no staged tree at ${orv_stage}")
endif()

function(orv_gzip from to)
  execute_process(COMMAND gzip -9n -c "${from}" OUTPUT_FILE "${to}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${from}: ${failed}")
  endif()
endfunction()

file(GLOB orv_pages "${orv_stage}/share/man/man*/*.[1-9]")
foreach(page IN LISTS orv_pages)
  orv_gzip("${page}" "${page}.gz")
  file(REMOVE "${page}")
endforeach()

set(orv_doc "${orv_stage}/share/doc/orvlm")
file(MAKE_DIRECTORY "${orv_doc}" "${orv_stage}/share/lintian/overrides")
file(COPY_FILE "${CPACK_ORV_PACKAGING_DIR}/debian/copyright" "${orv_doc}/copyright")
orv_gzip("${CPACK_ORV_CHANGELOG}" "${orv_doc}/changelog.gz")
file(COPY_FILE "${CPACK_ORV_PACKAGING_DIR}/debian/lintian-overrides"
     "${orv_stage}/share/lintian/overrides/orvlm")
