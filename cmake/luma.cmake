# Helpers shared by every subsystem's CMakeLists.txt.

# luma_library(NAME [DEPS ...]): a static, Qt-free library from every .cpp of the calling folder.
# DEPS are linked as they are named: a misspelt or missing target is a build error.
function(luma_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT srcs)
        message(FATAL_ERROR "luma_library(${name}): no sources in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# luma_test(NAME SOURCES... LIBS ...): one GoogleTest binary registered with CTest.
function(luma_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "luma_test(${name}): no sources")
    endif()
    add_executable(${name} ${ARG_SOURCES})
    foreach(lib ${ARG_LIBS})
        if(NOT TARGET ${lib})
            message(FATAL_ERROR "luma_test(${name}): ${lib} is not a target")
        endif()
    endforeach()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE
        LUMA_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
        LUMA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        LUMA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    # Parameterised cases are named by their name generators; NO_PRETTY_VALUES keeps the raw
    # bytes of their values out of the CTest names.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
        PROPERTIES LABELS "${ARG_LABELS}")
endfunction()

# luma_bench(NAME SOURCES... LIBS ...): a Google Benchmark binary (never run by CTest).
function(luma_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT LUMA_BENCH)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    foreach(lib ${ARG_LIBS})
        if(NOT TARGET ${lib})
            message(FATAL_ERROR "luma_bench(${name}): ${lib} is not a target")
        endif()
    endforeach()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE LUMA_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
        LUMA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" LUMA_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

