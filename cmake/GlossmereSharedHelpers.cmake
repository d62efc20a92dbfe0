# The data library's C helpers and constants that depend on nothing else of ours.
# The importer compiles these same files into itself.
set(GM_SHARED_HELPER_DIR ${PROJECT_SOURCE_DIR}/src/data/foundation)
set(GM_SHARED_HELPER_SOURCES
    ${GM_SHARED_HELPER_DIR}/GMConstants.h
    ${GM_SHARED_HELPER_DIR}/GMError.h
    ${GM_SHARED_HELPER_DIR}/GMError.cpp
    ${GM_SHARED_HELPER_DIR}/GMClock.h
    ${GM_SHARED_HELPER_DIR}/GMClock.cpp
    ${GM_SHARED_HELPER_DIR}/GMLog.h
    ${GM_SHARED_HELPER_DIR}/GMLog.cpp
    ${GM_SHARED_HELPER_DIR}/GMColor.h
    ${GM_SHARED_HELPER_DIR}/GMColor.cpp
    ${GM_SHARED_HELPER_DIR}/ColorFunctions.h
    ${GM_SHARED_HELPER_DIR}/ColorFunctions.cpp
    ${GM_SHARED_HELPER_DIR}/GMCNumericLocale.h
    ${GM_SHARED_HELPER_DIR}/GMCNumericLocale.cpp
    ${GM_SHARED_HELPER_DIR}/GlobalFunctions.h
    ${GM_SHARED_HELPER_DIR}/GlobalFunctions.cpp
    ${GM_SHARED_HELPER_DIR}/SyslogFunctions.h
    ${GM_SHARED_HELPER_DIR}/SyslogFunctions.cpp)
