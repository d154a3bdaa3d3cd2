# vx_embed_resources(<target> <TYPE> <NAME> <file> [<TYPE> <NAME> <file> ...])
#
# Compiles the files into <target> as a table of (type, name, bytes) that registers itself with
# the platform's resource table when the program starts. The table source is regenerated
# whenever one of the files changes.
function(vx_embed_resources target)
  set(args ${ARGN})
  list(LENGTH args n)
  math(EXPR rem "${n} % 3")
  if(NOT rem EQUAL 0 OR n EQUAL 0)
    message(FATAL_ERROR "vx_embed_resources: expected TYPE NAME FILE triples")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  set(files "")
  set(entries "")
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    list(GET args ${i} type)
    list(GET args ${j} name)
    list(GET args ${k} file)
    get_filename_component(file "${file}" ABSOLUTE)
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "vx_embed_resources: ${file} is missing; every embedded resource is a required build input")
    endif()
    list(APPEND files "${file}")
    string(APPEND entries "${type}|${name}|${file};")
  endforeach()
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} "-DENTRIES=${entries}" "-DOUT=${out}" -P "${VX_EMBED_SCRIPT}"
    DEPENDS ${files} "${VX_EMBED_SCRIPT}"
    COMMENT "Embedding resources into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
  target_link_libraries(${target} PRIVATE vx_resources)
endfunction()

set(VX_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake" CACHE INTERNAL "")
