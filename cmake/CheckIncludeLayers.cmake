# Fails when a file includes a header of a layer above its own.
# Run as: cmake -DSOURCE_DIR=<src> [-DSTAMP=<file>] [-DLISTED_CLIMBS=OFF] -P CheckIncludeLayers.cmake
# (STAMP: touched when the layers hold; LISTED_CLIMBS=OFF: the climbs listed below are not
# allowed, for a tree of other files such as the check's own test.)
#
# The layers, bottom up (docs/architecture.md draws the same table). Each entry is
# "<layer> <folder>", the folder relative to SOURCE_DIR; a file belongs to the longest folder of the
# table that holds it, and every folder of src/ must be held by one. A file may include headers of
# its own layer and of the layers below. The numbers are those of the drawing times ten; a step
# inside a layer (65) orders two folders of the same layer.
set(qv_layer_table
  # 0 foundation: threads, exceptions, logging; the interfaces the lower layers own
  "0 threading" "0 misc" "0 QV2Interfaces"
  # 1 platform, one way inside: the system's layers (processes, folder trust, the one primitive for
  # the program's private files), then the file operations above them, which use that primitive
  "10 system" "15 fsapi"
  # 2 settings and cryptography
  "20 IniFile" "20 cryptography"
  # 3 filter, and the types the records name (the rights word, the invitation types)
  "30 fsFilter" "35 spaceTypes"
  # 4 events and channels: the events' records are what the database stores
  "40 EventsAndMessages" "40 ipcChannel"
  # 5 database
  "50 dbapi"
  # 6 space facts, then the job records the modules hand each other
  "60 spaceFacts" "65 jobs"
  # 7 engine modules, one way inside: first what the modules use (the archive manager, the history,
  # the hosting-server transfer, the rule library's wrapper), then the modules, which include none
  # of each other (qv_apart_layers), then the registration-server client, which asks the
  # reader-writer's network state
  "72 archiveManager" "72 history" "72 ReaderWriter/HostServerCom" "72 clipsInterface"
  "74 watcher" "74 scanner" "74 archiver" "74 synchronizer" "74 ruleEngine" "74 ReaderWriter"
  "74 socketApi" "74 fsEventsDeamon"
  "76 RegServerCom"
  # 8 supervisor and core
  "80 core"
  # 9 GUI models
  "90 QV2DataModules"
  # 10 windows
  "100 gui" "100 cwiz" "100 spaceWizard" "100 adminPanel" "100 RegistrationWizard"
  # 11 programs; the daemon program is one, with a narrower reach (below)
  "110 app" "110 fsEventsDeamon/daemon")

# Layers whose folders stand apart: a file includes nothing of another folder of the same layer.
set(qv_apart_layers 74)

# Narrower rules for some folders: besides their own folder, the paths whose headers they may
# include. A path ending in "/" allows a folder and what lies below it; any other path one header.
# A "!" before a path forbids it even where a broader path allows it.
#
# The settings (IniFile) sit on the foundation, the platform and the cryptography; what they need of
# the application or the key store is handed to them at start-up. The cryptography needs nothing of
# the settings; of the platform it writes whole files through the one writer that leaves no cut file,
# and makes the files it keeps to itself through the one routine that makes them; of the foundation
# it counts damaged blobs on the one counter of damaged depot objects.
# The record types need only the foundation's singleton. The daemon program links the foundation,
# platform, settings, filter, events and channel code only.
set(qv_narrow_folders IniFile cryptography cryptography/keystore spaceTypes fsEventsDeamon/daemon)
set(qv_narrow_IniFile threading/ QV2Interfaces/ misc/ system/ fsapi/ cryptography/ !cryptography/keystore/)
set(qv_narrow_cryptography threading/ cryptography/ fsapi/CWholeFile.h fsapi/COwnerOnlyFile.h
  misc/CDamagedObjectTries.h)
set(qv_narrow_cryptography_keystore threading/ cryptography/keystore/)
set(qv_narrow_spaceTypes threading/)
set(qv_daemon_reach threading/ misc/ QV2Interfaces/ system/ fsapi/ IniFile/ fsFilter/
  EventsAndMessages/ ipcChannel/ fsEventsDeamon/daemon/)
set(qv_narrow_fsEventsDeamon_daemon ${qv_daemon_reach})

# Includes that still climb, each "<including file or folder/>|<header>", with what holds them.
# A new climb fails the build; one of these, once mended, is taken out here (the check says so).
set(qv_layer_climbs
  # The producer/consumer pairs carry blobs.
  "QV2Interfaces/|cryptography/CBlobConverter.h")

cmake_policy(SET CMP0057 NEW)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
if(DEFINED LISTED_CLIMBS AND NOT LISTED_CLIMBS)
  set(qv_layer_climbs "")
endif()

# The folder of the table that holds a path (relative to SOURCE_DIR), and its layer.
function(qv_layer_of path out_folder out_layer)
  set(best "")
  set(best_layer "")
  set(best_length -1)
  foreach(entry ${qv_layer_table})
    string(REGEX REPLACE "^([0-9]+) (.*)$" "\\1" layer "${entry}")
    string(REGEX REPLACE "^([0-9]+) (.*)$" "\\2" folder "${entry}")
    string(FIND "${path}" "${folder}/" at)
    string(LENGTH "${folder}" length)
    if(at EQUAL 0 AND length GREATER best_length)
      set(best "${folder}")
      set(best_layer "${layer}")
      set(best_length ${length})
    endif()
  endforeach()
  set(${out_folder} "${best}" PARENT_SCOPE)
  set(${out_layer} "${best_layer}" PARENT_SCOPE)
