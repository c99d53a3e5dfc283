# gl_library(NAME SOURCES ... [DEPS ...])
#   One static library per subsystem folder.
function(gl_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    target_compile_options(${name} PRIVATE -Wall -Wextra)
endfunction()

# gl_test(NAME SOURCES ... DEPS ... [GUI] [JACK] [LABELS ...] [ARGS ...])
#   One GoogleTest binary and one CTest entry, with its own application folders
#   (GRAMOLUX_DATA_ROOT), so tests never touch the real user's files.
#   GUI runs under Xvfb, JACK inside a private dummy JACK server.
function(gl_test name)
    cmake_parse_arguments(ARG "GUI;JACK;NOMAIN" "" "SOURCES;DEPS;LABELS;ARGS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:gl_allocguard>)
    target_link_options(${name} PRIVATE -Wl,--wrap=malloc -Wl,--wrap=realloc -Wl,--wrap=calloc)
    if(ARG_NOMAIN)
        target_link_libraries(${name} PRIVATE ${ARG_DEPS} gl_testsupport GTest::gtest)
    else()
        target_link_libraries(${name} PRIVATE ${ARG_DEPS} gl_testsupport gl_testmain GTest::gtest)
    endif()
    set(flags "")
    foreach(flag GUI JACK)
        if(ARG_${flag})
            list(APPEND flags ${flag})
        endif()
    endforeach()
    gl_test_entry(${name} ${name} ${flags} LABELS ${ARG_LABELS} ARGS ${ARG_ARGS})
endfunction()

# gl_test_entry(ENTRY BINARY [GUI] [JACK] [LABELS ...] [ARGS ...])
#   One CTest entry running a test binary (with ARGS, such as a GoogleTest filter), with its
#   own application folders, labelled "unit" and LABELS; GUI and JACK as for gl_test.
function(gl_test_entry entry binary)
    cmake_parse_arguments(ARG "GUI;JACK" "" "LABELS;ARGS" ${ARGN})
    set(root ${CMAKE_BINARY_DIR}/testhome/${entry})
    set(cmd $<TARGET_FILE:${binary}> ${ARG_ARGS})
    set(labels unit ${ARG_LABELS})
    if(ARG_GUI)
        set(cmd ${PROJECT_SOURCE_DIR}/tests/support/with_xvfb.sh ${cmd})
        list(APPEND labels gui)
    endif()
    set(locks "")
    if(ARG_JACK)
        set(cmd ${PROJECT_SOURCE_DIR}/tests/support/with_jack.sh ${cmd})
        list(APPEND labels jack)
        set(locks jackd)
    endif()
    add_test(NAME ${entry} COMMAND ${cmd} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${entry} PROPERTIES
        ENVIRONMENT "GRAMOLUX_DATA_ROOT=${root};GL_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output"
        LABELS "${labels}"
        RESOURCE_LOCK "${locks}"
        TIMEOUT 600)
endfunction()

# gl_bench(NAME SOURCES ... DEPS ...)
#   One Google Benchmark program. Its main() gives the process its own temporary
#   application folders (GRAMOLUX_DATA_ROOT) and removes them at the end; the suite builds
#   the benchmarks but never runs them.
function(gl_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:gl_benchmain>)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} gl_benchmain benchmark::benchmark)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench/support)
endfunction()
