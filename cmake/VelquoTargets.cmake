# Shared settings for every target of the project: the program's narrow text is
# Windows-1252, so string literals written in UTF-8 sources are compiled to CP1252
# bytes; warnings are on and our code is kept free of them.

option(VELQUO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VELQUO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VELQUO_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzz targets need clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Every library is instrumented for the fuzzer's coverage and checked by the
  # sanitizers; the fuzz executables link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

function(velquo_target_options target)
  target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -Wall -Wextra)
  # clang compiles literals only as UTF-8: the fuzz build keeps its texts so,
  # which changes messages, not what the readers do.
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE -fexec-charset=CP1252)
  endif()
endfunction()

# velquo_library(<name> <folder...> [EXCLUDE <folder...>]): a static library of
# every source below the folders (relative to the current source dir), without
# the sources below the excluded folders (sub-libraries of their own).
function(velquo_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_UNPARSED_ARGUMENTS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  foreach(dir IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/(\\./)?${dir}/")
  endforeach()
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources)
    # A folder that has no sources yet makes no library.
    return()
  endif()
  add_library(${name} STATIC ${sources})
  velquo_target_options(${name})
endfunction()

# velquo_test(<name> LIBS <libs...> [QT] [SOURCES <extra...>]): one test
# executable of the *.cpp files in the current folder (sub-folders are test
# executables of their own) and the extra sources, registered with CTest as one
# entry. Tests of libraries without windows get the plain test main; QT gives the
# main with a QApplication on the offscreen platform. Tests are compiled with
# -Og: quick to build, still fast to run.
function(velquo_test name)
  cmake_parse_arguments(ARG "QT" "" "LIBS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(APPEND sources ${ARG_SOURCES})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  velquo_target_options(${name})
  target_compile_options(${name} PRIVATE -Og)
  if(VELQUO_SANITIZE)
    # Tests compare fields of byte-packed records through gtest's references,
    # which the alignment check reports; the libraries keep the check.
    target_compile_options(${name} PRIVATE -fno-sanitize=alignment)
  endif()
  if(ARG_QT)
    set(main velquo_testmain_qt)
  else()
    set(main velquo_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${main} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # Files a test needs as real files (tests/data/README.md says where they came from).
  target_compile_definitions(${name} PRIVATE VELQUO_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 900)
endfunction()

# velquo_resources(<target> <folder> <function>): compiles the resource texts of
# resources/<folder>/ (*.dlg, *.menu, *.accel, *.str) into <target> and defines
# `void <function>()`, which registers them once.
function(velquo_resources target folder function)
  set(root ${PROJECT_SOURCE_DIR}/resources)
  file(GLOB texts CONFIGURE_DEPENDS
    ${root}/${folder}/*.dlg ${root}/${folder}/*.menu ${root}/${folder}/*.accel ${root}/${folder}/*.str)
  list(SORT texts)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${function}.list)
  string(REPLACE ";" "\n" lines "${texts}")
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${lines}\n")
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${function}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DFUNCTION=${function} -DROOT=${root} -DLIST=${list_file}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
    DEPENDS ${texts} ${list_file} ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
    COMMENT "Embedding the resources of ${folder}")
  target_sources(${target} PRIVATE ${output})
endfunction()
