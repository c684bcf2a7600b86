# The installed layout. Programs and modules keep their machine names in one
# system directory under the library folder, together with the platform
# library they all share; a machine root is made from that directory, so
# everything in it finds its neighbours through $ORIGIN alone. Programs a user
# runs get a link in the program folder; tools that never run inside a
# machine are installed there directly.
include(GNUInstallDirs)

set(TRSM_INSTALL_SYSTEM_DIR ${CMAKE_INSTALL_LIBDIR}/trsm/system)
# Not share/trsm: with the prefix ~/.local that is the user's default machine
# root, which must hold nothing but a machine.
set(TRSM_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/trsm-system)
set(TRSM_INSTALL_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/trsm)
set(TRSM_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/trsm)
set(TRSM_SAMPLE_DATABASE_NAME TRSM540.PRM)

# The path from one install folder to another, as a relative path ("." when
# they are the same); both are relative to the prefix.
function(trsm_install_relative out from to)
  file(RELATIVE_PATH relative /prefix/${from} /prefix/${to})
  string(REGEX REPLACE "/$" "" relative "${relative}")
  if(relative STREQUAL "")
    set(relative .)
  endif()
  set(${out} ${relative} PARENT_SCOPE)
endfunction()

# A RUNPATH that finds the system directory from the install folder `dir`.
function(trsm_install_rpath out dir)
  trsm_install_relative(relative ${dir} ${TRSM_INSTALL_SYSTEM_DIR})
  if(relative STREQUAL ".")
    set(${out} "$ORIGIN" PARENT_SCOPE)
  else()
    set(${out} "$ORIGIN/${relative}" PARENT_SCOPE)
  endif()
endfunction()

# Installs a program or module into the system directory.
function(trsm_install_system target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target}
    RUNTIME DESTINATION ${TRSM_INSTALL_SYSTEM_DIR}
    LIBRARY DESTINATION ${TRSM_INSTALL_SYSTEM_DIR})
endfunction()

# Links a program of the system directory into the program folder. The link
# is relative so that the tree can be moved or packaged as it is; it is made
# in the build tree and installed as a link, so that it is listed among the
# installed files.
function(trsm_install_program_link target)
  get_target_property(file_name ${target} OUTPUT_NAME)
  if(NOT file_name)
    set(file_name ${target})
  endif()
  trsm_install_relative(relative ${CMAKE_INSTALL_BINDIR} ${TRSM_INSTALL_SYSTEM_DIR})
  set(link ${PROJECT_BINARY_DIR}/installed-links/${file_name})
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/installed-links)
  file(CREATE_LINK ${relative}/${file_name} ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# Installs a tool that runs outside any machine into the program folder.
function(trsm_install_tool target)
  trsm_install_rpath(rpath ${CMAKE_INSTALL_BINDIR})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# The ordinary shared library lib<name>.so.<major> (with that SONAME) built
# from the same code as the module <name>, for programs outside any machine.
# It finds the platform library in the installed system directory.
#   trsm_public_library(<name> SOURCES ... [LIBS ...])
set(TRSM_LIBRARY_SOVERSION 1)
function(trsm_public_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(target ${name}_library)
  add_library(${target} SHARED ${ARG_SOURCES})
  trsm_install_rpath(rpath ${CMAKE_INSTALL_LIBDIR})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name}
    VERSION ${TRSM_LIBRARY_SOVERSION}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}
    SOVERSION ${TRSM_LIBRARY_SOVERSION}
    INSTALL_RPATH "${rpath}")
  target_link_libraries(${target} PRIVATE trsm::platform ${ARG_LIBS})
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()

# Public headers, installed under include/trsm/<subfolder>.
#   trsm_install_headers(<subfolder> <files>...)
function(trsm_install_headers subfolder)
  install(FILES ${ARGN} DESTINATION ${TRSM_INSTALL_INCLUDE_DIR}/${subfolder})
endfunction()
