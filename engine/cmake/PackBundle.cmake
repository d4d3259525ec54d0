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
# The build hash names the contents, not the archive's bytes: the zip writer stores each file's
# access and change times, which differ between checkouts, so the same sources would otherwise
# give a different hash on every machine.
set(manifest "")
foreach(f ${files})
  file(SHA256 ${SOURCE}/${f} file_hash)
  string(APPEND manifest "${f} ${file_hash}\n")
endforeach()
string(SHA256 hash "${manifest}")
file(WRITE ${HASH} "${hash}")
