# GoogleTest from Debian's source package (googletest, scripts/deps/base.packages),
# built in this tree for either target; only the test programs link it.
if(BATKIT_FUZZ)
    return()
endif()
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
