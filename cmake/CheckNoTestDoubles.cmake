# Run with cmake -P: fails when any of PRODUCT (a ;-list of binaries) carries the virtual wave-out
# device (its name or its symbols) or a test hook: the failure injection, or the counts of open
# devices and queued headers that only tests ask for. WITNESS, a test binary that does link them,
# must carry every one, so that the check is known to see what it looks for.
set(_markers
  "Virtual test device"  # the virtual device's name
  "7WaveOut7Virtual"     # anything in WaveOut::Virtual
  "8FailCall"            # the failure injection
  "11OpenDevices"        # the open-device count, wherever it is defined
  "13QueuedHeaders")     # the queued-header count
foreach(_marker IN LISTS _markers)
  file(STRINGS "${WITNESS}" _found REGEX "${_marker}" LIMIT_COUNT 1)
  if(NOT _found)
    message(FATAL_ERROR "${WITNESS} shows no trace of \"${_marker}\": the check cannot see it")
  endif()
endforeach()
list(JOIN _markers "|" _any)
foreach(_binary IN LISTS PRODUCT)
  file(STRINGS "${_binary}" _found REGEX "${_any}")
  if(_found)
    message(FATAL_ERROR "${_binary} contains test doubles or hooks: ${_found}")
  endif()
  message(STATUS "${_binary}: no test doubles or hooks")
endforeach()
