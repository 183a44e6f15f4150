# Shared settings for every target of the project: the program's narrow text is
# Windows-1252, so string literals written in UTF-8 sources are compiled to CP1252
# bytes; warnings are on and our code is kept free of them.

function(velquo_target_options target)
  target_compile_options(${target} PRIVATE
    -finput-charset=UTF-8 -fexec-charset=CP1252
    -Wall -Wextra)
endfunction()

# velquo_library(<name> <folder...>): a static library of every source below the
# folders (relative to the current source dir), with the folder root as include root.
function(velquo_library name)
  set(sources)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources)
    # A folder that has no sources yet makes no library.
    return()
  endif()
  add_library(${name} STATIC ${sources})
  velquo_target_options(${name})
endfunction()

# velquo_test(<name> LIBS <libs...>): one test executable of every *_test.cpp below
# the current folder, with the Qt test main, registered with CTest.
function(velquo_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  velquo_target_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} velquo_testmain GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