endfunction()

function(qv_path_allowed header rules out)
  set(ok FALSE)
  foreach(p ${rules})
    if(p MATCHES "^!(.*)")
      continue()
    endif()
    if(p MATCHES "/$")
      string(FIND "${header}" "${p}" at)
      if(at EQUAL 0)
        set(ok TRUE)
      endif()
    elseif(header STREQUAL p)
      set(ok TRUE)
    endif()
  endforeach()
  foreach(p ${rules})
    if(p MATCHES "^!(.*)")
      string(FIND "${header}" "${CMAKE_MATCH_1}" at)
      if(at EQUAL 0)
        set(ok FALSE)
      endif()
    endif()
  endforeach()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.inc")
# The folder and layer of each directory, found once.
set(dirs "")
foreach(f ${files})
  get_filename_component(d "${f}" DIRECTORY)
  list(APPEND dirs "${d}")
endforeach()
list(REMOVE_DUPLICATES dirs)
foreach(d ${dirs})
  string(MAKE_C_IDENTIFIER "${d}" id)
  qv_layer_of("${d}/" folder_${id} layer_${id})
endforeach()
set(qv_violations "")
set(qv_unplaced "")
set(qv_climbs_used "")
foreach(f ${files})
  get_filename_component(fdir "${f}" DIRECTORY)
  string(MAKE_C_IDENTIFIER "${fdir}" id)
  set(folder "${folder_${id}}")
  set(layer "${layer_${id}}")
  if(folder STREQUAL "")
    get_filename_component(d "${f}" DIRECTORY)
    list(APPEND qv_unplaced "${d}/")
    continue()
  endif()
  string(MAKE_C_IDENTIFIER "qv_narrow_${folder}" narrow)
  file(STRINGS "${SOURCE_DIR}/${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    # A header beside the file or below src/; anything else (generated forms, moc output) is not ours.
    if(EXISTS "${SOURCE_DIR}/${fdir}/${header}")
      get_filename_component(resolved "${SOURCE_DIR}/${fdir}/${header}" ABSOLUTE)
      file(RELATIVE_PATH header "${SOURCE_DIR}" "${resolved}")
    elseif(NOT EXISTS "${SOURCE_DIR}/${header}")
      continue()
    endif()
    get_filename_component(hdir "${header}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "${hdir}" hid)
    if(NOT DEFINED folder_${hid})
      qv_layer_of("${hdir}/" folder_${hid} layer_${hid})
    endif()
    set(hfolder "${folder_${hid}}")
    set(hlayer "${layer_${hid}}")
    if(hfolder STREQUAL folder)
      continue()
    endif()
    set(ok TRUE)
    if(hlayer EQUAL layer AND layer IN_LIST qv_apart_layers)
      list(APPEND qv_violations "${f} includes \"${header}\" of ${hfolder}/, a module beside ${folder}/ (layer ${layer})")
      continue()
    endif()
    if(hlayer GREATER layer)
      set(ok FALSE)
      foreach(c ${qv_layer_climbs})
        string(REGEX REPLACE "^([^|]*)\\|(.*)$" "\\1" who "${c}")
        string(REGEX REPLACE "^([^|]*)\\|(.*)$" "\\2" what "${c}")
        if(header STREQUAL what)
          if(who MATCHES "/$")
            string(FIND "${f}" "${who}" at)
          elseif(f STREQUAL who)
            set(at 0)
          else()
            set(at -1)
          endif()
          if(at EQUAL 0)
            set(ok TRUE)
            list(APPEND qv_climbs_used "${c}")
          endif()
        endif()
      endforeach()
    endif()
    if(ok AND DEFINED ${narrow})
      qv_path_allowed("${header}" "${${narrow}}" ok)
    endif()
    if(NOT ok)
      list(APPEND qv_violations "${f} includes \"${header}\" (layer ${hlayer}), above ${folder}/ (layer ${layer})")
    endif()
  endforeach()
endforeach()

if(qv_unplaced)
  list(REMOVE_DUPLICATES qv_unplaced)
  string(REPLACE ";" "\n  " text "${qv_unplaced}")
  message(FATAL_ERROR "folders without a layer (add them to qv_layer_table):\n  ${text}")
endif()
# A climb that no longer happens is taken out of the list, so that it cannot come back unseen.
set(qv_climbs_stale "")
foreach(c ${qv_layer_climbs})
  if(NOT c IN_LIST qv_climbs_used)
    list(APPEND qv_climbs_stale "${c}")
  endif()
endforeach()
if(qv_climbs_stale)
  string(REPLACE ";" "\n  " text "${qv_climbs_stale}")
  list(APPEND qv_violations "climbs listed that no longer happen (take them out of qv_layer_climbs):\n  ${text}")
endif()
if(qv_violations)
  list(LENGTH qv_violations count)
  string(REPLACE ";" "\n  " text "${qv_violations}")
  message(FATAL_ERROR "${count} include(s) reach up a layer:\n  ${text}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
message(STATUS "include layers kept")
