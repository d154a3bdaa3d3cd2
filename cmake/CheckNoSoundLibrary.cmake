# Run with cmake -P: fails when any of BINARIES (a ;-list of programs and plugins) needs the ALSA
# library at run time.
# WITNESS, a binary that plays, must need it, so that the check is known to see what it looks for.
function(_vx_needs_alsa binary out)
  # A loadable module (a plugin) is looked into as one, a program as a program.
  if(binary MATCHES "\\.so$")
    set(_kind MODULES)
  else()
    set(_kind EXECUTABLES)
  endif()
  file(GET_RUNTIME_DEPENDENCIES ${_kind} ${binary} RESOLVED_DEPENDENCIES_VAR _resolved
       UNRESOLVED_DEPENDENCIES_VAR _unresolved PRE_EXCLUDE_REGEXES "^ld-linux" POST_EXCLUDE_REGEXES "^/lib/ld-")
  set(_needs FALSE)
  foreach(_library IN LISTS _resolved _unresolved)
    if(_library MATCHES "libasound")
      set(_needs TRUE)
    endif()
  endforeach()
  set(${out} ${_needs} PARENT_SCOPE)
endfunction()

_vx_needs_alsa(${WITNESS} _witness)
if(NOT _witness)
  message(FATAL_ERROR "${WITNESS} does not need libasound: the check cannot see it")
endif()
foreach(_binary IN LISTS BINARIES)
  _vx_needs_alsa(${_binary} _needs)
  if(_needs)
    message(FATAL_ERROR "${_binary} only renders but needs libasound")
  endif()
  message(STATUS "${_binary}: needs no sound library")
endforeach()
