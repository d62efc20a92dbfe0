# `make install PREFIX=...`: the program, the data library (with its resource bundle beside
# it, see GlossmereResources.cmake), the search-index importer plug-in and the desktop's
# entry, document types and icon.
include(GNUInstallDirs)

# The program finds the data library relative to itself, wherever the prefix is.
set_target_properties(Glossmere PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS Glossmere RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS GlossmereData LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
# A plug-in links nothing of ours; hosts load it from the program's own library folder.
install(TARGETS GlossmereImporter LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/glossmere)
install(FILES ${PROJECT_SOURCE_DIR}/src/importer/GlossmereImporter.json DESTINATION ${CMAKE_INSTALL_LIBDIR}/glossmere)
install(TARGETS glossmere-mdimport RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(GM_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/desktop)
install(FILES ${GM_DESKTOP_DIR}/org.glossmere.Glossmere.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${GM_DESKTOP_DIR}/org.glossmere.Glossmere.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${GM_DESKTOP_DIR}/org.glossmere.Glossmere.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
