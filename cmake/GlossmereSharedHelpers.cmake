# The data library's C helpers and constants that depend on nothing else of ours.
# The importer compiles these same files into itself.
set(GM_SHARED_HELPER_DIR ${PROJECT_SOURCE_DIR}/src/data/foundation)
set(GM_SHARED_HELPER_SOURCES
    ${GM_SHARED_HELPER_DIR}/values/GMConstants.h
    ${GM_SHARED_HELPER_DIR}/log/GMError.h
    ${GM_SHARED_HELPER_DIR}/log/GMError.cpp
    ${GM_SHARED_HELPER_DIR}/threads/GMClock.h
    ${GM_SHARED_HELPER_DIR}/threads/GMClock.cpp
    ${GM_SHARED_HELPER_DIR}/log/GMLog.h
    ${GM_SHARED_HELPER_DIR}/log/GMLog.cpp
    ${GM_SHARED_HELPER_DIR}/color/GMColor.h
    ${GM_SHARED_HELPER_DIR}/color/GMColor.cpp
    ${GM_SHARED_HELPER_DIR}/color/ColorFunctions.h
    ${GM_SHARED_HELPER_DIR}/color/ColorFunctions.cpp
    ${GM_SHARED_HELPER_DIR}/text/GMCNumericLocale.h
    ${GM_SHARED_HELPER_DIR}/text/GMCNumericLocale.cpp
    ${GM_SHARED_HELPER_DIR}/values/GlobalFunctions.h
    ${GM_SHARED_HELPER_DIR}/values/GlobalFunctions.cpp
    ${GM_SHARED_HELPER_DIR}/log/SyslogFunctions.h
    ${GM_SHARED_HELPER_DIR}/log/SyslogFunctions.cpp)
