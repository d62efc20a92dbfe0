# The data library's resource bundle, GlossmereResources.bundle: a folder beside the library,
# in the build tree and when installed. The accent table and the language catalogue are made
# by the build from their sources in resources/ and scripts/.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(GM_SQLITE3_EXECUTABLE sqlite3 REQUIRED)
include(GNUInstallDirs)

set(GM_RESOURCES_SOURCE_DIR ${PROJECT_SOURCE_DIR}/resources)
# Generator expressions cannot name OUTPUT files, so the bundle is made in the library's
# build folder, where the library itself is written.
get_target_property(GM_DATA_BINARY_DIR GlossmereData BINARY_DIR)
set(GM_RESOURCES_BUNDLE ${GM_DATA_BINARY_DIR}/GlossmereResources.bundle)

add_custom_command(
    OUTPUT ${GM_RESOURCES_BUNDLE}/Accents.xml
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/generate-accents ${GM_RESOURCES_BUNDLE}/Accents.xml
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/generate-accents
    COMMENT "Generating the accent table"
    VERBATIM)

# The catalogue's rows come from Debian's iso-codes data (package iso-codes).
find_path(GM_ISO_CODES_DIR iso_639-2.json PATHS /usr/share/iso-codes/json NO_DEFAULT_PATH REQUIRED)
set(GM_LANGUAGES_SQL ${CMAKE_CURRENT_BINARY_DIR}/Languages.sql)
add_custom_command(
    OUTPUT ${GM_LANGUAGES_SQL}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/generate-languages
            ${GM_RESOURCES_SOURCE_DIR}/Languages.sql ${GM_LANGUAGES_SQL} --iso-codes ${GM_ISO_CODES_DIR}
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/generate-languages ${GM_RESOURCES_SOURCE_DIR}/Languages.sql
            ${GM_ISO_CODES_DIR}/iso_639-2.json ${GM_ISO_CODES_DIR}/iso_639-3.json
    COMMENT "Generating the language catalogue's rows"
    VERBATIM)

add_custom_command(
    OUTPUT ${GM_RESOURCES_BUNDLE}/Languages.sqlite
    COMMAND ${CMAKE_COMMAND} -E make_directory ${GM_RESOURCES_BUNDLE}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${GM_RESOURCES_BUNDLE}/Languages.sqlite.new
    COMMAND ${GM_SQLITE3_EXECUTABLE} -bail ${GM_RESOURCES_BUNDLE}/Languages.sqlite.new
            ".read ${GM_LANGUAGES_SQL}"
    COMMAND ${CMAKE_COMMAND} -E rename ${GM_RESOURCES_BUNDLE}/Languages.sqlite.new
            ${GM_RESOURCES_BUNDLE}/Languages.sqlite
    DEPENDS ${GM_LANGUAGES_SQL}
    COMMENT "Building the language catalogue"
    VERBATIM)

add_custom_command(
    OUTPUT ${GM_RESOURCES_BUNDLE}/DefaultPresets.xml
    COMMAND ${CMAKE_COMMAND} -E make_directory ${GM_RESOURCES_BUNDLE}
    COMMAND ${CMAKE_COMMAND} -E copy ${GM_RESOURCES_SOURCE_DIR}/DefaultPresets.xml
            ${GM_RESOURCES_BUNDLE}/DefaultPresets.xml
    DEPENDS ${GM_RESOURCES_SOURCE_DIR}/DefaultPresets.xml
    VERBATIM)

# The default presets' names: the data library's own string table "DefaultPresets", compiled
# from its Qt Linguist source (lrelease comes with qt6-tools-dev).
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)
add_custom_command(
    OUTPUT ${GM_RESOURCES_BUNDLE}/DefaultPresets.qm
    COMMAND ${CMAKE_COMMAND} -E make_directory ${GM_RESOURCES_BUNDLE}
    COMMAND Qt6::lrelease -silent ${GM_RESOURCES_SOURCE_DIR}/DefaultPresets.ts
            -qm ${GM_RESOURCES_BUNDLE}/DefaultPresets.qm
    DEPENDS ${GM_RESOURCES_SOURCE_DIR}/DefaultPresets.ts
    COMMENT "Compiling the default presets' string table"
    VERBATIM)

# The main string table "Localizable": the English texts of every key the program looks up.
add_custom_command(
    OUTPUT ${GM_RESOURCES_BUNDLE}/Localizable.qm
    COMMAND ${CMAKE_COMMAND} -E make_directory ${GM_RESOURCES_BUNDLE}
    COMMAND Qt6::lrelease -silent ${GM_RESOURCES_SOURCE_DIR}/Localizable.ts
            -qm ${GM_RESOURCES_BUNDLE}/Localizable.qm
    DEPENDS ${GM_RESOURCES_SOURCE_DIR}/Localizable.ts
    COMMENT "Compiling the main string table"
    VERBATIM)

# The texts of the synchronisation's phases and errors: the table "SyncEngineMessages".
add_custom_command(
    OUTPUT ${GM_RESOURCES_BUNDLE}/SyncEngineMessages.qm
    COMMAND ${CMAKE_COMMAND} -E make_directory ${GM_RESOURCES_BUNDLE}
    COMMAND Qt6::lrelease -silent ${GM_RESOURCES_SOURCE_DIR}/SyncEngineMessages.ts
            -qm ${GM_RESOURCES_BUNDLE}/SyncEngineMessages.qm
    DEPENDS ${GM_RESOURCES_SOURCE_DIR}/SyncEngineMessages.ts
    COMMENT "Compiling the synchronisation's string table"
    VERBATIM)

add_custom_target(GlossmereResourcesBundle ALL
    DEPENDS ${GM_RESOURCES_BUNDLE}/Accents.xml ${GM_RESOURCES_BUNDLE}/Languages.sqlite
            ${GM_RESOURCES_BUNDLE}/DefaultPresets.xml ${GM_RESOURCES_BUNDLE}/DefaultPresets.qm
            ${GM_RESOURCES_BUNDLE}/Localizable.qm ${GM_RESOURCES_BUNDLE}/SyncEngineMessages.qm)
# Whatever links the library (the tests too) finds a complete bundle beside it.
add_dependencies(GlossmereData GlossmereResourcesBundle)

install(DIRECTORY ${GM_RESOURCES_BUNDLE} DESTINATION ${CMAKE_INSTALL_LIBDIR})
