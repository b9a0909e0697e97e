# Helpers shared by every deliverable.

# vl_com_server(<target> SOURCES ... [LIBS ...])
# An in-process COM server: a shared library in the program folder, registered into
# build/bin/registry after every link, the way regsvr32 would.
function(vl_com_server target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE vlcom vlwin ${ARG_LIBS})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env VELMOR_REGISTRY_DIR=${VELMOR_BIN_DIR}/registry
            $<TARGET_FILE:vlregsvr> $<TARGET_FILE:${target}>
    COMMENT "Registering ${target}")
  add_dependencies(${target} vlregsvr)
  set_property(GLOBAL APPEND PROPERTY VELMOR_COM_SERVERS ${target})
endfunction()

# vl_api(<Lib> HEADERS ... [LIBS ...])
# A deliverable's contract: the INTERFACE target <Lib>::api that carries its public headers
# (the type-library header <Lib>_i.h, the records' free routines and owning wrappers in
# <Lib>_records.h, the headers of what it exports) and, through LIBS, whatever those
# routines are compiled into. The headers are linked into a folder of their own in the build
# tree, so a user's include path reaches them and nothing else of the deliverable's folder.
# Other deliverables, tests and fuzz targets use a deliverable only through this target;
# scripts/check-includes reads these lists to check every include against them.
function(vl_api lib)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBS" ${ARGN})
  set(dir ${CMAKE_BINARY_DIR}/api/${lib})
  file(REMOVE_RECURSE ${dir})
  foreach(h ${ARG_HEADERS})
    get_filename_component(sub ${h} DIRECTORY)
    file(MAKE_DIRECTORY ${dir}/${sub})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${h} ${dir}/${h} SYMBOLIC)
  endforeach()
  add_library(${lib}_api INTERFACE)
  add_library(${lib}::api ALIAS ${lib}_api)
  target_include_directories(${lib}_api INTERFACE ${dir})
  target_link_libraries(${lib}_api INTERFACE vlcom vlwin ${ARG_LIBS})
endfunction()

# Precompiled headers of the test programs. Parsing GoogleTest and GoogleMock is a large
# part of compiling a test file; Boost's JSON reader (the tests that speak to the service
# double) and Qt (the window tests) are larger still. Each kind is compiled once, by a small
# holder program built with the tests' own flags, and reused by every test program of that
# kind. VELMOR_TEST_PCH=OFF turns them off.
option(VELMOR_TEST_PCH "Precompiled headers for the test programs" ON)
set(VELMOR_TEST_PCH_HEADERS <gtest/gtest.h> <gmock/gmock.h>
  <algorithm> <atomic> <chrono> <functional> <map> <memory> <mutex> <string> <thread> <vector>)

# vl_test_pch_holder(<kind>): the holder of one kind, made once in tests/. It links only what
# sets the compile flags (GoogleTest, Boost, Qt), so it waits on nothing else of the build.
function(vl_test_pch_holder kind)
  set(holder vl_test_pch_${kind})
  add_executable(${holder} EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/pch_holder.cpp)
  set_target_properties(${holder} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/pch)
  target_link_libraries(${holder} PRIVATE GTest::gtest GTest::gmock Threads::Threads ${CMAKE_DL_LIBS})
  set(headers ${VELMOR_TEST_PCH_HEADERS})
  if(kind STREQUAL "boost")
    find_package(Boost REQUIRED)
    target_link_libraries(${holder} PRIVATE Boost::headers)
    target_compile_definitions(${holder} PRIVATE BOOST_BIND_GLOBAL_PLACEHOLDERS)
    list(APPEND headers <boost/property_tree/ptree.hpp> <boost/property_tree/json_parser.hpp>)
  elseif(kind STREQUAL "qt")
    find_package(Qt6 REQUIRED COMPONENTS Widgets Gui)
    target_link_libraries(${holder} PRIVATE Qt6::Widgets Qt6::Gui)
    list(APPEND headers <QApplication> <QImage> <QPainter> <QPointer> <QRegion> <QTimer> <QWidget>)
  endif()
  target_precompile_headers(${holder} PRIVATE ${headers})
  # The header is only reused by programs compiled with the same flags.
  if(VELMOR_TEST_OPTIMIZE)
    target_compile_options(${holder} PRIVATE ${VELMOR_TEST_OPTIMIZE})
  endif()
endfunction()

# True in <out> when one of <libs> brings Qt in (directly or through the libraries it links).
function(_vl_links_qt out)
  set(seen "")
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo lib)
    if(lib IN_LIST seen OR NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND seen ${lib})
    if(lib MATCHES "^Qt6::" OR lib STREQUAL "vlmfc")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    get_target_property(imported ${lib} IMPORTED)
    get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    if(deps)
      list(APPEND todo ${deps})
    endif()
    if(NOT imported)
      get_target_property(deps ${lib} LINK_LIBRARIES)
      if(deps)
        list(APPEND todo ${deps})
      endif()
    endif()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# _vl_test_flags(<target> <pch> <libs>...): what every test program and shared test object
# is compiled with: GoogleTest, the tests' includes, their optimisation and the precompiled
# headers of their kind (chosen from what they link: Qt, Boost's headers) unless <pch> names it.
function(_vl_test_flags target pch)
  # tests/common and the program's own folder; a deliverable comes in through its ::api
  # target or, for its own tests, its core library.
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  if(VELMOR_TEST_OPTIMIZE)
    target_compile_options(${target} PRIVATE ${VELMOR_TEST_OPTIMIZE})
  endif()
  if(NOT pch)
    _vl_links_qt(qt ${ARGN})
    if(qt)
      set(pch qt)
    elseif("Boost::headers" IN_LIST ARGN)
      set(pch boost)
    else()
      set(pch gtest)
    endif()
  endif()
  if(TARGET vl_test_pch_${pch})
    target_precompile_headers(${target} REUSE_FROM vl_test_pch_${pch})
    if(pch STREQUAL "boost")
      target_compile_definitions(${target} PRIVATE BOOST_BIND_GLOBAL_PLACEHOLDERS)
    endif()
  endif()
