# The browser build's libraries: zlib, libpng and pugixml compiled from Debian's source packages,
# which tools/web_sources.sh unpacks into PLANECARE_WEB_SOURCES, under the names the desktop build
# finds them by (ZLIB::ZLIB, PNG::PNG, pugixml::pugixml). Threads::Threads is empty: the page runs
# without threads.
set(PLANECARE_WEB_SOURCES "${CMAKE_BINARY_DIR}/sources" CACHE PATH
    "Where tools/web_sources.sh unpacked Debian's zlib, libpng and pugixml sources")
file(GLOB zlib_dir LIST_DIRECTORIES true "${PLANECARE_WEB_SOURCES}/zlib-*")
file(GLOB png_dir LIST_DIRECTORIES true "${PLANECARE_WEB_SOURCES}/libpng1.6-*")
file(GLOB pugixml_dir LIST_DIRECTORIES true "${PLANECARE_WEB_SOURCES}/pugixml-*")
if(NOT EXISTS "${zlib_dir}/zlib.h" OR NOT EXISTS "${png_dir}/png.h"
   OR NOT EXISTS "${pugixml_dir}/src/pugixml.cpp")
  message(FATAL_ERROR "no zlib, libpng and pugixml sources in ${PLANECARE_WEB_SOURCES}; "
                      "run tools/web_sources.sh ${PLANECARE_WEB_SOURCES}")
endif()

set(zlib_files adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate
    inftrees trees uncompr zutil)
list(TRANSFORM zlib_files PREPEND "${zlib_dir}/")
list(TRANSFORM zlib_files APPEND ".c")
add_library(web_zlib STATIC ${zlib_files})
target_include_directories(web_zlib SYSTEM PUBLIC "${zlib_dir}")
target_compile_definitions(web_zlib PRIVATE HAVE_UNISTD_H HAVE_STDARG_H)
add_library(ZLIB::ZLIB ALIAS web_zlib)

# libpng with its default configuration (the prebuilt pnglibconf.h), no processor-specific code.
set(png_files png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans
    pngwio pngwrite pngwtran pngwutil)
list(TRANSFORM png_files PREPEND "${png_dir}/")
list(TRANSFORM png_files APPEND ".c")
set(png_config "${CMAKE_BINARY_DIR}/png-config")
configure_file("${png_dir}/scripts/pnglibconf.h.prebuilt" "${png_config}/pnglibconf.h" COPYONLY)
add_library(web_png STATIC ${png_files})
target_include_directories(web_png SYSTEM PUBLIC "${png_dir}" "${png_config}")
target_link_libraries(web_png PUBLIC web_zlib)
add_library(PNG::PNG ALIAS web_png)

add_library(web_pugixml STATIC "${pugixml_dir}/src/pugixml.cpp")
target_include_directories(web_pugixml SYSTEM PUBLIC "${pugixml_dir}/src")
add_library(pugixml::pugixml ALIAS web_pugixml)

add_library(Threads::Threads INTERFACE IMPORTED)

# Emscripten's clang also reports an empty format string given as a fallback (the log's).
list(APPEND PLANECARE_WARNINGS -Wno-format-zero-length)
