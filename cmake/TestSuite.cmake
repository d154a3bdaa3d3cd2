# vx_add_test_suite(<name> LINK <libraries...> [LABEL <label>] [SOURCES <files...>] [EMBED <TYPE NAME FILE...>]
#                   [DEFINES <definitions...>] [DEPENDS <targets...>] [OWN_MAIN] [OFFSCREEN] [LOCK <resource>])
#
# One GoogleTest program: its sources (by default every .cpp of the current folder), the libraries
# it tests, the resources it embeds, the fixture and source folders as VX_FIXTURE_DIR and
# VX_SOURCE_DIR, and its tests registered with ctest under the label (by default the folder's
# name). OWN_MAIN: the sources bring main(); OFFSCREEN: the tests run Qt windows offscreen; LOCK:
# no two tests holding the same resource (such as the shared sound server) run at once.
function(vx_add_test_suite name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OWN_MAIN;OFFSCREEN" "LABEL;LOCK" "LINK;SOURCES;EMBED;DEFINES;DEPENDS")
  if(NOT arg_SOURCES)
    file(GLOB arg_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT arg_LABEL)
    get_filename_component(arg_LABEL ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  endif()
  add_executable(${name} ${arg_SOURCES})
  if(arg_OWN_MAIN)
    target_link_libraries(${name} PRIVATE ${arg_LINK} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${arg_LINK} GTest::gtest_main GTest::gmock)
  endif()
  target_compile_definitions(${name} PRIVATE VX_FIXTURE_DIR="${VX_FIXTURE_DIR}" VX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ${arg_DEFINES})
  if(arg_EMBED)
    vx_embed_resources(${name} ${arg_EMBED})
  endif()
  if(arg_DEPENDS)
    add_dependencies(${name} ${arg_DEPENDS})
  endif()
  set(properties LABELS ${arg_LABEL})
  if(arg_OFFSCREEN)
    list(APPEND properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  if(arg_LOCK)
    list(APPEND properties RESOURCE_LOCK ${arg_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
