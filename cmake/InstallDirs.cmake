# Where an installation puts each part: the GNU directories, with the host libraries in a
# folder of their own (never on the system's library path) and the modules in a folder inside it.
include(GNUInstallDirs)

set(QUENDAL_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/quendal)
set(QUENDAL_INSTALL_MODULEDIR ${QUENDAL_INSTALL_LIBDIR}/modules)

# The installed programs find both folders relative to their own place, so that the tree works
# under any prefix or DESTDIR.
file(RELATIVE_PATH QUENDAL_LIBDIR_FROM_BINDIR ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${QUENDAL_INSTALL_LIBDIR})
file(RELATIVE_PATH QUENDAL_MODULEDIR_FROM_BINDIR ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${QUENDAL_INSTALL_MODULEDIR})