endfunction()

# vl_test_objects(<name> SOURCES ... [LIBS ...] [PCH gtest|boost|qt|none])
# A test main or helper that many test programs share, compiled once: the programs list
# $<TARGET_OBJECTS:<name>> among their SOURCES (a main there takes the place of GoogleTest's)
# and link what its LIBS name themselves.
function(vl_test_objects name)
  cmake_parse_arguments(ARG "" "PCH" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  # Compiled as the programs' own files are (position-independent executable code), which is
  # also what the precompiled headers were made with: a -fPIC object could not reuse them.
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${name} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  target_link_libraries(${name} PRIVATE vlcom vlwin GTest::gtest GTest::gmock ${ARG_LIBS})
  _vl_test_flags(${name} "${ARG_PCH}" ${ARG_LIBS})
endfunction()

# vl_gtest(<name> SOURCES ... [LIBS ...] [SERVERS target...] [TIMEOUT s] [PCH gtest|boost|qt|none])
# A GoogleTest program run by CTest inside its own program folder and registry:
# VELMOR_HOME and VELMOR_REGISTRY_DIR point at a fresh folder, and the named COM
# servers are registered there before the tests start, so no two tests share state.
# Its precompiled headers are chosen from what it links (Qt, Boost's headers) unless PCH names them.
function(vl_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT;PCH" "SOURCES;LIBS;SERVERS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  target_link_libraries(${name} PRIVATE vlcom vlwin GTest::gtest GTest::gtest_main GTest::gmock ${ARG_LIBS})
  _vl_test_flags(${name} "${ARG_PCH}" ${ARG_LIBS})
  set(servers "")
  foreach(s ${ARG_SERVERS})
    list(APPEND servers $<TARGET_FILE:${s}>)
    add_dependencies(${name} ${s})
  endforeach()
  add_test(NAME ${name}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/run-test.sh $<TARGET_FILE:vlregsvr> ${servers} -- $<TARGET_FILE:${name}>)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "VELMOR_TEST_PYTHON=python3;VELMOR_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMOR_BIN_DIR=${VELMOR_BIN_DIR}")
endfunction()

# vl_xvfb_test(<test>): the test program runs against one of the run's shared Xvfb servers
# (the "xvfb" CTest fixtures; its display name is read from VELMOR_TEST_DISPLAY_FILE) and
# never beside another program on the same server, since input tests grab the pointer and the
# focus of their server. The programs are dealt out over VELMOR_XVFB_DISPLAYS servers in the
# order they are declared, so the GUI tests of a run are not one long queue.
set(VELMOR_XVFB_DISPLAYS 3 CACHE STRING "Bare Xvfb servers the GUI tests are spread over")
function(vl_xvfb_display_name index out)
  if(index EQUAL 0)
    set(${out} xvfb PARENT_SCOPE)
  else()
    set(${out} xvfb${index} PARENT_SCOPE)
  endif()
endfunction()
function(vl_xvfb_test name)
  get_property(dealt GLOBAL PROPERTY VL_XVFB_TESTS_DEALT)
  if(NOT dealt)
    set(dealt 0)
  endif()
  math(EXPR index "${dealt} % ${VELMOR_XVFB_DISPLAYS}")
  math(EXPR dealt "${dealt} + 1")
  set_property(GLOBAL PROPERTY VL_XVFB_TESTS_DEALT ${dealt})
  vl_xvfb_display_name(${index} display)
  _vl_test_on_display(${name} ${display})
endfunction()

# The test runs on the display of the fixture <display> ("xvfb", "xvfb1", "xvfb_wm"...), alone on it.
function(_vl_test_on_display name display)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
    "VELMOR_TEST_DISPLAY_FILE=${CMAKE_BINARY_DIR}/tests/${display}.display")
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${display} RESOURCE_LOCK ${display}_display)
endfunction()

# velmor_add_resources(<target> <script.rc>...)
# Compiles each resource script into the target's resource table (scripts/rcgen.py): the
# module then finds its bitmaps, icons, strings, menus and dialogs with FindResource,
# LoadString, LoadMenu... A fault in a script fails the build with its file and line.
function(velmor_add_resources target)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  foreach(rc ${ARGN})
    get_filename_component(abs ${rc} ABSOLUTE)
    get_filename_component(stem ${rc} NAME_WE)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}_rc.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/rcgen.py ${abs} -o ${out} --depfile ${out}.d
      DEPENDS ${abs} ${CMAKE_SOURCE_DIR}/scripts/rcgen.py
      DEPFILE ${out}.d
      COMMENT "Compiling resources ${rc}"
      VERBATIM)
    target_sources(${target} PRIVATE ${out})
    # Every generated table has the same file-scope names, so each stays a file of its own.
    set_source_files_properties(${out} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  target_link_libraries(${target} PRIVATE vlmfc)
endfunction()

# vl_xvfb_wm_test(<test>): as vl_xvfb_test, on the run's Xvfb with a window manager (openbox;
# the "xvfb_wm" CTest fixture), where windows are placed, framed, focused and stacked as on a
# desktop. A display of its own, so the test never runs beside another on it, but may beside
# the tests of the bare one.
function(vl_xvfb_wm_test name)
  _vl_test_on_display(${name} xvfb_wm)
endfunction()
