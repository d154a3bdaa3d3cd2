# Run with cmake -P: fails when any of PRODUCT (a ;-list of binaries) carries the virtual wave-out
# device, its name or its symbols. WITNESS, a test binary that does link it, must carry them, so
# that the check is known to see what it looks for.
set(_marker "Virtual test device|7WaveOut7Virtual")
file(STRINGS "${WITNESS}" _found REGEX "${_marker}" LIMIT_COUNT 1)
if(NOT _found)
  message(FATAL_ERROR "${WITNESS} shows no trace of the virtual device: the check cannot see it")
endif()
foreach(_binary IN LISTS PRODUCT)
  file(STRINGS "${_binary}" _found REGEX "${_marker}")
  if(_found)
    message(FATAL_ERROR "${_binary} contains the virtual wave-out device: ${_found}")
  endif()
  message(STATUS "${_binary}: no test doubles")
endforeach()
