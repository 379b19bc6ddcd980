# Writes OUT, a header defining DG_BUILD_ID: a digest of the game's sources
# (Classes, engine, audio, platform), which a stage replay names as the build
# that recorded it. The header is rewritten only when the digest changes.
#   cmake -DSRC=<source folder> -DOUT=<header> -P build_id.cmake
file(GLOB_RECURSE _files
  ${SRC}/Classes/*.cpp ${SRC}/Classes/*.h ${SRC}/engine/*.cpp ${SRC}/engine/*.h
  ${SRC}/audio/*.cpp ${SRC}/audio/*.h ${SRC}/platform/*.cpp ${SRC}/platform/*.h)
list(SORT _files)
set(_all "")
foreach(_f ${_files})
  file(SHA256 ${_f} _sum)
  file(RELATIVE_PATH _rel ${SRC} ${_f})
  string(APPEND _all "${_rel} ${_sum}\n")
endforeach()
string(SHA256 _id "${_all}")
string(SUBSTRING ${_id} 0 16 _id)
set(_text "// Written by cmake/build_id.cmake.\n#pragma once\n#define DG_BUILD_ID \"${_id}\"\n")
set(_old "")
if(EXISTS ${OUT})
  file(READ ${OUT} _old)
endif()
if(NOT _old STREQUAL _text)
  file(WRITE ${OUT} ${_text})
endif()
