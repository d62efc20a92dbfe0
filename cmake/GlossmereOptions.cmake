# Warnings are errors in our own code only; Qt's generated sources get the same flags,
# which is fine since moc output is warning-clean.
function(gm_target_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

if(GM_SANITIZE AND GM_TSAN)
    message(FATAL_ERROR "GM_SANITIZE and GM_TSAN exclude each other")
endif()

# ThreadSanitizer, for the store's threads: `make tsan-test`.
option(GM_TSAN "Build with ThreadSanitizer" OFF)
if(GM_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

if(GM_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# ccache when present: CI and every work tree rebuild the same sources many times.
find_program(GM_CCACHE ccache)
if(GM_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER ${GM_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${GM_CCACHE})
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# Globbed sources: when the list changes (a new file), moc must look at every file again,
# or a new Q_OBJECT header is missed in an existing build folder. Autogen does not notice a
# longer header list by itself, so its stamp goes when the list differs from the last one.
function(gm_autogen_tracks_sources target)
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
    string(REPLACE ";" "\n" content "${ARGN}")
    set(previous "")
    if(EXISTS ${list_file})
        file(READ ${list_file} previous)
    endif()
    if(NOT previous STREQUAL "${content}\n")
        file(WRITE ${list_file} "${content}\n")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
endfunction()
