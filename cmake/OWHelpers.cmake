# ow_add_subsystem(NAME DIR DEPS... [EXCLUDE SUBDIR...]): one static library
# made of every .cpp/.c in DIR (recursively), leaving out fuzz/ and the
# subfolders named after EXCLUDE (libraries of their own). A folder that has
# no source yet makes an interface library so that dependents link unchanged.
function(ow_add_subsystem name dir)
  cmake_parse_arguments(PARSE_ARGV 2 _ow "" "" "EXCLUDE")
  set(_deps ${_ow_UNPARSED_ARGUMENTS})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  list(FILTER _srcs EXCLUDE REGEX "/fuzz/")
  foreach(_sub ${_ow_EXCLUDE})
    list(FILTER _srcs EXCLUDE REGEX "^${dir}/${_sub}/")
  endforeach()
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${dir})
    target_link_libraries(${name} PUBLIC ${_deps})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${dir})
    target_link_libraries(${name} INTERFACE ${_deps})
  endif()
endfunction()

# Environment every test runs in: no display, software GL, silent audio,
# private folders for settings and the player's files, and links written to a
# log instead of opened.
set(OW_TEST_ENV
  "DG_OPEN_URL_LOG=${CMAKE_BINARY_DIR}/test-home/opened-links.log"
  "SDL_VIDEODRIVER=offscreen"
  "LIBGL_ALWAYS_SOFTWARE=1"
  "ALSOFT_DRIVERS=null"
  "SDL_AUDIODRIVER=dummy"
  "XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/test-home/runtime"
  "XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/data"
  "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config"
  "OW_RESOURCE_ROOT=${CMAKE_BINARY_DIR}/resources"
  "OW_TEST_TMP=${CMAKE_BINARY_DIR}/test-home/tmp")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-home/runtime ${CMAKE_BINARY_DIR}/test-home/data
     ${CMAKE_BINARY_DIR}/test-home/config ${CMAKE_BINARY_DIR}/test-home/tmp)
file(CHMOD ${CMAKE_BINARY_DIR}/test-home/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# ow_add_tests(DIR LIBS...): one test program per test_*.cpp file in DIR, so
# that a test file that does not build never hides the others.
function(ow_add_tests dir)
  file(GLOB _tests CONFIGURE_DEPENDS "${dir}/test_*.cpp")
  get_filename_component(_group ${dir} NAME)
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    set(_exe ${_group}_${_n})
    add_executable(${_exe} ${_t} ${OW_TEST_CRASH_REPORT})
    target_link_libraries(${_exe} PRIVATE ${ARGN} ow_test_support GTest::gtest GTest::gtest_main GTest::gmock)
    add_test(NAME ${_group}.${_n} COMMAND ${_exe})
    set_tests_properties(${_group}.${_n} PROPERTIES ENVIRONMENT "${OW_TEST_ENV}" TIMEOUT 600 LABELS ${_group})
  endforeach()
endfunction()

function(ow_include_uthash target)
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} SYSTEM INTERFACE ${UTHASH_INCLUDE_DIR})
  else()
    target_include_directories(${target} SYSTEM PUBLIC ${UTHASH_INCLUDE_DIR})
  endif()
endfunction()
