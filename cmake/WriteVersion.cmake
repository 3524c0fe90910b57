# Writes the header that --version reads: the project's version and, when the source
# is a git checkout, the commit it was built from. Run at every build, it rewrites the
# header only when its text changed, so a new commit rebuilds one file.
# Needs VERSION, SOURCE_DIR and OUTPUT.
set(commit "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(
        COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12 --exclude=*
        OUTPUT_VARIABLE commit
        OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        set(commit "")
    endif()
endif()
set(text "#pragma once\n\n#define VIREL_VERSION \"${VERSION}\"\n#define VIREL_COMMIT \"${commit}\"\n")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
else()
    set(old "")
endif()
if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
endif()
