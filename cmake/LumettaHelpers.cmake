# Collects the sources of one module folder. New files are picked up at the next build.
function(lumetta_collect_sources out_var)
    set(all_files)
    foreach(dir IN LISTS ARGN)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
            ${dir}/*.cpp ${dir}/*.h)
        list(APPEND all_files ${found})
    endforeach()
    set(${out_var} ${all_files} PARENT_SCOPE)
endfunction()

# Adds one GoogleTest executable made of every .cpp file under the given test folders, linked
# with the shared test helpers, and registers each of its tests with CTest. Folders without sources add nothing. PRECOMPILE names
# headers to precompile beside GoogleTest's.
function(lumetta_add_test_suite name)
    cmake_parse_arguments(ARG "" "" "DIRS;LIBS;LABELS;PRECOMPILE" ${ARGN})
    lumetta_collect_sources(sources ${ARG_DIRS})
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} lumetta::test_support GTest::gtest
        GTest::gtest_main lumetta::warnings)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    lumetta_precompile_headers(${name} <gtest/gtest.h> ${ARG_PRECOMPILE})
    # The sanitizer builds compile the tests' own code without optimisation: it is half their
    # build time and little of their run time, which goes into the code under test.
    if(LUMETTA_TEST_CODE_OPTIONS)
        target_compile_options(${name} PRIVATE ${LUMETTA_TEST_CODE_OPTIONS})
    endif()
    # The checkout's paths come from a generated header that only the tests needing them
    # include, so the compiler cache serves the others to any checkout.
    configure_file(${PROJECT_SOURCE_DIR}/tests/test_paths.h.in
        ${PROJECT_BINARY_DIR}/tests/generated/test_paths.h @ONLY)
    target_include_directories(${name} PRIVATE ${PROJECT_BINARY_DIR}/tests/generated)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
        PROPERTIES LABELS "${ARG_LABELS}"
                   ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LUMETTA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# Precompiles the heavy headers most of a target's files include (GoogleTest, Qt), when
# LUMETTA_PRECOMPILED_HEADERS is on. The strict gcc build leaves it off, so that a missing
# #include still shows there.
function(lumetta_precompile_headers name)
    if(LUMETTA_PRECOMPILED_HEADERS)
        target_precompile_headers(${name} PRIVATE ${ARGN})
    endif()
endfunction()
