# Folder of the shared physics data the tests may read (skipped when absent).
set(TESSALIN_SHARED_DIR "${CMAKE_SOURCE_DIR}/../shared" CACHE PATH "Shared physics data for the tests")
# One static library per source folder. Sources are picked up by glob so that
# adding a file to a folder needs no edit here; CONFIGURE_DEPENDS re-globs on build.
#
# Each library sees its own headers and those of the libraries it links, no others: its
# folder's headers (not those of its subfolders, which are libraries of their own) are laid
# out as links under ${CMAKE_BINARY_DIR}/include/<name>/<folder>/, and that root is the
# library's include directory, so "folder/file.h" is found only through the library that owns it.
function(tessalin_lay_headers dir)
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  foreach(h ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${h})
    get_filename_component(sub ${rel} DIRECTORY)
    file(MAKE_DIRECTORY ${dir}/${sub})
    file(CREATE_LINK ${h} ${dir}/${rel} SYMBOLIC)
  endforeach()
endfunction()

function(tessalin_module name folder)
  cmake_parse_arguments(M "QT" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.ui
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  set(_has_cpp FALSE)
  foreach(f ${_src})
    if(f MATCHES "\\.cpp$")
      set(_has_cpp TRUE)
    endif()
  endforeach()
  if(_has_cpp)
    add_library(${name} STATIC ${_src})
    set(_vis PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(_vis INTERFACE)
  endif()
  file(GLOB _hdr CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  set(_inc ${CMAKE_BINARY_DIR}/include/${name})
  tessalin_lay_headers(${_inc} ${_hdr})
  target_include_directories(${name} ${_vis} ${_inc})
  if(M_DEPS)
    target_link_libraries(${name} ${_vis} ${M_DEPS})
  endif()
  if(M_QT)
    target_link_libraries(${name} ${_vis} Qt6::Widgets Qt6::PrintSupport Qt6::Charts)
  endif()
endfunction()

# The whole test program `target` run in one process with its tests in a shuffled order, once
# for each of the seeds 1, 2 and 3: no test may lean on what another one left behind. ARGS are
# passed to the program, SUFFIX is appended to the entries' names. Each run has a temporary
# folder of its own, as it runs beside the single-test entries of the same tests.
function(tessalin_shuffled_tests target)
  cmake_parse_arguments(S "" "SUFFIX" "ARGS" ${ARGN})
  foreach(seed 1 2 3)
    set(_name ${target}${S_SUFFIX}.shuffled.seed${seed})
    set(_tmp ${CMAKE_BINARY_DIR}/shuffled-tmp/${_name})
    file(MAKE_DIRECTORY ${_tmp})
    add_test(NAME ${_name}
             COMMAND ${target} --gtest_shuffle --gtest_random_seed=${seed} ${S_ARGS}
             WORKING_DIRECTORY ${TESSALIN_BIN_DIR})
    set_tests_properties(${_name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TMPDIR=${_tmp};TEST_TMPDIR=${_tmp}")
  endforeach()
endfunction()

# One test program per test folder: tests/<folder>/*.cpp -> test_<folder>.
function(tessalin_test folder)
  cmake_parse_arguments(T "GUI" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT _src)
    return()
  endif()
  if(T_GUI)
    add_executable(test_${folder} ${_src} ${CMAKE_CURRENT_SOURCE_DIR}/support/gui_main.cpp
                   ${CMAKE_CURRENT_SOURCE_DIR}/support/owndatafolder.cpp)
    target_link_libraries(test_${folder} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock)
  else()
    add_executable(test_${folder} ${_src} ${CMAKE_CURRENT_SOURCE_DIR}/support/owndatafolder.cpp)
    target_link_libraries(test_${folder} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  endif()
  target_include_directories(test_${folder} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # Tests read the data laid out beside the program.
  foreach(d tessalin_rme tessalin_data)
    if(TARGET ${d})
      add_dependencies(test_${folder} ${d})
    endif()
  endforeach()
  target_compile_definitions(test_${folder} PRIVATE
      TESSALIN_SHARED_DIR="${TESSALIN_SHARED_DIR}"
      TESSALIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(test_${folder}
      WORKING_DIRECTORY ${TESSALIN_BIN_DIR}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  tessalin_shuffled_tests(test_${folder})
endfunction()
