# virel_add_test(<name> [SERVER] SOURCES <files...> LIBS <targets...>)
# One Qt Test executable registered with CTest. Every test runs on the offscreen
# platform with a UTF-8 locale, so GUI tests need no display; a VIREL_FOLDER of the
# developer's own never leads a test's program to another app folder, and a program
# that finds no app folder beside it makes one under the build, not in the home folder.
# SERVER marks a test that also runs the store on a PostgreSQL server when
# VIREL_TEST_POSTGRES names one (label "server": ctest -L server).
function(virel_add_test name)
    cmake_parse_arguments(ARG "SERVER" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-data-home"
        ENVIRONMENT_MODIFICATION "VIREL_FOLDER=unset:"
        TIMEOUT 300)
    if(ARG_SERVER)
        set_tests_properties(${name} PROPERTIES LABELS server)
    endif()
endfunction()
