# How the build finds its folders and sources. One rule for source lists: a folder that is one
# library takes every .cpp in it (a glob with CONFIGURE_DEPENDS: add_device_library and
# add_presenter below, service_tool/remote), so a new file joins by being there; a folder that
# makes more than one target from its files (a library and its program, a module and the
# library its tests link) names each target's sources.

# Adds every direct child folder of the current source folder that has a CMakeLists.txt,
# so a new component joins the build without editing its parent.
function(add_child_directories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# A static library of the device layer made from every .cpp in the current folder.
function(add_device_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/device/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # Its internal headers and those of the rest of the layer stay with the layer.
  target_link_libraries(${name} PRIVATE device_internal)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# add_presenter(name LIBRARIES libs...): a presenter of the device layer made from every .cpp in
# the current folder, twice over from the same objects: the module lib<name>_presenter.so that
# programs load at run time, which reaches the window manager core only through the services
# handed in with its table (user/presenter_services.h) and so links only the presenter's own
# libraries and the layer's stateless support, and the static library <name> with the core,
# for the tests and benchmarks of its internals, which hands it the core's services at start.
function(add_presenter name)
  cmake_parse_arguments(ARG "" "" "LIBRARIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name}_code OBJECT ${sources})
  set_target_properties(${name}_code PROPERTIES POSITION_INDEPENDENT_CODE ON)
  # GCC's unique symbols (of the C++ library's inline objects) would make the module one that
  # dlclose never unloads; a presenter that finds nothing to show is unloaded again.
  target_compile_options(${name}_code PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
  target_include_directories(${name}_code PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                                  ${PROJECT_SOURCE_DIR}/device/include)
  # The core's headers by their folder ("user/presenter.h"); a test of the presenter's
  # internals links device_internal itself and names them by theirs ("x11/paint.h").
  target_link_libraries(${name}_code PRIVATE ${ARG_LIBRARIES} device_internal)

  add_library(${name} STATIC $<TARGET_OBJECTS:${name}_code>)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/device/include)
  target_link_libraries(${name} PUBLIC device_user device_kernel ${ARG_LIBRARIES})
  target_sources(${name} INTERFACE ${PROJECT_SOURCE_DIR}/device/backends/presenter_linked_core.cpp)

  add_library(${name}_presenter MODULE $<TARGET_OBJECTS:${name}_code>)
  target_link_libraries(${name}_presenter PRIVATE ${ARG_LIBRARIES} device_support)
  # Only the entry leaves the module; a call into the core that is not one of the services
  # fails the link. Under clang's sanitizers the program brings the sanitizer's runtime, which
  # a module cannot link itself.
  set(exports ${PROJECT_SOURCE_DIR}/device/backends/module_exports.map)
  target_link_options(${name}_presenter PRIVATE -Wl,--version-script=${exports})
  set_target_properties(${name}_presenter PROPERTIES LINK_DEPENDS ${exports})
  if(NOT ORV_SANITIZE)
    target_link_options(${name}_presenter PRIVATE -Wl,--no-undefined)
  endif()
  install(TARGETS ${name}_presenter LIBRARY DESTINATION ${ORV_PRIVATE_LIBDIR})
endfunction()
