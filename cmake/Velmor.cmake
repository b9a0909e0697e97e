# Helpers shared by every deliverable.

# vl_com_server(<target> SOURCES ... [LIBS ...])
# An in-process COM server: a shared library in the program folder, registered into
# build/bin/registry after every link, the way regsvr32 would.
function(vl_com_server target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE vlcom vlwin ${ARG_LIBS})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env VELMOR_REGISTRY_DIR=${VELMOR_BIN_DIR}/registry
            $<TARGET_FILE:vlregsvr> $<TARGET_FILE:${target}>
    COMMENT "Registering ${target}")
  add_dependencies(${target} vlregsvr)
  set_property(GLOBAL APPEND PROPERTY VELMOR_COM_SERVERS ${target})
endfunction()

# vl_gtest(<name> SOURCES ... [LIBS ...] [SERVERS target...] [TIMEOUT s])
# A GoogleTest program run by CTest inside its own program folder and registry:
# VELMOR_HOME and VELMOR_REGISTRY_DIR point at a fresh folder, and the named COM
# servers are registered there before the tests start, so no two tests share state.
function(vl_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;SERVERS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  target_link_libraries(${name} PRIVATE vlcom vlwin GTest::gtest GTest::gtest_main GTest::gmock ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR})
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
