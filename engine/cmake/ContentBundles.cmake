# sf_pack_bundles(SOURCE <dir> OUTPUT <dir> TARGET <name>)
# Packs every bundle source folder <SOURCE>/<id>/ into <OUTPUT>/<id>.zip at build time, with its
# build hash (the SHA-256 of its sorted file names and their contents' SHA-256) in <OUTPUT>/<id>.hash. Entries are sorted and stamped
# with a fixed time, so the same sources give the same archive and hash. TARGET builds them all.
set(SF_PACK_BUNDLE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/PackBundle.cmake)

function(sf_pack_bundles)
  cmake_parse_arguments(A "" "SOURCE;OUTPUT;TARGET" "" ${ARGN})
  set(outputs)
  file(GLOB ids LIST_DIRECTORIES true RELATIVE ${A_SOURCE} CONFIGURE_DEPENDS ${A_SOURCE}/*)
  foreach(id ${ids})
    if(NOT IS_DIRECTORY ${A_SOURCE}/${id})
      continue()
    endif()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${A_SOURCE}/${id}/*)
    set(zip ${A_OUTPUT}/${id}.zip)
    add_custom_command(
      OUTPUT ${zip} ${A_OUTPUT}/${id}.hash
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${A_SOURCE}/${id} -DARCHIVE=${zip} -DHASH=${A_OUTPUT}/${id}.hash
              -P ${SF_PACK_BUNDLE_SCRIPT}
      DEPENDS ${files} ${SF_PACK_BUNDLE_SCRIPT}
      COMMENT "Packing content bundle ${id}"
      VERBATIM)
    list(APPEND outputs ${zip})
  endforeach()
  add_custom_target(${A_TARGET} ALL DEPENDS ${outputs})
endfunction()
