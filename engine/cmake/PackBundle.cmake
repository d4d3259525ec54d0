# Packs one bundle folder: cmake -DSOURCE=<folder> -DARCHIVE=<x.zip> -DHASH=<x.hash> -P PackBundle.cmake
file(GLOB_RECURSE files RELATIVE ${SOURCE} ${SOURCE}/*)
list(SORT files)
get_filename_component(folder ${ARCHIVE} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(REMOVE ${ARCHIVE})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ARCHIVE} --format=zip "--mtime=2000-01-01 00:00:00 UTC" -- ${files}
                WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "packing ${SOURCE} into ${ARCHIVE} failed")
endif()
file(SHA256 ${ARCHIVE} hash)
file(WRITE ${HASH} "${hash}")
