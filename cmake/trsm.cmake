# Build helpers shared by every folder: modules and programs under the name
# rule of the machine root, embedded version strings, and tests.

set(TRSM_VERSION_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version_block.cpp.in)
include(${CMAKE_CURRENT_LIST_DIR}/trsm_install.cmake)

# Embeds the version block that GetFileVersionInfoA reads back from the file.
#   trsm_version_info(<target> DESCRIPTION <text> [FILE_VERSION <a.b.c.d>])
function(trsm_version_info target)
  cmake_parse_arguments(ARG "" "DESCRIPTION;FILE_VERSION" "" ${ARGN})
  if(NOT ARG_FILE_VERSION)
    set(ARG_FILE_VERSION ${PROJECT_VERSION})
  endif()
  set(TRSM_FILE_VERSION ${ARG_FILE_VERSION})
  set(TRSM_FILE_DESCRIPTION ${ARG_DESCRIPTION})
  set(TRSM_ORIGINAL_NAME ${target})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp)
  configure_file(${TRSM_VERSION_TEMPLATE} ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()

# Copies a built program or module into the demo machine's system directory.
function(trsm_install_into_root target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${TRSM_SYSTEM_DIR}/
    VERBATIM)
endfunction()

# A loadable module: <name>.so on disk, <name>.dll by the Windows name rule.
# Modules of the machine (not NO_ROOT) are installed into the system directory.
#   trsm_module(<name> SOURCES ... [LIBS ...] [DESCRIPTION text] [FILE_VERSION v] [NO_ROOT])
function(trsm_module name)
  cmake_parse_arguments(ARG "NO_ROOT" "DESCRIPTION;FILE_VERSION" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
  target_link_libraries(${name} PRIVATE trsm::platform ${ARG_LIBS})
  trsm_version_info(${name} DESCRIPTION "${ARG_DESCRIPTION}" FILE_VERSION "${ARG_FILE_VERSION}")
  if(NOT ARG_NO_ROOT)
    trsm_install_into_root(${name})
    trsm_install_system(${name})
  endif()
endfunction()

# A program: <name> on disk, <name>.exe by the Windows name rule. Programs with
# a WinMain link trsm::winmain, which supplies main(). Programs of the machine
# are installed into the system directory with a link in the program folder.
#   trsm_program(<name> SOURCES ... [LIBS ...] [DESCRIPTION text] [FILE_VERSION v] [NO_ROOT])
function(trsm_program name)
  cmake_parse_arguments(ARG "NO_ROOT" "DESCRIPTION;FILE_VERSION" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE trsm::platform ${ARG_LIBS})
  trsm_version_info(${name} DESCRIPTION "${ARG_DESCRIPTION}" FILE_VERSION "${ARG_FILE_VERSION}")
  if(NOT ARG_NO_ROOT)
    trsm_install_into_root(${name})
    trsm_install_system(${name})
    trsm_install_program_link(${name})
  endif()
endfunction()

# A GoogleTest executable registered with CTest.
#   trsm_test(<name> SOURCES ... [LIBS ...] [LABELS quick|full] [DEPENDS targets...])
# Tests find built programs and modules through TRSM_BUILD_BIN / TRSM_BUILD_LIB.
function(trsm_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;DEPENDS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS quick)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE trsm::testing GTest::gtest trsm_test_main ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    TRSM_BUILD_BIN="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    TRSM_BUILD_LIB="${CMAKE_LIBRARY_OUTPUT_DIRECTORY}"
    TRSM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  # The display, message box and desktop bus settings of tests come from
  # their main (platform/testing/test_main.cpp). Programs outside a root need
  # one named; tests that make their own machine switch to it.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${ARG_LABELS}"
      ENVIRONMENT_MODIFICATION "TRSM_ROOT=set:${TRSM_DEMO_ROOT}")
endfunction()

# Compiles a resource script with trsm-rc into the target's ".trsm_resources"
# section. The compiler's dependency file names the script and every picture,
# so changing any of them compiles the resources again.
#   trsm_resources(<target> SCRIPT <file.rc>)
function(trsm_resources target)
  cmake_parse_arguments(ARG "" "SCRIPT" "" ${ARGN})
  if(NOT ARG_SCRIPT)
    message(FATAL_ERROR "trsm_resources(${target}): SCRIPT is required")
  endif()
  get_filename_component(script ${ARG_SCRIPT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND trsm-rc --depfile ${out}.d -o ${out} ${script}
    DEPENDS trsm-rc ${script}
    DEPFILE ${out}.d
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
