# Shared build helpers: compiler settings, library and test targets.

find_program(QV_CCACHE ccache)
if(QV_CCACHE)
  # Precompiled headers are cacheable only with these settings; paths below
  # the source folder are hashed relative to it, so clones and work trees
  # share the cache.
  set(QV_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${QV_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${QV_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QV_CCACHE_LAUNCHER})
  add_compile_options(-fpch-preprocess)
endif()

set(CMAKE_AUTOMOC ON)

add_compile_options(-Wall -Wextra)
add_compile_definitions(
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_CAST_TO_ASCII
  QT_DEPRECATED_WARNINGS
  QT_DISABLE_DEPRECATED_BEFORE=0x050F00
)

if(QV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Call stacks need symbol names of our own functions.
add_link_options(-rdynamic)

# Qt headers every library uses, precompiled once per target.
set(QV_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray>
  <QtCore/QList> <QtCore/QMap> <QtCore/QHash> <QtCore/QVariant> <QtCore/QDebug>
  <QtCore/QMutex> <QtCore/QThread> <QtCore/QDateTime> <QtCore/QDataStream>
  <QtCore/QFile> <QtCore/QDir> <QtCore/QFileInfo> <QtCore/QSharedPointer>)

# One precompiled header shared by every target (same flags everywhere).
function(qv_make_pch)
  file(WRITE ${CMAKE_BINARY_DIR}/qv_pch.cpp "// precompiled Qt headers\n")
  add_library(qv_pch STATIC ${CMAKE_BINARY_DIR}/qv_pch.cpp)
  target_link_libraries(qv_pch PUBLIC Qt5::Core)
  target_precompile_headers(qv_pch PRIVATE ${QV_PCH_HEADERS})
endfunction()

# qv_add_library(name [SOURCE_DIRS dir...] [LIBS lib...] [SOURCES file...] [EXCLUDE file...])
# Collects every .cpp/.h of the given folders (relative to the calling
# CMakeLists) into one static library, less the EXCLUDE files (compiled into
# another library). The folder of the CMakeLists and src/ are include roots.
function(qv_add_library name)
  cmake_parse_arguments(A "" "" "SOURCE_DIRS;LIBS;SOURCES;EXCLUDE" ${ARGN})
  if(NOT A_SOURCE_DIRS)
    set(A_SOURCE_DIRS .)
  endif()
  set(srcs ${A_SOURCES})
  foreach(d ${A_SOURCE_DIRS})
    file(GLOB found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h)
    list(APPEND srcs ${found})
  endforeach()
  foreach(x ${A_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(NOT cpps)
    # Folder not written yet: keep the target so others can name it.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE Qt5::Core ${A_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Qt5::Core ${A_LIBS})
  target_precompile_headers(${name} REUSE_FROM qv_pch)
endfunction()

# qv_add_test(name LABELS label... [LIBS lib...] [SOURCES extra...] [FIXTURES fixture...])
# Turns tst_<name>.cpp beside the calling CMakeLists into one QtTest executable
# and one CTest test.
function(qv_add_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "LABELS;LIBS;SOURCES;FIXTURES" ${ARGN})
  set(target tst_${name})
  add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/tst_${name}.cpp ${A_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_OUTPUT_DIR}/bin)
  target_link_libraries(${target} PRIVATE Qt5::Test qv_testsupport ${A_LIBS})
  target_precompile_headers(${target} REUSE_FROM qv_pch)
  add_test(NAME ${name} COMMAND ${target})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${A_LABELS}"
    TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QV_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp")
  if(A_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${A_FIXTURES}")
  endif()
endfunction()
