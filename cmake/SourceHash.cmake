# cmake -DROOT=DIR -DOUT=FILE -P SourceHash.cmake: writes OUT, a header naming the game's sources
# under ROOT (app, content, game, platform, CMake files) by one hash. The web build names itself
# by it: a page cannot read its own program file. Rewritten only when the hash changes.
file(GLOB_RECURSE _files RELATIVE ${ROOT} ${ROOT}/app/* ${ROOT}/content/* ${ROOT}/game/* ${ROOT}/platform/*
     ${ROOT}/cmake/* ${ROOT}/CMakeLists.txt)
list(SORT _files)
set(_all "")
foreach(_f IN LISTS _files)
  file(SHA256 ${ROOT}/${_f} _h)
  string(APPEND _all "${_f} ${_h}\n")
endforeach()
string(SHA256 _id "${_all}")
string(SUBSTRING ${_id} 0 16 _id)
set(_text "// Written by cmake/SourceHash.cmake.\n#define SK_SOURCES_HASH \"${_id}\"\n")
if(EXISTS ${OUT})
  file(READ ${OUT} _old)
endif()
if(NOT _old STREQUAL _text)
  file(WRITE ${OUT} "${_text}")
endif()
