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
  velquo_defer_pch(${name} lib)
endfunction()

# The compile options of every test executable (and of the precompiled header
# the tests share, which must be made with the same options). Tests are compiled
# with -Og: quick to build, still fast to run. Where the build type asks for
# debug information they get line tables only (-g1): failures and sanitizer
# reports still name file and line, and the full information would cost a fifth
# of the tests' compile time.
function(velquo_test_options target)
  velquo_target_options(${target})
  target_compile_options(${target} PRIVATE -Og $<$<CONFIG:RelWithDebInfo>:-g1>)
  if(VELQUO_SANITIZE)
    # Tests compare fields of byte-packed records through gtest's references,
    # which the alignment check reports; the libraries keep the check.
    target_compile_options(${target} PRIVATE -fno-sanitize=alignment)
  endif()
endfunction()

# velquo_test(<name> LIBS <libs...> [QT] [SOURCES <extra...>]): one test
# executable of the *.cpp files in the current folder (sub-folders are test
# executables of their own) and the extra sources, registered with CTest as one
# entry. Tests of libraries without windows get the plain test main; QT gives the
# main with a QApplication on the offscreen platform. Every test links the shared
# test support (tests/support).
function(velquo_test name)
  cmake_parse_arguments(ARG "QT" "" "LIBS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(APPEND sources ${ARG_SOURCES})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  velquo_test_options(${name})
  velquo_defer_pch(${name} test)
  if(ARG_QT)
    set(main velquo_testmain_qt)
  else()
    set(main velquo_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} velquo_test_support ${main} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # Files a test needs as real files (tests/data/README.md says where they came from).
  target_compile_definitions(${name} PRIVATE VELQUO_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 900)
endfunction()

# velquo_resources(<target> <folder> <function>): compiles the resource texts of
# resources/<folder>/ (*.dlg, *.menu, *.accel, *.str, *.svg) into <target> and defines
# `void <function>()`, which registers them once.
function(velquo_resources target folder function)
  set(root ${PROJECT_SOURCE_DIR}/resources)
  file(GLOB texts CONFIGURE_DEPENDS
    ${root}/${folder}/*.dlg ${root}/${folder}/*.menu ${root}/${folder}/*.accel ${root}/${folder}/*.str
    ${root}/${folder}/*.svg)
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
  # It reads one small header: loading the precompiled ones would cost it more.
  set_source_files_properties(${output} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Precompiled headers: the standard library, Qt and the test framework are read
# by nearly every source, so each can be compiled once into a header that the
# libraries and tests load instead of parsing the text again. Four shared
# headers (libraries or tests, with or without Qt) serve every target whose
# compile flags match theirs; the choice is made once all links are known.
# Loading a header costs far less than parsing its text: a source with Qt's
# headers compiles in about half the time. The lists hold only headers that most
# sources read; a larger header costs every source more to load than the few
# that read the extra text save. scripts/build sets ccache up so that it caches
# sources built with them.
option(VELQUO_PRECOMPILED_HEADERS "Precompile the standard, Qt and test headers" ON)
set(VELQUO_PCH_STD
  <algorithm> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <limits> <memory>
  <optional> <string> <string_view> <utility> <vector>)
set(VELQUO_PCH_QT <QApplication> <QImage> <QKeyEvent> <QMouseEvent> <QPainter> <QString> <QWidget>)
set(VELQUO_PCH_TEST <gtest/gtest.h>)

# Whether a target reads Qt's headers: it links a Qt module, directly or through
# the libraries it links.
function(velquo_links_qt target result)
  set(pending ${target})
  set(seen "")
  set(found FALSE)
  while(pending AND NOT found)
    list(POP_FRONT pending item)
    if(item IN_LIST seen OR NOT TARGET ${item})
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "^Qt6::")
      set(found TRUE)
      break()
    endif()
    get_target_property(type ${item} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${item} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      # Links can be generator expressions ($<LINK_ONLY:x>); the target inside counts.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(TARGET ${link})
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# The owner of one shared precompiled header: a target of one empty source with
# the flags of the targets that reuse it.
function(velquo_pch_owner owner kind qt)
  if(TARGET ${owner})
    return()
  endif()
  # A test's header is made as for an executable (position-independent as one
  # where Qt asks for it), a library's as for a library.
  if(kind STREQUAL "test")
    set(source ${PROJECT_BINARY_DIR}/velquo_pch_main.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
    add_executable(${owner} ${source})
  else()
    set(source ${PROJECT_BINARY_DIR}/velquo_pch_empty.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header is made beside this source.\n")
    add_library(${owner} OBJECT ${source})
  endif()
  if(kind STREQUAL "test")
    velquo_test_options(${owner})
  else()
    velquo_target_options(${owner})
  endif()
  set(headers ${VELQUO_PCH_STD})
  if(qt)
    target_link_libraries(${owner} PRIVATE Qt6::Widgets Qt6::PrintSupport)
    list(APPEND headers ${VELQUO_PCH_QT})
  endif()
  if(kind STREQUAL "test")
    target_link_libraries(${owner} PRIVATE GTest::gtest)
    list(APPEND headers ${VELQUO_PCH_TEST})
  endif()
  target_precompile_headers(${owner} PRIVATE ${headers})
endfunction()

# Gives a library (kind lib) or a test executable (kind test) the shared
# precompiled header that fits it.
function(velquo_use_pch target kind)
  velquo_links_qt(${target} qt)
  if(qt)
    set(owner velquo_pch_${kind}_qt)
  else()
    set(owner velquo_pch_${kind})
  endif()
  velquo_pch_owner(${owner} ${kind} ${qt})
  target_precompile_headers(${target} REUSE_FROM ${owner})
  # A header built with other flags is silently read as text again: say so.
  target_compile_options(${target} PRIVATE -Winvalid-pch)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports its known false bounds warnings inside the standard
    # library's inlined string copies (`s.substr(0, n) + ".."`) once that code
    # comes from a precompiled header, where it would keep them quiet as system
    # header code otherwise. A build with the headers off still has the checks.
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
  # A source with compile options of its own (other mathematics settings) could
  # not load the shared header: it reads the headers as text.
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    get_source_file_property(options ${source} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
    if(options)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# Schedules velquo_use_pch for when every directory has been read.
function(velquo_defer_pch target kind)
  if(VELQUO_PRECOMPILED_HEADERS)
    # The names go in now: a deferred call's arguments are read when it runs.
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL velquo_use_pch [[${target}]] [[${kind}]])")
  endif()
endfunction()
